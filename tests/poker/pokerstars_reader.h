// A reader of PokerStars hand-history text (no-limit hold'em, amounts in chips), written from the
// published layout that trackers import, line by line, and strict: a line that fits no part of that
// layout, or a part out of its place, refuses the hand. Names are decoded by the documented escape
// ("%XX" is the byte XX; a trailing "#N" told apart a repeated name).
#pragma once

#include <cctype>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test::pokerstars {

// Names below are as the text writes them (each player's own within a hand); decode_name gives
// the name the player chose.
struct SeatLine {
  int seat = 0;  // 1-based
  std::string name;
  std::string decoded;
  int stack = 0;
};

struct Post {
  std::string name;
  bool small = false;  // small blind, else big blind
  int amount = 0;
  bool all_in = false;
};

struct Action {
  int street = 0;  // 0 before the flop, 1 flop, 2 turn, 3 river
  std::string name;
  std::string verb;  // "folds", "checks", "calls", "bets", "raises"
  int amount = 0;    // calls N, bets N, raises N (the increment)
  int to = 0;        // raises … to M
  bool all_in = false;
};

struct Show {
  std::string name;
  std::vector<std::string> cards;
  std::string description;
};

struct Collect {
  std::string name;
  int amount = 0;
  std::string pot;  // "pot", "main pot", "side pot", "side pot-N"
};

struct SummarySeat {
  int seat = 0;
  std::string name;
  std::vector<std::string> roles;  // "button", "small blind", "big blind"
  std::string outcome;             // "folded", "showed", "collected"
  std::string folded_on;           // "before Flop", "Flop", "Turn", "River"
  std::vector<std::string> cards;  // showed [..]
  int won = 0;                     // won (N) / collected (N)
};

struct Hand {
  std::uint64_t number = 0;
  int small_blind = 0;
  int big_blind = 0;
  std::string date_time;  // "YYYY/MM/DD HH:MM:SS"
  std::string zone;
  std::string table;
  int max_seats = 0;
  int button = 0;  // 1-based
  std::vector<SeatLine> seats;
  std::vector<Post> posts;
  std::string dealt_to;
  std::vector<std::string> dealt_cards;
  std::vector<Action> actions;
  std::vector<std::string> board;  // as the street lines dealt it
  int streets = 0;
  std::vector<std::pair<std::string, int>> uncalled;  // returned to, amount
  bool showdown = false;
  std::vector<Show> shows;
  std::vector<Collect> collects;
  int total_pot = 0;
  int main_pot = 0;
  std::vector<std::pair<std::string, int>> side_pots;  // label ("Side pot", "Side pot-1", …), amount
  int rake = 0;
  std::vector<std::string> summary_board;
  std::vector<SummarySeat> summary;
};

struct Parsed {
  Hand hand;
  std::string error;  // "" when the text was read whole
};

inline std::string decode_name(std::string_view text) {
  // A trailing "#digits" marks a repeated name; "#" inside a name is always escaped.
  if (const auto mark = text.rfind('#'); mark != std::string_view::npos && mark + 1 < text.size() &&
                                         text.find_first_not_of("0123456789", mark + 1) == std::string_view::npos) {
    text = text.substr(0, mark);
  }
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [&](std::size_t at) { return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])); };
    if (text[i] == '%' && hex(i + 1) && hex(i + 2)) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits a file of several hands at every line that starts a hand.
inline std::vector<std::string> split_hands(std::string_view text) {
  std::vector<std::string> hands;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.starts_with("PokerStars Hand #")) hands.emplace_back();
    if (!hands.empty()) hands.back().append(line).append("\n");
    at = end + 1;
  }
  return hands;
}

inline std::vector<std::string> card_list(const std::string& text) {
  std::vector<std::string> cards;
  static const std::regex card(R"([2-9TJQKA][cdhs])");
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string token = text.substr(at, end - at);
    if (!std::regex_match(token, card)) return {};
    cards.push_back(token);
    at = end + 1;
  }
  return cards;
}

inline Parsed parse(std::string_view text) {
  Parsed parsed;
  Hand& hand = parsed.hand;
  std::vector<std::string> lines;
  {
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      lines.emplace_back(text.substr(at, end - at));
      at = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
  }
  std::size_t i = 0;
  const auto fail = [&](const std::string& why) {
    parsed.error = why + (i < lines.size() ? " at line " + std::to_string(i + 1) + ": " + lines[i] : " at the end");
    return parsed;
  };
  std::smatch m;
  const auto next_is = [&](const std::regex& pattern) { return i < lines.size() && std::regex_match(lines[i], m, pattern); };

  static const std::regex header(
      R"(PokerStars Hand #(\d+): +Hold'em No Limit \((\d+)/(\d+)\) - (\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}:\d{2}) ([A-Z]+))");
  static const std::regex table(R"(Table '([^']*)' (\d+)-max Seat #(\d+) is the button)");
  static const std::regex seat(R"(Seat (\d+): (.+) \((\d+) in chips\))");
  static const std::regex post(R"((.+): posts (small|big) blind (\d+)( and is all-in)?)");
  static const std::regex dealt(R"(Dealt to (.+) \[([^\]]+)\])");
  static const std::regex action(R"(([^:]+): (folds|checks|calls (\d+)|bets (\d+)|raises (\d+) to (\d+))( and is all-in)?)");
  static const std::regex flop(R"(\*\*\* FLOP \*\*\* \[([^\]]+)\])");
  static const std::regex later(R"(\*\*\* (TURN|RIVER) \*\*\* \[([^\]]+)\] \[([^\]]+)\])");
  static const std::regex uncalled(R"(Uncalled bet \((\d+)\) returned to (.+))");
  static const std::regex shows(R"(([^:]+): shows \[([^\]]+)\](?: \((.+)\))?)");
  static const std::regex collected(R"((.+) collected (\d+) from (pot|main pot|side pot(?:-\d+)?))");
  static const std::regex no_show(R"(([^:]+): doesn't show hand)");
  static const std::regex total(R"(Total pot (\d+)(?: Main pot (\d+)\.((?: Side pot(?:-\d+)? \d+\.)+))? \| Rake (\d+))");
  static const std::regex side(R"( (Side pot(?:-\d+)?) (\d+)\.)");
  static const std::regex board(R"(Board \[([^\]]+)\])");
  static const std::regex summary_seat(
      R"(Seat (\d+): ([^()]+?)((?: \((?:button|small blind|big blind)\))*) (folded before Flop(?: \(didn't bet\))?|folded on the (Flop|Turn|River)|showed \[([^\]]+)\] and (?:won \((\d+)\)|lost)(?: with .+)?|collected \((\d+)\)))");
  static const std::regex role(R"(\((button|small blind|big blind)\))");

  if (!next_is(header)) return fail("no header line");
  hand.number = std::stoull(m[1]);
  hand.small_blind = std::stoi(m[2]);
  hand.big_blind = std::stoi(m[3]);
  hand.date_time = m[4];
  hand.zone = m[5];
  ++i;
  if (!next_is(table)) return fail("no table line");
  hand.table = m[1];
  hand.max_seats = std::stoi(m[2]);
  hand.button = std::stoi(m[3]);
  ++i;
  while (next_is(seat)) {
    hand.seats.push_back({std::stoi(m[1]), m[2], decode_name(m[2].str()), std::stoi(m[3])});
    ++i;
  }
  if (hand.seats.size() < 2) return fail("fewer than two seat lines");
  while (next_is(post)) {
    hand.posts.push_back({m[1].str(), m[2] == "small", std::stoi(m[3]), m[4].matched});
    ++i;
  }
  if (i >= lines.size() || lines[i] != "*** HOLE CARDS ***") return fail("no hole cards line");
  ++i;
  if (next_is(dealt)) {
    hand.dealt_to = m[1].str();
    hand.dealt_cards = card_list(m[2]);
    if (hand.dealt_cards.size() != 2) return fail("dealt cards are not two cards");
    ++i;
  }
  // Betting, streets and returned bets, until the showdown or the pot is collected.
  for (; i < lines.size(); ++i) {
    if (std::regex_match(lines[i], m, action)) {
      Action a;
      a.street = hand.streets;
      a.name = m[1].str();
      const std::string verb = m[2];
      a.verb = verb.substr(0, verb.find(' '));
      if (m[3].matched) a.amount = std::stoi(m[3]);
      if (m[4].matched) a.amount = std::stoi(m[4]);
      if (m[5].matched) {
        a.amount = std::stoi(m[5]);
        a.to = std::stoi(m[6]);
      }
      a.all_in = m[7].matched;
      hand.actions.push_back(a);
    } else if (std::regex_match(lines[i], m, flop)) {
      if (hand.streets != 0) return fail("flop out of order");
      hand.board = card_list(m[1]);
      if (hand.board.size() != 3) return fail("flop is not three cards");
      hand.streets = 1;
    } else if (std::regex_match(lines[i], m, later)) {
      const int street = m[1] == "TURN" ? 2 : 3;
      if (hand.streets != street - 1) return fail("street out of order");
      if (card_list(m[2]) != hand.board) return fail("street repeats a different board");
      const std::vector<std::string> card = card_list(m[3]);
      if (card.size() != 1) return fail("street deals not one card");
      hand.board.push_back(card[0]);
      hand.streets = street;
    } else if (std::regex_match(lines[i], m, uncalled)) {
      hand.uncalled.emplace_back(m[2].str(), std::stoi(m[1]));
    } else {
      break;
    }
  }
  if (i < lines.size() && lines[i] == "*** SHOW DOWN ***") {
    hand.showdown = true;
    ++i;
    while (next_is(shows)) {
      hand.shows.push_back({m[1].str(), card_list(m[2]), m[3]});
      if (hand.shows.back().cards.size() != 2) return fail("shown cards are not two cards");
      ++i;
    }
  }
  for (; i < lines.size(); ++i) {
    if (std::regex_match(lines[i], m, collected)) {
      hand.collects.push_back({m[1].str(), std::stoi(m[2]), m[3]});
    } else if (!std::regex_match(lines[i], m, no_show)) {
      break;
    }
  }
  if (hand.collects.empty()) return fail("nobody collected the pot");
  if (i >= lines.size() || lines[i] != "*** SUMMARY ***") return fail("no summary line");
  ++i;
  if (!next_is(total)) return fail("no total pot line");
  hand.total_pot = std::stoi(m[1]);
  hand.main_pot = m[2].matched ? std::stoi(m[2]) : hand.total_pot;
  hand.rake = std::stoi(m[4]);
  if (m[3].matched) {
    const std::string sides = m[3];
    for (auto it = std::sregex_iterator(sides.begin(), sides.end(), side); it != std::sregex_iterator(); ++it) {
      hand.side_pots.emplace_back((*it)[1], std::stoi((*it)[2]));
    }
  }
  ++i;
  if (next_is(board)) {
    hand.summary_board = card_list(m[1]);
    ++i;
  }
  while (next_is(summary_seat)) {
    SummarySeat s;
    s.seat = std::stoi(m[1]);
    s.name = m[2].str();
    const std::string roles = m[3];
    for (auto it = std::sregex_iterator(roles.begin(), roles.end(), role); it != std::sregex_iterator(); ++it) {
      s.roles.push_back((*it)[1]);
    }
    const std::string outcome = m[4];
    if (outcome.starts_with("folded")) {
      s.outcome = "folded";
      s.folded_on = m[5].matched ? m[5].str() : "before Flop";
    } else if (outcome.starts_with("showed")) {
      s.outcome = "showed";
      s.cards = card_list(m[6]);
      if (m[7].matched) s.won = std::stoi(m[7]);
    } else {
      s.outcome = "collected";
      s.won = std::stoi(m[8]);
    }
    hand.summary.push_back(s);
    ++i;
  }
  if (i != lines.size()) return fail("unexpected line");
  return parsed;
}

}  // namespace qm::test::pokerstars
