// The rules of the action dock and its bet sheet as plain functions of a player view: which
// controls are shown and enabled, their texts, the quick sizing buttons, what the amount
// controls show for a selection, and how a sizing wish becomes the selection. Raise totals
// always come from Sizing, so the dock, the bot and the advisor agree on every legal total.
#pragma once

#include <string>
#include <vector>

#include <QString>

#include "poker/table.h"

namespace qm::DockRules {

struct Context {
  bool paused = false;
  bool overlay_open = false;  // an overlay other than the bet sheet itself
  bool use_bb = true;
};

enum class QuickKind { Minimum, BigBlinds, Pot };
struct Quick {
  QString label;
  QuickKind kind = QuickKind::Minimum;
  double value = 0;  // big blinds, or the pot fraction
};

struct Controls {
  bool active = false;    // the user is to act and may act now
  bool complete = false;  // the hand is over: next hand and review replace the action buttons
  bool fold_enabled = false;
  bool check_call_enabled = false;
  bool raise_enabled = false;  // also the open-bet button, amount field, slider and quick buttons
  bool all_in_enabled = false;
  bool next_enabled = false;
  bool review_enabled = false;
  // While the user is not to act these are the plain labels ("过牌", "全押", "加注"), so no
  // amount of an earlier decision lingers on a disabled button.
  QString check_call_text;
  QString all_in_text;
  QString raise_text;       // set when the user is not to act (else the amount controls say it)
  QString next_text;
  QString waiting_note;     // set when the user is not to act
  std::vector<Quick> quick;
};

// "%d:%s:%d:%d": hand number, phase, current bet and the user's stack.
QString decision_key(const PlayerView& view);
Controls controls(const PlayerView& view, const Context& context);
// "最小" always; 2, 2.5, 3 BB before the flop; ⅓, ½ and a full pot after it (labelled with
// the multiple's one decimal, a trailing ".0" dropped: "2.5 BB", "3 BB").
std::vector<Quick> quick_buttons(const PlayerView& view);

struct AmountControls {
  double factor = 1;     // chips per displayed unit
  double minimum = 0, maximum = 0, step = 1, value = 0;
  int decimals = 0;
  QString suffix;
  QString text;          // what the field reads
  int slider_minimum = 0, slider_maximum = 0, slider_value = 0;
  QString raise_text;
  QString note;
};
// Synchronises the amount controls for `selection` (chips).
AmountControls amount_controls(const PlayerView& view, int selection, bool use_bb);

struct Choice {
  int selection = 0;      // 0: nothing changes (raising not legal)
  bool adjusted = false;  // the legal total differs from what was asked
};
// A wish in chips (slider, field, "最小").
Choice choose_total(const PlayerView& view, double requested);
// A quick button's wish.
Choice choose_quick(const PlayerView& view, const Quick& quick);
// The field's value in displayed units, rounded to a whole chip.
Choice choose_field(const PlayerView& view, double value, bool use_bb);

inline const QString ADJUSTED = QStringLiteral(" · 已调整至合法范围");
inline const QString WAITING = QStringLiteral("等待当前玩家行动 · 快捷按钮仅填入金额，点击加注后才提交");

// Whether an action of the user would commit the whole stack (so the root may ask first):
// "all_in", a raise to exactly street bet + stack, or a call whose amount is the stack.
// "check_call" counts as a call when checking is not legal.
bool commits_stack(const PlayerView& view, const std::string& action, int amount);
struct AllInPrompt {
  QString heading, message, action;
};
AllInPrompt all_in_prompt(const PlayerView& view, bool use_bb);

}  // namespace qm::DockRules
