#include "ui/dock_rules.h"

#include <cmath>

#include "poker/sizing.h"
#include "ui/money.h"

namespace qm::DockRules {

namespace {

QString money(int chips, const PlayerView& view, bool use_bb) {
  return QString::fromStdString(UI::money(chips, view.big_blind, use_bb));
}

const Seat* user_seat(const PlayerView& view) {
  const int viewer = view.viewer >= 0 ? view.viewer : 0;
  return viewer < static_cast<int>(view.seats.size()) ? &view.seats[viewer] : nullptr;
}

QString bb_label(double multiple) {
  QString text = QString::number(multiple, 'f', 1);
  if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
  return text + QStringLiteral(" BB");
}

}  // namespace

QString decision_key(const PlayerView& view) {
  const Seat* user = user_seat(view);
  return QStringLiteral("%1:%2:%3:%4")
      .arg(view.hand)
      .arg(QString::fromUtf8(phase_name(view.phase).data(), static_cast<int>(phase_name(view.phase).size())))
      .arg(view.current_bet)
      .arg(user ? user->stack : 0);
}

std::vector<Quick> quick_buttons(const PlayerView& view) {
  std::vector<Quick> out{{QStringLiteral("最小"), QuickKind::Minimum, 0}};
  if (view.board.empty()) {
    for (double bb : {2.0, 2.5, 3.0}) out.push_back({bb_label(bb), QuickKind::BigBlinds, bb});
  } else {
    out.push_back({QStringLiteral("⅓ 底池"), QuickKind::Pot, 1.0 / 3.0});
    out.push_back({QStringLiteral("½ 底池"), QuickKind::Pot, 0.5});
    out.push_back({QStringLiteral("满池"), QuickKind::Pot, 1.0});
  }
  return out;
}

Controls controls(const PlayerView& view, const Context& context) {
  Controls c;
  const LegalActions& legal = view.legal;
  const Seat* user = user_seat(view);
  // Active while the user is to act, unpaused, with no other overlay.
  c.active = !legal.empty() && !context.paused && !context.overlay_open;
  c.fold_enabled = c.active && legal.fold;
  c.check_call_enabled = c.active && (legal.check || legal.call);
  c.raise_enabled = c.active && legal.raise;
  c.all_in_enabled = c.active && legal.all_in;
  // After the hand.
  c.complete = view.phase == Phase::Complete;
  if (c.complete) {
    int funded = 0;
    for (const Seat& s : view.seats) funded += s.stack > 0 ? 1 : 0;
    const bool rebuy = !user || user->stack <= 0 || funded < 2;
    c.next_text = rebuy ? QStringLiteral("补码重开本桌") : QStringLiteral("下一手 · 保留筹码");
    c.review_enabled = !context.overlay_open;
    c.next_enabled = !context.paused && !context.overlay_open;
  }
  // Texts of a decision.
  if (!legal.empty() && user) {
    if (legal.check) c.check_call_text = QStringLiteral("过牌");
    else if (legal.call && legal.call_amount == user->stack)
      c.check_call_text = QStringLiteral("跟注全押\n") + money(legal.call_amount, view, context.use_bb);
    else c.check_call_text = QStringLiteral("跟注\n") + money(legal.call_amount, view, context.use_bb);
    c.all_in_text = QStringLiteral("全押 ") + money(user->stack, view, context.use_bb);
    c.quick = quick_buttons(view);
  } else {
    c.check_call_text = QStringLiteral("过牌");
    c.all_in_text = QStringLiteral("全押");
    c.raise_text = QStringLiteral("加注");
    c.waiting_note = WAITING;
    c.quick = quick_buttons(view);
  }
  return c;
}

AmountControls amount_controls(const PlayerView& view, int selection, bool use_bb) {
  AmountControls a;
  const LegalActions& legal = view.legal;
  const Seat* user = user_seat(view);
  a.factor = use_bb ? std::max(1, view.big_blind) : 1;
  const int low = std::min(legal.min_raise_to, legal.max_raise_to);
  a.minimum = low / a.factor;
  a.maximum = legal.max_raise_to / a.factor;
  a.step = use_bb ? 0.1 : 1;
  a.decimals = use_bb ? 1 : 0;
  a.suffix = use_bb ? QStringLiteral(" BB") : QString();
  a.value = selection / a.factor;
  a.text = use_bb ? QString::asprintf("%.1f BB", selection / static_cast<double>(std::max(1, view.big_blind)))
                  : QString::number(selection);
  a.slider_minimum = low;
  a.slider_maximum = legal.max_raise_to;
  a.slider_value = selection;
  a.raise_text = (view.current_bet == 0 ? QStringLiteral("下注 ") : QStringLiteral("加注到 ")) +
                 money(selection, view, use_bb);
  const int street_bet = user ? user->street_bet : 0;
  a.note = QStringLiteral("本次再投入 ") + money(std::max(0, selection - street_bet), view, use_bb);
  if (!legal.raise) {
    a.note = QStringLiteral("当前不可加注；请跟注、过牌或弃牌。");
    a.raise_text = QStringLiteral("不可加注");
  } else if (legal.max_raise_to < legal.min_raise_to) {
    a.note = QStringLiteral("筹码不足最小加注，仅可全押到 ") + money(legal.max_raise_to, view, use_bb);
  }
  return a;
}

Choice choose_total(const PlayerView& view, double requested) {
  const int target = Sizing::clamp_target(requested, view.legal);
  if (target == 0) return {};
  return {target, static_cast<double>(target) != requested};
}

Choice choose_quick(const PlayerView& view, const Quick& quick) {
  switch (quick.kind) {
    case QuickKind::Minimum: return choose_total(view, view.legal.min_raise_to);
    case QuickKind::BigBlinds: {
      const int target = Sizing::from_bb(quick.value, view.big_blind, view.legal);
      if (target == 0) return {};
      const auto wish = Sizing::round_half_away(quick.value * view.big_blind);
      return {target, target != wish};
    }
    case QuickKind::Pot: {
      const int target = Sizing::from_pot(quick.value, view);
      if (target == 0) return {};
      const auto wish =
          view.current_bet + Sizing::round_half_away((view.pot + view.legal.to_call) * quick.value);
      return {target, target != wish};
    }
  }
  return {};
}

Choice choose_field(const PlayerView& view, double value, bool use_bb) {
  const double factor = use_bb ? std::max(1, view.big_blind) : 1;
  return choose_total(view, static_cast<double>(Sizing::round_half_away(value * factor)));
}

bool commits_stack(const PlayerView& view, const std::string& action, int amount) {
  const Seat* user = user_seat(view);
  if (!user || view.legal.empty()) return false;
  if (action == "all_in") return true;
  if (action == "raise") return amount == user->street_bet + user->stack;
  const bool call = action == "call" || (action == "check_call" && !view.legal.check);
  return call && view.legal.call && view.legal.call_amount == user->stack;
}

AllInPrompt all_in_prompt(const PlayerView& view, bool use_bb) {
  const Seat* user = user_seat(view);
  const int stack = user ? user->stack : 0;
  const int total = user ? user->street_bet + user->stack : 0;
  return {QStringLiteral("投入全部剩余筹码？"),
          QStringLiteral("本次将投入 %1，本轮总额为 %2。确认后不能撤回；可在设置中关闭全押确认。")
              .arg(money(stack, view, use_bb), money(total, view, use_bb)),
          QStringLiteral("确认全押")};
}

}  // namespace qm::DockRules
