// Protocol: the contract between a table seat and a language model. It turns the acting seat's
// player view into the two messages of a request (a fixed instruction and one JSON document of
// facts), and checks a model's reply against the legal action set before anything reaches the
// table engine; it does the same for the short table-talk line a seat may say after acting. The
// reply-object extraction is shared with the other model features and the connection test.
// Guarantees: a request carries hole cards of the acting seat only, and none at all (nor the legal
// set) when it asks for table talk; the user's seat is always named "玩家". A decision passes only
// when the engine's act() will accept it; a refused reply is an error, never a guessed decision.
// Pure functions; nothing throws.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "ai/wire.h"
#include "poker/cards.h"
#include "poker/opponent_profiles.h"
#include "poker/table.h"

namespace qm::ai::Protocol {

inline constexpr std::size_t TALK_LIMIT = 36;      // characters of one table-talk line
inline constexpr std::size_t ACTION_LIMIT = 100;   // table events an observation keeps (the latest)
inline constexpr std::size_t TALK_HISTORY = 6;     // earlier talk lines a talk request shows
inline constexpr std::size_t NAME_LIMIT = 12;      // characters of a seat name in a request

// The user's seat, whatever the user is called.
inline constexpr std::string_view USER_NAME = "玩家";

// Reply errors, shown to the user unchanged.
inline constexpr std::string_view FORMAT_ERROR = "模型回复格式不符合要求，请重试或选择其他模型";
inline constexpr std::string_view ACTION_ERROR = "模型返回了当前不允许的操作";
inline constexpr std::string_view WHOLE_CHIPS_ERROR = "模型返回的下注额不是整数筹码";
inline constexpr std::string_view RAISE_RANGE_ERROR = "模型的加注额超出合法范围";
inline constexpr std::string_view NONZERO_AMOUNT_ERROR = "非加注操作的 amount 必须为 0";

// The level and style texts, index = the opponent profile's difficulty and aggression (clamped to 0..2).
std::string_view level_target(int difficulty);
std::string_view style(int aggression);

// "10♥", "A♠": rank text then suit symbol, one text per card.
std::vector<std::string> cards(std::span<const Card> list);

// The table as `actor` sees it in `view`. With private_cards, the actor's hole cards
// ("your_hole", on its own seat entry only) and the view's legal set ("legal") are included;
// without, neither is. Other seats' hole cards are never written, even when the view shows them.
nlohmann::ordered_json observation(const PlayerView& view, int actor, bool private_cards = true);

// Verified arithmetic the model may rely on: position, players still in the hand, the call cost,
// the pot the call can win if nobody bets again and the break-even share, whether checking is
// free, the cheapest raise, and the actor's current made hand (from the flop on).
nlohmann::ordered_json decision_facts(const PlayerView& view, int actor);

// The system instruction and the user facts document of one request. `seat` gives the identity
// (name and persona), `profile` the level and style, `memory` the companion memory as stored.
// With `speech` the request asks for a table-talk line instead of a decision: the observation
// then has no private cards, and the last TALK_HISTORY lines of `talk_history` (a list of
// {"name", "text"} dictionaries; other elements are skipped) and the actor's last action are added.
std::vector<Message> messages(const PlayerView& view, int actor, const SeatSettings& seat,
                              const OpponentProfile& profile, const nlohmann::json& memory, bool speech = false,
                              const nlohmann::json& talk_history = nlohmann::json::array());

struct ObjectReply {
  nlohmann::json value;  // an object when error is empty
  std::string error;

  bool ok() const { return error.empty(); }
};
// The JSON object a reply consists of. Surrounding whitespace and one code fence (``` or ```json,
// with its closing ```) are removed; any other text around the object, invalid JSON, a value that
// is not an object, or nesting deeper than Wire::MAX_DEPTH gives FORMAT_ERROR.
ObjectReply object(std::string_view reply);

struct DecisionReply {
  Decision decision;  // action and amount (the raise's street total, else 0) when error is empty
  std::string error;

  bool ok() const { return error.empty(); }
};
// The reply as a decision, or the first failing check's error, in this order: the object
// (FORMAT_ERROR); "action" one of fold/check/call/raise/all_in and allowed by `legal`
// (ACTION_ERROR); "amount" (0 when absent) a finite whole number, 40.0 being 40 (WHOLE_CHIPS_ERROR);
// a raise's amount in 1..max_raise_to and at least min_raise_to unless it is exactly max_raise_to
// (RAISE_RANGE_ERROR); any other action's amount 0 (NONZERO_AMOUNT_ERROR). Amounts are compared as
// the numbers they are, so no huge or fractional value is converted before it has passed.
DecisionReply decision(std::string_view reply, const LegalActions& legal);

struct TalkReply {
  std::string text;  // the line to show; empty = the seat stays silent
  std::string error;

  bool ok() const { return error.empty(); }
};
// The reply as a table-talk line, or its error: the object; "text" a text ("发言不是文字");
// stripped, an empty line is silence; at most TALK_LIMIT characters and no control character
// ("发言过长或含控制字符"); no greeting, role or template fragment ("发言包含寒暄或模板内容"); no
// opening "AI", "助手" or "模型" ("发言包含角色说明"); not a stock phrase ("发言缺少具体内容");
// not the same spoken key as one of `previous`, the lines already said this hand ("重复发言").
TalkReply table_talk(std::string_view reply, const std::vector<std::string>& previous);

// A line with ASCII letters lower-cased and spaces and common Chinese and ASCII punctuation
// removed: lines that differ only in those have the same key.
std::string spoken_key(std::string_view line);

// Whether a table-talk line requested when the view had `event_count` events in `phase` still
// fits the table: the same phase (not "complete"), the count within the events, and the actor has
// not acted since.
bool speech_current(const PlayerView& view, int actor, int event_count, Phase phase);

}  // namespace qm::ai::Protocol
