// Hand export: a stored hand as the text other poker tools read. Two formats:
//  - the PokerStars hand-history text that trackers, replayers and forum converters import,
//    amounts in chips, seats numbered from 1, written from seat 0's chair ("Dealt to" seat 0);
//  - PHH, the TOML "poker hand history" format of research data sets (variant "NT").
// A record is exported only after the same replay the history runs on every stored hand, and the
// text is built from the rebuilt table, never from the stored events. Neither text shows an
// opponent's hole cards unless the hand went to showdown and that seat had not folded; seat 0's own
// cards are always shown. Times come from "saved_at" (local time when saved), given in UTC.
// Nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "poker/history.h"

namespace qm::hand_export {

// One exported hand: the text (ending in a line break) or, for a refused record, the replay's
// refusal message with an empty text.
struct Text {
  std::string text;
  std::string error;

  bool ok() const { return error.empty(); }
};

Text pokerstars(const nlohmann::json& record);
Text phh(const nlohmann::json& record);

// The same texts for a hand that has been replayed and accepted (replay.ok(), replay.record set);
// "" for a replay that failed.
std::string pokerstars(const History::ReplayResult& replay);
std::string phh(const History::ReplayResult& replay);

// A seat name made safe for the PokerStars text, where ":" ends a name, brackets hold cards and
// parentheses hold amounts and roles: each of % : [ ] ( ) # becomes "%" and its two upper-case
// hexadecimal digits (":" is "%3A"); everything else, Chinese included, is kept. Reversed by
// replacing every "%XX" with the byte it names. (A name that an earlier dealt seat of the same hand
// already uses gets "#" and its own 1-based seat number appended after escaping, so every player
// of a hand has a distinct name; a trailing "#N" is never part of an escaped name.)
std::string pokerstars_name(std::string_view name);

// The PokerStars hand number of a hand id: its 16 hexadecimal digits read as one unsigned 64-bit
// number ("QM-0000000000000010" is hand 16). Empty when the text is not a hand id.
std::optional<std::uint64_t> hand_number(std::string_view hand_id);

}  // namespace qm::hand_export
