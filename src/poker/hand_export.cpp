#include "poker/hand_export.h"

#include <array>
#include <charconv>
#include <ctime>
#include <memory>
#include <span>
#include <vector>

namespace qm::hand_export {

namespace {

using nlohmann::json;

// Both formats write a card as rank letter and suit letter ("Ah", "Td"); suit indices run ♠ ♥ ♦ ♣.
constexpr std::string_view RANK_LETTERS = "23456789TJQKA";
constexpr std::string_view SUIT_LETTERS = "shdc";

// Text assembly without streams: every hand is a few kilobytes and exports run over thousands.
struct Out {
  std::string text;

  Out& operator<<(std::string_view part) {
    text += part;
    return *this;
  }
  Out& operator<<(char c) {
    text += c;
    return *this;
  }
  Out& operator<<(int value) { return number(value); }
  Out& operator<<(std::uint64_t value) { return number(value); }

  Out& card(Card c) {
    text += RANK_LETTERS[static_cast<std::size_t>(rank_index(c))];
    text += SUIT_LETTERS[static_cast<std::size_t>(suit_index(c))];
    return *this;
  }
  // Cards separated by `separator` (PokerStars: a blank; PHH: nothing).
  Out& cards(std::span<const Card> list, std::string_view separator) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) text += separator;
      card(list[i]);
    }
    return *this;
  }

 private:
  template <typename Number>
  Out& number(Number value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
    return *this;
  }
};

std::string two_digits(int value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

struct Moment {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// "saved_at" is the saving machine's local date and time, "YYYY-MM-DD HH:MM:SS" with no zone; it is
// read in this machine's zone (the one that saved it, for the app's own hands) and turned into UTC.
// Empty for a missing or malformed text, or a date that does not exist (February 30).
std::optional<Moment> saved_at_utc(const json& record) {
  const auto found = record.find("saved_at");
  if (found == record.end() || !found->is_string()) return std::nullopt;
  const std::string& text = found->get_ref<const std::string&>();
  static constexpr std::string_view SHAPE = "dddd-dd-dd dd:dd:dd";
  if (text.size() != SHAPE.size()) return std::nullopt;
  for (std::size_t i = 0; i < SHAPE.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (SHAPE[i] == 'd' ? !digit : text[i] != SHAPE[i]) return std::nullopt;
  }
  const auto field = [&](std::size_t at, std::size_t width) {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::tm local{};
  local.tm_year = field(0, 4) - 1900;
  local.tm_mon = field(5, 2) - 1;
  local.tm_mday = field(8, 2);
  local.tm_hour = field(11, 2);
  local.tm_min = field(14, 2);
  local.tm_sec = field(17, 2);
  local.tm_isdst = -1;
  if (local.tm_year < 0 || local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
      local.tm_min > 59 || local.tm_sec > 59 || local.tm_mon < 0) {
    return std::nullopt;
  }
  const int month = local.tm_mon;
  const int day = local.tm_mday;
  const std::time_t moment = std::mktime(&local);
  // mktime carries a day past the month's end into the next month: such a text names no date.
  if (moment == static_cast<std::time_t>(-1) || local.tm_mon != month || local.tm_mday != day) return std::nullopt;
  std::tm utc{};
#ifdef _WIN32
  if (gmtime_s(&utc, &moment) != 0) return std::nullopt;
#else
  if (gmtime_r(&moment, &utc) == nullptr) return std::nullopt;
#endif
  return Moment{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec};
}

constexpr std::array<std::string_view, 15> RANK_NAME = {"",     "",      "Deuce", "Three", "Four",
                                                        "Five", "Six",   "Seven", "Eight", "Nine",
                                                        "Ten",  "Jack",  "Queen", "King",  "Ace"};
constexpr std::array<std::string_view, 15> RANKS_NAME = {"",      "",      "Deuces", "Threes", "Fours",
                                                         "Fives", "Sixes", "Sevens", "Eights", "Nines",
                                                         "Tens",  "Jacks", "Queens", "Kings",  "Aces"};

// The showdown wording trackers show next to a hand ("two pair, Kings and Fives").
std::string describe(const Evaluation& hand) {
  const auto kicker = [&](std::size_t i) {
    const int value = i < hand.kickers.size() ? hand.kickers[i] : 0;
    return static_cast<std::size_t>(value >= 2 && value <= 14 ? value : 2);
  };
  const auto low_end = [&] { return kicker(0) == 5 ? std::size_t{14} : kicker(0) - 4; };  // the wheel starts at the ace
  std::string text;
  switch (hand.category) {
    case 0: text = "high card " + std::string(RANK_NAME[kicker(0)]); break;
    case 1: text = "a pair of " + std::string(RANKS_NAME[kicker(0)]); break;
    case 2:
      text = "two pair, " + std::string(RANKS_NAME[kicker(0)]) + " and " + std::string(RANKS_NAME[kicker(1)]);
      break;
    case 3: text = "three of a kind, " + std::string(RANKS_NAME[kicker(0)]); break;
    case 4: text = "a straight, " + std::string(RANK_NAME[low_end()]) + " to " + std::string(RANK_NAME[kicker(0)]); break;
    case 5: text = "a flush, " + std::string(RANK_NAME[kicker(0)]) + " high"; break;
    case 6:
      text = "a full house, " + std::string(RANKS_NAME[kicker(0)]) + " full of " + std::string(RANKS_NAME[kicker(1)]);
      break;
    case 7: text = "four of a kind, " + std::string(RANKS_NAME[kicker(0)]); break;
    default:
      text = kicker(0) == 14 ? std::string("a Royal Flush")
                             : "a straight flush, " + std::string(RANK_NAME[low_end()]) + " to " +
                                   std::string(RANK_NAME[kicker(0)]);
  }
  return text;
}

bool dealt(const Table& game, int seat) { return game.seats[static_cast<std::size_t>(seat)].in_hand; }

// The next seat after `seat` (wrapping) that is dealt in and, when `live_only`, has not folded.
int next_seat(const Table& game, int seat, bool live_only) {
  const int n = game.seat_count();
  for (int step = 1; step <= n; ++step) {
    const int candidate = (seat + step) % n;
    const Seat& s = game.seats[static_cast<std::size_t>(candidate)];
    if (live_only ? s.live() : s.in_hand) return candidate;
  }
  return -1;
}

// Showdown order: the last seat to bet or raise in the final betting round shows first, or the first
// live seat after the button when that round had no bet; then round the table.
std::vector<int> show_order(const Table& game) {
  int aggressor = -1;
  Phase round = Phase::Idle;
  for (const TableEvent& event : game.events) {
    if (event.kind != EventKind::Action) continue;
    if (event.phase != round) {
      round = event.phase;
      aggressor = -1;
    }
    if (event.action == "raise") aggressor = event.seat;
  }
  int first = aggressor >= 0 && game.seats[static_cast<std::size_t>(aggressor)].live() ? aggressor
                                                                                       : next_seat(game, game.button, true);
  std::vector<int> order;
  for (int seat = first; seat >= 0 && static_cast<int>(order.size()) < game.seat_count();) {
    order.push_back(seat);
    seat = next_seat(game, seat, true);
    if (seat == first) break;
  }
  return order;
}

// PokerStars names: escaped, and distinct within the hand.
std::vector<std::string> pokerstars_names(const Table& game) {
  std::vector<std::string> names(game.seats.size());
  for (int seat = 0; seat < game.seat_count(); ++seat) {
    std::string name = pokerstars_name(game.seats[static_cast<std::size_t>(seat)].name);
    if (dealt(game, seat)) {
      for (int earlier = 0; earlier < seat; ++earlier) {
        if (dealt(game, earlier) && names[static_cast<std::size_t>(earlier)] == name) {
          name += "#" + std::to_string(seat + 1);
          break;
        }
      }
    }
    names[static_cast<std::size_t>(seat)] = std::move(name);
  }
  return names;
}

bool usable(const History::ReplayResult& replay) {
  return replay.ok() && replay.game != nullptr && replay.record != nullptr && replay.game->phase == Phase::Complete &&
         replay.game->result.valid;
}

std::string_view street_name(Phase phase) {
  switch (phase) {
    case Phase::Flop: return "Flop";
    case Phase::Turn: return "Turn";
    case Phase::River: return "River";
    default: return "";
  }
}

std::string pokerstars_text(const Table& game, const json& record) {
  const int n = game.seat_count();
  const std::vector<int>& starting = game.starting_stacks();
  const HandResult& result = game.result;
  const std::vector<std::string> names = pokerstars_names(game);
  const auto name = [&](int seat) -> const std::string& { return names[static_cast<std::size_t>(seat)]; };
  const auto seat_of = [&](int seat) -> const Seat& { return game.seats[static_cast<std::size_t>(seat)]; };
  Out out;
  out.text.reserve(2048);

  // Header and seats.
  const std::string id = History::hand_id(record);
  const Moment when = saved_at_utc(record).value_or(Moment{});
  out << "PokerStars Hand #" << hand_number(id).value_or(0) << ":  Hold'em No Limit (" << game.small_blind << '/'
      << game.big_blind << ") - " << when.year << '/' << two_digits(when.month) << '/' << two_digits(when.day) << ' '
      << two_digits(when.hour) << ':' << two_digits(when.minute) << ':' << two_digits(when.second) << " UTC\n";
  out << "Table 'Quillmere' " << n << "-max Seat #" << game.button + 1 << " is the button\n";
  for (int seat = 0; seat < n; ++seat) {
    if (dealt(game, seat)) out << "Seat " << seat + 1 << ": " << name(seat) << " (" << starting[seat] << " in chips)\n";
  }

  // The hand as it was played. Raises are written as the increment over the bet to match and the
  // street total; before the flop that bet starts at the full big blind even when it was posted short.
  std::vector<Phase> folded_on(game.seats.size(), Phase::Idle);
  int blinds = 0;
  int to_match = 0;
  for (const TableEvent& event : game.events) {
    switch (event.kind) {
      case EventKind::Start: break;
      case EventKind::Blind: {
        out << name(event.seat) << (blinds == 0 ? ": posts small blind " : ": posts big blind ") << event.amount;
        if (event.amount == starting[event.seat]) out << " and is all-in";
        out << '\n';
        if (++blinds == 2) {
          to_match = game.big_blind;
          out << "*** HOLE CARDS ***\n";
          if (dealt(game, 0)) out << "Dealt to " << name(0) << " [" << Out{}.cards(seat_of(0).hole, " ").text << "]\n";
        }
        break;
      }
      case EventKind::Action: {
        out << name(event.seat) << ": ";
        if (event.action == "fold") {
          out << "folds";
          folded_on[event.seat] = event.phase;
        } else if (event.action == "check") {
          out << "checks";
        } else if (event.action == "call") {
          out << "calls " << event.paid;
        } else if (to_match == 0) {
          out << "bets " << event.to;
          to_match = event.to;
        } else {
          out << "raises " << event.to - to_match << " to " << event.to;
          to_match = event.to;
        }
        if (event.all_in) out << " and is all-in";
        out << '\n';
        break;
      }
      case EventKind::Street: {
        const std::span<const Card> board(event.board);
        if (event.phase == Phase::Flop) {
          out << "*** FLOP *** [" << Out{}.cards(board, " ").text << "]\n";
        } else {
          out << (event.phase == Phase::Turn ? "*** TURN *** [" : "*** RIVER *** [")
              << Out{}.cards(board.first(board.size() - 1), " ").text << "] [" << Out{}.card(board.back()).text << "]\n";
        }
        to_match = 0;
        break;
      }
      case EventKind::Refund:
        out << "Uncalled bet (" << event.amount << ") returned to " << name(event.seat) << '\n';
        break;
      case EventKind::Finish: {
        if (result.showdown) {
          out << "*** SHOW DOWN ***\n";
          for (int seat : show_order(game)) {
            const auto rank = result.ranks.find(seat);
            out << name(seat) << ": shows [" << Out{}.cards(seat_of(seat).hole, " ").text << ']';
            if (rank != result.ranks.end()) out << " (" << describe(rank->second) << ')';
            out << '\n';
          }
        }
        // Side pots first, the last one first, then the main pot, as the site lists them.
        const std::size_t sides = result.pots.size() - 1;
        for (std::size_t i = result.pots.size(); i-- > 0;) {
          for (int winner : result.pots[i].winners) {
            out << name(winner) << " collected " << result.pots[i].shares.at(winner) << " from ";
            if (sides == 0) {
              out << "pot";
            } else if (i == 0) {
              out << "main pot";
            } else {
              out << "side pot";
              if (sides > 1) out << '-' << static_cast<int>(i);
            }
            out << '\n';
          }
        }
        break;
      }
    }
  }

  // Summary.
  out << "*** SUMMARY ***\n";
  out << "Total pot " << result.pot;
  if (result.pots.size() > 1) {
    out << " Main pot " << result.pots[0].amount << '.';
    for (std::size_t i = 1; i < result.pots.size(); ++i) {
      out << " Side pot";
      if (result.pots.size() > 2) out << '-' << static_cast<int>(i);
      out << ' ' << result.pots[i].amount << '.';
    }
  }
  out << " | Rake 0\n";
  if (!game.board.empty()) out << "Board [" << Out{}.cards(game.board, " ").text << "]\n";
  for (int seat = 0; seat < n; ++seat) {
    if (!dealt(game, seat)) continue;
    const Seat& s = seat_of(seat);
    out << "Seat " << seat + 1 << ": " << name(seat);
    if (seat == game.button) out << " (button)";
    if (seat == game.small_blind_seat) out << " (small blind)";
    if (seat == game.big_blind_seat) out << " (big blind)";
    const int won = result.payouts[static_cast<std::size_t>(seat)];
    if (s.folded) {
      const Phase on = folded_on[static_cast<std::size_t>(seat)];
      if (on == Phase::Preflop) {
        out << " folded before Flop";
        if (result.contributions[static_cast<std::size_t>(seat)] == 0) out << " (didn't bet)";
      } else {
        out << " folded on the " << street_name(on);
      }
    } else if (result.showdown) {
      out << " showed [" << Out{}.cards(s.hole, " ").text << "] and ";
      if (won > 0) {
        out << "won (" << won << ")";
      } else {
        out << "lost";
      }
      if (const auto rank = result.ranks.find(seat); rank != result.ranks.end()) out << " with " << describe(rank->second);
    } else {
      out << " collected (" << won << ")";
    }
    out << '\n';
  }
  return std::move(out.text);
}

// A TOML basic string: quotes, backslashes and control characters escaped, everything else as is.
void toml_string(Out& out, std::string_view text) {
  out << '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20 || byte == 0x7F) {
      static constexpr std::string_view HEX = "0123456789ABCDEF";
      out << "\\u00" << HEX[byte >> 4] << HEX[byte & 0xF];
    } else {
      out << c;
    }
  }
  out << '"';
}

template <typename Item, typename Write>
void toml_array(Out& out, const std::vector<Item>& items, Write write) {
  out << '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out << ", ";
    write(items[i]);
  }
  out << "]\n";
}

void toml_ints(Out& out, const std::vector<int>& values) {
  toml_array(out, values, [&out](int value) { out << value; });
}

std::string phh_text(const Table& game, const json& record) {
  const HandResult& result = game.result;
  // Players in position order: the first seat dealt in after the button first, the button last (so
  // the small blind leads, and heads-up, where the button posts the small blind, the big blind).
  std::vector<int> players;
  for (int seat = next_seat(game, game.button, false); seat >= 0;) {
    players.push_back(seat);
    if (seat == game.button) break;
    seat = next_seat(game, seat, false);
  }
  std::vector<int> player_of(game.seats.size(), -1);
  for (std::size_t i = 0; i < players.size(); ++i) player_of[static_cast<std::size_t>(players[i])] = static_cast<int>(i) + 1;
  const auto seat_of = [&](int seat) -> const Seat& { return game.seats[static_cast<std::size_t>(seat)]; };
  const auto per_player = [&](auto value) {
    std::vector<int> out;
    for (int seat : players) out.push_back(value(seat));
    return out;
  };
  const std::size_t count = players.size();

  Out out;
  out.text.reserve(1536);
  out << "variant = \"NT\"\n";
  out << "antes = ";
  toml_ints(out, std::vector<int>(count, 0));
  // Written for the small blind and big blind positions; heads-up the format itself reverses them.
  std::vector<int> forced(count, 0);
  forced[0] = game.small_blind;
  forced[1] = game.big_blind;
  out << "blinds_or_straddles = ";
  toml_ints(out, forced);
  out << "min_bet = " << game.big_blind << '\n';
  out << "starting_stacks = ";
  toml_ints(out, per_player([&](int seat) { return game.starting_stacks()[static_cast<std::size_t>(seat)]; }));

  // Actions. Hole cards of seats that did not reach a showdown are unknown ("????"), seat 0's own
  // excepted. The showdown comes as soon as no more betting can happen: after the last action (or
  // the deal, when the blinds put everyone all-in), before any board dealt in an all-in run-out.
  std::vector<std::string> actions;
  const auto action = [&](auto&&... parts) {
    Out line;
    (line << ... << parts);
    actions.push_back(std::move(line.text));
  };
  // The "start" event when nobody acted (the blinds closed the betting), else the last action.
  std::size_t last_action = 0;
  for (std::size_t i = 0; i < game.events.size(); ++i) {
    if (game.events[i].kind == EventKind::Action) last_action = i;
  }
  const bool showdown = result.showdown;
  const auto shows = [&] {
    for (int seat : show_order(game)) {
      action('p', player_of[static_cast<std::size_t>(seat)], " sm ", Out{}.cards(seat_of(seat).hole, "").text);
    }
  };
  for (std::size_t i = 0; i < game.events.size(); ++i) {
    const TableEvent& event = game.events[i];
    const int player = event.seat >= 0 ? player_of[static_cast<std::size_t>(event.seat)] : 0;
    switch (event.kind) {
      case EventKind::Start:
        for (int seat : players) {
          const bool known = seat == 0 || (showdown && seat_of(seat).live());
          action("d dh p", player_of[static_cast<std::size_t>(seat)], ' ',
                 known ? Out{}.cards(seat_of(seat).hole, "").text : std::string("????"));
        }
        break;
      case EventKind::Blind: break;
      case EventKind::Action:
        if (event.action == "fold") {
          action('p', player, " f");
        } else if (event.action == "raise") {
          action('p', player, " cbr ", event.to);
        } else {
          action('p', player, " cc");
        }
        break;
      case EventKind::Street: {
        const std::span<const Card> board(event.board);
        action("d db ", Out{}.cards(event.phase == Phase::Flop ? board : board.last(1), "").text);
        break;
      }
      case EventKind::Refund:
      case EventKind::Finish: break;
    }
    if (i == last_action && showdown) shows();
  }
  out << "actions = [\n";
  for (const std::string& line : actions) {
    out << "  ";
    toml_string(out, line);
    out << ",\n";
  }
  out << "]\n";

  // Optional fields: where the hand came from and how it ended.
  out << "hand = ";
  toml_string(out, History::hand_id(record));
  out << '\n';
  out << "seats = ";
  toml_ints(out, per_player([](int seat) { return seat + 1; }));
  out << "seat_count = " << game.seat_count() << '\n';
  out << "players = ";
  toml_array(out, players, [&](int seat) { toml_string(out, seat_of(seat).name); });
  out << "finishing_stacks = ";
  toml_ints(out, per_player([&](int seat) { return seat_of(seat).stack; }));
  out << "winnings = ";
  toml_ints(out, per_player([&](int seat) { return result.payouts[static_cast<std::size_t>(seat)]; }));
  if (const std::optional<Moment> when = saved_at_utc(record)) {
    out << "time = " << two_digits(when->hour) << ':' << two_digits(when->minute) << ':' << two_digits(when->second)
        << '\n';
    out << "time_zone = \"UTC\"\n";
    out << "time_zone_abbreviation = \"UTC\"\n";
    out << "day = " << when->day << '\n';
    out << "month = " << when->month << '\n';
    out << "year = " << when->year << '\n';
  }
  return std::move(out.text);
}

template <typename Build>
Text export_record(const json& record, Build build) {
  // The replay keeps the record it is given; a non-owning pointer spares a copy of it.
  History::ReplayResult replay = History::replay(std::shared_ptr<const json>(std::shared_ptr<const json>(), &record));
  if (!replay.ok()) return {"", replay.error};
  return {build(replay), ""};
}

}  // namespace

std::string pokerstars_name(std::string_view name) {
  static constexpr std::string_view SPECIAL = "%:[]()#";
  static constexpr std::string_view HEX = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    if (SPECIAL.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
  }
  return out;
}

std::optional<std::uint64_t> hand_number(std::string_view hand_id) {
  constexpr std::string_view PREFIX = "QM-";
  if (hand_id.size() != PREFIX.size() + 16 || hand_id.substr(0, PREFIX.size()) != PREFIX) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : hand_id.substr(PREFIX.size())) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

std::string pokerstars(const History::ReplayResult& replay) {
  return usable(replay) ? pokerstars_text(*replay.game, *replay.record) : std::string();
}

std::string phh(const History::ReplayResult& replay) {
  return usable(replay) ? phh_text(*replay.game, *replay.record) : std::string();
}

Text pokerstars(const json& record) {
  return export_record(record, [](const History::ReplayResult& replay) { return pokerstars(replay); });
}

Text phh(const json& record) {
  return export_record(record, [](const History::ReplayResult& replay) { return phh(replay); });
}

}  // namespace qm::hand_export
