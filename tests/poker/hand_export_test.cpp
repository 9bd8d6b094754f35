#include "poker/hand_export.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "phh_reader.h"
#include "poker/history.h"
#include "poker/local_bot.h"
#include "poker/table.h"
#include "pokerstars_reader.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// From a parsed text back to the rules engine: the table, the known cards and the decisions a
// reader found, played through a fresh table. Cards nobody saw are filled with unused ones; they
// can change no chip, since only shown hands meet at a showdown.

struct Step {
  int seat = 0;
  std::string action;  // "fold", "check", "call", "raise"; "check_or_call" resolves on the table
  int to = 0;
  std::optional<int> paid;       // a call's chips, as the text gives them
  std::optional<int> increment;  // a raise's chips over the bet to match
  std::optional<bool> all_in;
  int board_before = 0;  // community cards the text had dealt before this decision
  std::string source;
};

struct Replayable {
  std::vector<int> stacks;  // per seat, 0 for seats not in the hand
  int small_blind = 0;
  int big_blind = 0;
  int button = -1;
  std::vector<std::array<Card, 2>> holes;  // per seat, -1 for unknown
  std::vector<Card> board;
  std::vector<Step> steps;
};

struct Replayed {
  std::string error;
  std::unique_ptr<Table> table;
};

Replayed play(const Replayable& hand) {
  Replayed out;
  const auto fail = [&](std::string why) {
    out.error = std::move(why);
    return std::move(out);
  };
  const int n = static_cast<int>(hand.stacks.size());
  if (n < 2 || n > 9 || hand.button < 0 || hand.button >= n) return fail("bad table");
  // Hold'em deals from the first seat after the button, one card each, twice round.
  std::vector<std::array<Card, 2>> in_deal_order;
  for (int step = 1; step <= n; ++step) {
    const int seat = (hand.button + step) % n;
    if (hand.stacks[seat] > 0) in_deal_order.push_back(hand.holes[seat]);
  }
  out.table = std::make_unique<Table>(hand.stacks, hand.small_blind, hand.big_blind, 0);
  Table& table = *out.table;
  if (const std::string refusal = table.start_hand(hand.button, test::stacked_deck(in_deal_order, hand.board));
      !refusal.empty()) {
    return fail("start refused: " + refusal);
  }
  for (const Step& step : hand.steps) {
    if (table.actor != step.seat) return fail("out of turn: " + step.source);
    if (static_cast<int>(table.board.size()) != step.board_before) return fail("on the wrong street: " + step.source);
    const LegalActions legal = table.legal_actions(step.seat);
    const int to_match = table.current_bet;
    std::string action = step.action;
    if (action == "check_or_call") action = legal.check ? "check" : "call";
    if (const std::string refusal = table.act(step.seat, action, step.to); !refusal.empty()) {
      return fail("refused (" + refusal + "): " + step.source);
    }
    // The action's own event: the last one of its kind (refunds, streets and the finish may follow).
    const TableEvent& done = *std::find_if(table.events.rbegin(), table.events.rend(),
                                           [](const TableEvent& e) { return e.kind == EventKind::Action; });
    if (step.paid && done.paid != *step.paid) return fail("the call moves other chips: " + step.source);
    if (step.increment && step.to - to_match != *step.increment) return fail("the raise increment is wrong: " + step.source);
    if (step.all_in && done.all_in != *step.all_in) return fail("all-in marked wrongly: " + step.source);
  }
  if (table.phase != Phase::Complete) return fail("the actions do not finish the hand");
  if (table.board != hand.board) return fail("the text dealt another board than the engine");
  return out;
}

Card card_of(const std::string& text) { return text == "??" ? -1 : parse_card(text); }

// PokerStars text → the engine, with every amount the text states checked against the table.
Replayed replay_pokerstars(const test::pokerstars::Hand& hand) {
  Replayable r;
  r.stacks.assign(static_cast<std::size_t>(hand.max_seats), 0);
  r.holes.assign(r.stacks.size(), {-1, -1});
  r.small_blind = hand.small_blind;
  r.big_blind = hand.big_blind;
  r.button = hand.button - 1;
  std::map<std::string, int> seat_of;
  for (const auto& s : hand.seats) {
    if (s.seat < 1 || s.seat > hand.max_seats) return {"seat number out of range", nullptr};
    if (!seat_of.emplace(s.name, s.seat - 1).second) return {"two players share a name: " + s.name, nullptr};
    r.stacks[s.seat - 1] = s.stack;
  }
  const auto seat = [&](const std::string& name) {
    const auto it = seat_of.find(name);
    return it == seat_of.end() ? -1 : it->second;
  };
  const auto hole = [&](const std::string& name, const std::vector<std::string>& cards) {
    const int s = seat(name);
    if (s < 0 || cards.size() != 2) return false;
    r.holes[s] = {card_of(cards[0]), card_of(cards[1])};
    return true;
  };
  if (!hand.dealt_to.empty() && !hole(hand.dealt_to, hand.dealt_cards)) return {"dealt to nobody", nullptr};
  for (const auto& show : hand.shows) {
    if (!hole(show.name, show.cards)) return {"shown by nobody", nullptr};
  }
  for (const auto& c : hand.board) r.board.push_back(card_of(c));
  for (const auto& a : hand.actions) {
    Step step;
    step.seat = seat(a.name);
    if (step.seat < 0) return {"an action of nobody: " + a.name, nullptr};
    step.board_before = a.street == 0 ? 0 : a.street + 2;
    step.all_in = a.all_in;
    step.source = a.name + " " + a.verb;
    if (a.verb == "folds") {
      step.action = "fold";
    } else if (a.verb == "checks") {
      step.action = "check";
    } else if (a.verb == "calls") {
      step.action = "call";
      step.paid = a.amount;
    } else if (a.verb == "bets") {
      step.action = "raise";
      step.to = a.amount;
      step.increment = a.amount;  // a bet opens the street: nothing to match before it
    } else {
      step.action = "raise";
      step.to = a.to;
      step.increment = a.amount;
    }
    r.steps.push_back(step);
  }
  Replayed replayed = play(r);
  if (!replayed.error.empty()) return replayed;
  const Table& table = *replayed.table;
  // What the text says happened besides the decisions must be what the engine did.
  std::vector<std::pair<int, int>> posts, refunds, stated_posts, stated_refunds;
  for (const TableEvent& e : table.events) {
    if (e.kind == EventKind::Blind) posts.emplace_back(e.seat, e.amount);
    if (e.kind == EventKind::Refund) refunds.emplace_back(e.seat, e.amount);
  }
  for (const auto& p : hand.posts) stated_posts.emplace_back(seat(p.name), p.amount);
  for (const auto& u : hand.uncalled) stated_refunds.emplace_back(seat(u.first), u.second);
  if (posts != stated_posts) return {"blind posts differ from the engine's", nullptr};
  if (refunds != stated_refunds) return {"returned bets differ from the engine's", nullptr};
  // Pots by their names: one pot is "pot"; with side pots, "main pot" and "side pot", numbered
  // from 1 when there are several, in the summary as in the collections.
  const std::vector<PotEntry>& engine_pots = table.result.pots;
  const std::size_t sides = engine_pots.size() - 1;
  const auto pot_index = [&](const std::string& label) -> int {
    if (sides == 0) return label == "pot" ? 0 : -1;
    if (label == "main pot") return 0;
    if (sides == 1) return label == "side pot" ? 1 : -1;
    if (!label.starts_with("side pot-")) return -1;
    const int k = std::stoi(label.substr(9));
    return k >= 1 && k <= static_cast<int>(sides) ? k : -1;
  };
  std::vector<std::map<int, int>> shares(engine_pots.size());
  std::vector<int> collected(r.stacks.size(), 0);
  for (const auto& c : hand.collects) {
    const int pot = pot_index(c.pot);
    if (pot < 0 || seat(c.name) < 0) return {"collected from a pot that does not exist: " + c.pot, nullptr};
    shares[pot][seat(c.name)] += c.amount;
    collected[seat(c.name)] += c.amount;
  }
  for (std::size_t i = 0; i < engine_pots.size(); ++i) {
    if (shares[i] != engine_pots[i].shares) return {"the shares of pot " + std::to_string(i) + " differ", nullptr};
  }
  if (collected != table.result.payouts) return {"collected amounts differ from the engine's payouts", nullptr};
  if (hand.side_pots.size() != sides || hand.main_pot != engine_pots[0].amount) return {"the summary's pots differ", nullptr};
  for (std::size_t i = 0; i < sides; ++i) {
    const std::string label = sides == 1 ? "Side pot" : "Side pot-" + std::to_string(i + 1);
    if (hand.side_pots[i] != std::make_pair(label, engine_pots[i + 1].amount)) return {"the summary's side pots differ", nullptr};
  }
  if (hand.showdown != table.result.showdown) return {"showdown marked wrongly", nullptr};
  if (hand.total_pot != table.result.pot || hand.rake != 0) return {"total pot differs", nullptr};
  for (const auto& s : hand.summary) {
    const int k = s.seat - 1;
    if (k < 0 || k >= hand.max_seats || r.stacks[k] == 0) return {"a summary line for no player", nullptr};
    if (s.won != table.result.payouts[k]) return {"summary winnings differ for seat " + std::to_string(s.seat), nullptr};
    if ((s.outcome == "folded") != table.seats[k].folded) return {"summary fold differs", nullptr};
  }
  return replayed;
}

// PHH → the engine. Players sit in position order: the last holds the button; with three or more
// the first two post the blinds, heads-up the format reverses them (the button posts the small one).
Replayed replay_phh(const test::phh::Hand& hand) {
  const std::size_t players = hand.starting_stacks.size();
  const auto fail = [](std::string why) { return Replayed{std::move(why), nullptr}; };
  std::vector<int> seats(players);
  std::iota(seats.begin(), seats.end(), 1);
  int seat_count = static_cast<int>(players);
  if (const auto it = hand.fields.find("seats"); it != hand.fields.end()) {
    if (it->second.items.size() != players) return fail("seats has the wrong length");
    for (std::size_t i = 0; i < players; ++i) seats[i] = static_cast<int>(it->second.items[i].integer);
  }
  if (const auto it = hand.fields.find("seat_count"); it != hand.fields.end()) seat_count = static_cast<int>(it->second.integer);
  for (std::int64_t ante : hand.antes) {
    if (ante != 0) return fail("antes");
  }
  for (std::size_t i = 2; i < players; ++i) {
    if (hand.blinds_or_straddles[i] != 0) return fail("straddles");
  }
  Replayable r;
  r.stacks.assign(static_cast<std::size_t>(seat_count), 0);
  r.holes.assign(r.stacks.size(), {-1, -1});
  r.small_blind = static_cast<int>(hand.blinds_or_straddles[0]);
  r.big_blind = static_cast<int>(hand.blinds_or_straddles[1]);
  if (hand.min_bet != r.big_blind) return fail("min_bet is not the big blind");
  for (std::size_t i = 0; i < players; ++i) {
    if (seats[i] < 1 || seats[i] > seat_count) return fail("seat out of range");
    r.stacks[seats[i] - 1] = static_cast<int>(hand.starting_stacks[i]);
  }
  r.button = seats[players - 1] - 1;
  const auto seat_of = [&](int player) { return seats[static_cast<std::size_t>(player - 1)] - 1; };
  std::size_t dealt = 0;
  bool showing = false;
  for (const auto& a : hand.actions) {
    if (a.verb == "dh") {
      if (a.player != static_cast<int>(dealt) + 1 || !r.steps.empty()) return fail("hole cards dealt out of order");
      if (a.cards.size() != 2) return fail("not two hole cards");
      r.holes[seat_of(a.player)] = {card_of(a.cards[0]), card_of(a.cards[1])};
      ++dealt;
    } else if (a.verb == "db") {
      const std::size_t expected = r.board.empty() ? 3 : 1;
      if (a.cards.size() != expected || r.board.size() >= 5) return fail("a board dealing of the wrong size");
      for (const auto& c : a.cards) r.board.push_back(card_of(c));
    } else if (a.verb == "sm") {
      showing = true;
      auto& known = r.holes[seat_of(a.player)];
      if (!a.same_as_dealt) {
        if (a.cards.size() != 2) return fail("a show of other than two cards");
        const std::array<Card, 2> shown = {card_of(a.cards[0]), card_of(a.cards[1])};
        if (known[0] >= 0 && known != shown) return fail("shows other cards than were dealt");
        known = shown;
      }
    } else {
      if (showing) return fail("betting after the showdown began");
      if (dealt != players) return fail("betting before every player was dealt");
      Step step;
      step.seat = seat_of(a.player);
      step.board_before = static_cast<int>(r.board.size());
      step.source = "p" + std::to_string(a.player) + " " + a.verb;
      step.action = a.verb == "f" ? "fold" : a.verb == "cc" ? "check_or_call" : "raise";
      step.to = static_cast<int>(a.amount);
      r.steps.push_back(step);
    }
  }
  Replayed replayed = play(r);
  if (!replayed.error.empty()) return replayed;
  const Table& table = *replayed.table;
  const bool heads_up = players == 2;
  if (table.small_blind_seat != seat_of(heads_up ? 2 : 1) || table.big_blind_seat != seat_of(heads_up ? 1 : 2)) {
    return fail("the blinds are not where the positions put them");
  }
  const auto ints = [&](const char* key) {
    std::vector<std::int64_t> out;
    if (const auto it = hand.fields.find(key); it != hand.fields.end()) {
      for (const auto& v : it->second.items) out.push_back(v.integer);
    }
    return out;
  };
  std::vector<std::int64_t> stacks, winnings;
  for (std::size_t i = 0; i < players; ++i) {
    stacks.push_back(table.seats[seat_of(static_cast<int>(i) + 1)].stack);
    winnings.push_back(table.result.payouts[seat_of(static_cast<int>(i) + 1)]);
  }
  if (ints("finishing_stacks") != stacks) return fail("finishing_stacks differ from the engine's");
  if (ints("winnings") != winnings) return fail("winnings differ from the engine's");
  return replayed;
}

// ---------------------------------------------------------------------------------------------
// What a record says the hand did, for comparison with a replayed text.

struct Truth {
  std::vector<int> final_stacks;
  std::vector<int> payouts;
  std::vector<std::string> names;                // as the table shows them
  std::set<std::string> visible;                 // cards seat 0 may show anyone: its own, the board, shown hands
  std::set<std::string> hidden;                  // every other dealt hole card
};

std::string ascii(Card c) {
  return std::string(1, "23456789TJQKA"[rank_index(c)]) + "shdc"[suit_index(c)];
}

Truth truth_of(const json& record) {
  Truth t;
  const History::ReplayResult replay = History::replay(record);
  EXPECT_TRUE(replay.ok()) << replay.error;
  if (!replay.ok()) return t;
  const Table& table = *replay.game;
  for (const Seat& s : table.seats) {
    t.final_stacks.push_back(s.stack);
    t.names.push_back(s.name);
  }
  t.payouts = table.result.payouts;
  for (Card c : table.board) t.visible.insert(ascii(c));
  for (const Seat& s : table.seats) {
    const bool shown = s.id == 0 || (table.result.showdown && s.live());
    for (Card c : s.hole) (shown ? t.visible : t.hidden).insert(ascii(c));
  }
  // The record itself: final stacks are the starting ones less what went in plus what came back.
  const json& result = record["result"];
  for (std::size_t i = 0; i < t.final_stacks.size(); ++i) {
    const int start = static_cast<int>(record["starting_stacks"][i].get<double>());
    const int in = static_cast<int>(result["contributions"][i].get<double>());
    const int won = static_cast<int>(result["payouts"][std::to_string(i)].get<double>());
    EXPECT_EQ(t.final_stacks[i], start - in + won);
    EXPECT_EQ(t.payouts[i], won);
  }
  return t;
}

// Every card the text writes anywhere, found without either reader: PokerStars keeps cards (and
// only cards) in brackets; PHH in the card arguments of its action notations.
std::set<std::string> pokerstars_cards(const std::string& text) {
  std::set<std::string> cards;
  static const std::regex group(R"(\[([^\]]*)\])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), group); it != std::sregex_iterator(); ++it) {
    const std::string inside = (*it)[1];
    for (std::size_t at = 0; at < inside.size(); at += 3) cards.insert(inside.substr(at, 2));
  }
  return cards;
}

std::set<std::string> phh_cards(const test::phh::Hand& hand) {
  std::set<std::string> cards;
  for (const std::string& notation : hand.action_texts) {
    std::size_t at = 0;
    while (at < notation.size()) {
      std::size_t end = notation.find(' ', at);
      if (end == std::string::npos) end = notation.size();
      const std::string word = notation.substr(at, end - at);
      if (const auto list = test::phh::card_list(word)) {
        for (const auto& c : *list) {
          if (c != "??") cards.insert(c);
        }
      }
      at = end + 1;
    }
  }
  return cards;
}

// Checks one exported hand in both formats against its record: each text is read back by its own
// reader and replayed through the engine to the recorded stacks, and shows no card it should not.
::testing::AssertionResult round_trips(const json& record) {
  const Truth truth = truth_of(record);
  const std::string id = History::hand_id(record);

  const hand_export::Text ps = hand_export::pokerstars(record);
  if (!ps.ok()) return ::testing::AssertionFailure() << id << ": pokerstars refused: " << ps.error;
  const auto parsed_ps = test::pokerstars::parse(ps.text);
  if (!parsed_ps.error.empty()) return ::testing::AssertionFailure() << id << ": " << parsed_ps.error << "\n" << ps.text;
  const Replayed from_ps = replay_pokerstars(parsed_ps.hand);
  if (!from_ps.error.empty()) return ::testing::AssertionFailure() << id << ": " << from_ps.error << "\n" << ps.text;
  std::vector<int> stacks, payouts = from_ps.table->result.payouts;
  for (const Seat& s : from_ps.table->seats) stacks.push_back(s.stack);
  if (stacks != truth.final_stacks || payouts != truth.payouts) {
    return ::testing::AssertionFailure() << id << ": PokerStars replay ends with other stacks\n" << ps.text;
  }
  if (parsed_ps.hand.number != hand_export::hand_number(id).value_or(0)) {
    return ::testing::AssertionFailure() << id << ": hand number is not the id's";
  }
  for (const auto& s : parsed_ps.hand.seats) {
    if (s.decoded != truth.names[s.seat - 1]) {
      return ::testing::AssertionFailure() << id << ": name " << s.name << " does not decode to " << truth.names[s.seat - 1];
    }
  }
  const std::set<std::string> ps_cards = pokerstars_cards(ps.text);
  if (ps_cards != truth.visible) return ::testing::AssertionFailure() << id << ": PokerStars shows other cards\n" << ps.text;

  const hand_export::Text ph = hand_export::phh(record);
  if (!ph.ok()) return ::testing::AssertionFailure() << id << ": phh refused: " << ph.error;
  const test::phh::Document doc = test::phh::parse_toml(ph.text);
  if (!doc.error.empty() || doc.tables.size() != 1) return ::testing::AssertionFailure() << id << ": TOML " << doc.error << "\n" << ph.text;
  const auto parsed_phh = test::phh::read_hand(doc.tables[0].second);
  if (!parsed_phh.error.empty()) return ::testing::AssertionFailure() << id << ": " << parsed_phh.error << "\n" << ph.text;
  const Replayed from_phh = replay_phh(parsed_phh.hand);
  if (!from_phh.error.empty()) return ::testing::AssertionFailure() << id << ": " << from_phh.error << "\n" << ph.text;
  stacks.clear();
  for (const Seat& s : from_phh.table->seats) stacks.push_back(s.stack);
  if (stacks != truth.final_stacks || from_phh.table->result.payouts != truth.payouts) {
    return ::testing::AssertionFailure() << id << ": PHH replay ends with other stacks\n" << ph.text;
  }
  if (phh_cards(parsed_phh.hand) != truth.visible) return ::testing::AssertionFailure() << id << ": PHH shows other cards\n" << ph.text;
  const auto players = parsed_phh.hand.fields.find("players");
  const auto seats = parsed_phh.hand.fields.find("seats");
  if (players == parsed_phh.hand.fields.end() || seats == parsed_phh.hand.fields.end()) {
    return ::testing::AssertionFailure() << id << ": PHH without players or seats";
  }
  for (std::size_t i = 0; i < players->second.items.size(); ++i) {
    const auto seat = static_cast<std::size_t>(seats->second.items[i].integer - 1);
    if (players->second.items[i].text != truth.names[seat]) return ::testing::AssertionFailure() << id << ": PHH player name";
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Self-played hands, stored as real hand files and read back as the app reads them.

struct Config {
  int seats;
  int depth;
  int hands;
  int level;
  int style;
};

std::vector<json> play_and_store(const Config& config, std::int64_t seed, const std::vector<std::string>& names,
                                 const fs::path& dir) {
  const std::vector<int> stacks(static_cast<std::size_t>(config.seats), config.depth * 10);
  auto table = std::make_unique<Table>(stacks, 5, 10, seed);
  std::vector<LocalBot> bots;
  for (int seat = 0; seat < config.seats; ++seat) bots.emplace_back(seed * 16 + seat, config.style, config.level);
  std::vector<json> records;
  for (int played = 0; played < config.hands; ++played) {
    int button = -1;
    if (std::any_of(table->seats.begin(), table->seats.end(), [](const Seat& s) { return s.stack == 0; })) {
      auto fresh = std::make_unique<Table>(stacks, 5, 10, seed);
      fresh->rng().set_state(table->rng().state());
      fresh->hand_number = table->hand_number;
      button = (table->button + 1) % config.seats;
      table = std::move(fresh);
    }
    for (std::size_t i = 0; i < names.size() && i < table->seats.size(); ++i) table->seats[i].name = names[i];
    EXPECT_EQ(table->start_hand(button), "");
    for (int step = 0; table->actor >= 0 && step < 1000; ++step) {
      const int seat = table->actor;
      EXPECT_EQ(table->act(seat, bots[static_cast<std::size_t>(seat)].choose(table->view_for(seat))), "");
    }
    json record = table->completed_record();
    record["saved_at"] = "2025-06-01 12:00:00";
    const std::string name = "hand-" + std::to_string(seed) + "-" + std::to_string(played) + ".json";
    EXPECT_FALSE(History::save(record, name, dir));
    json read = History::read_record(dir / name);
    EXPECT_TRUE(read.contains("record"));
    records.push_back(std::move(read["record"]));
  }
  return records;
}

class HandExportSelfPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path dir = fs::temp_directory_path() / ("qm_hand_export_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // 2, 6 and 9 seats at 50, 100 and 200 big blinds: 9 tables of 56 hands, levels and styles
    // varied. The 9-seat tables carry names the PokerStars text must escape, one of them twice.
    const std::vector<std::string> awkward = {"你", "a:b", "[左]", "(右)", "100%", "a:b", "#2", "x%3Ay", "小夏"};
    std::int64_t seed = 101;
    int config_index = 0;
    for (int seats : {2, 6, 9}) {
      for (int depth : {50, 100, 200}) {
        const Config config{seats, depth, 56, config_index % 3, (config_index / 3) % 3};
        std::vector<json> played = play_and_store(config, seed++, seats == 9 ? awkward : std::vector<std::string>{}, dir);
        records_->insert(records_->end(), played.begin(), played.end());
        ++config_index;
      }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  static void TearDownTestSuite() { records_->clear(); }

  static inline std::unique_ptr<std::vector<json>> records_ = std::make_unique<std::vector<json>>();
};

TEST_F(HandExportSelfPlay, CoverSidePotsAllInsSplitsUncalledBetsAndHandsWonWithoutShowdown) {
  // The round trip below is only as strong as the hands it sees.
  std::map<std::string, int> seen;
  for (const json& record : *records_) {
    const json& result = record["result"];
    if (result["pots"].size() > 1) ++seen["side pots"];
    if (result["pots"].size() > 2) ++seen["several side pots"];
    if (!result["showdown"].get<bool>()) ++seen["no showdown"];
    for (const json& pot : result["pots"]) {
      if (pot["winners"].size() > 1) ++seen["split pot"];
    }
    for (const json& event : record["events"]) {
      if (event["kind"] == "refund") ++seen["uncalled bet"];
      if (event["kind"] == "action" && event["all_in"].get<bool>()) ++seen["all-in"];
    }
  }
  EXPECT_GE(records_->size(), 500u);
  for (const char* feature : {"side pots", "several side pots", "no showdown", "split pot", "uncalled bet", "all-in"}) {
    EXPECT_GT(seen[feature], 0) << feature;
  }
}

TEST_F(HandExportSelfPlay, EveryHandReplaysFromBothTextsToTheRecordedStacksShowingOnlyWhatWasShown) {
  ASSERT_GE(records_->size(), 500u);
  for (const json& record : *records_) EXPECT_TRUE(round_trips(record));
}

// ---------------------------------------------------------------------------------------------
// Known answers and chosen hands.

// Time zone of the process for one test: "saved_at" is local time.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(HandExport, TheWorkedHandInBothFormats) {
  ZoneGuard zone("CST-8");
  json record = test::worked_hand();
  record["saved_at"] = "2024-03-05 08:09:10";
  // Heads-up the button (seat 1 here, numbered from 1) posts the small blind and is dealt second:
  // from the deck 0..51 seat 0 holds the 3 and 5 of spades, the flop is the 7, 8 and 9 of spades.
  EXPECT_EQ(hand_export::pokerstars(record).text,
            "PokerStars Hand #12990548425297434376:  Hold'em No Limit (5/10) - 2024/03/05 00:09:10 UTC\n"
            "Table 'Quillmere' 2-max Seat #1 is the button\n"
            "Seat 1: 你 (1000 in chips)\n"
            "Seat 2: 小夏 (1000 in chips)\n"
            "你: posts small blind 5\n"
            "小夏: posts big blind 10\n"
            "*** HOLE CARDS ***\n"
            "Dealt to 你 [3s 5s]\n"
            "你: calls 5\n"
            "小夏: checks\n"
            "*** FLOP *** [7s 8s 9s]\n"
            "小夏: checks\n"
            "你: bets 20\n"
            "小夏: folds\n"
            "Uncalled bet (20) returned to 你\n"
            "你 collected 20 from pot\n"
            "*** SUMMARY ***\n"
            "Total pot 20 | Rake 0\n"
            "Board [7s 8s 9s]\n"
            "Seat 1: 你 (button) (small blind) collected (20)\n"
            "Seat 2: 小夏 (big blind) folded on the Flop\n");
  // PHH lists players from the first seat after the button, the button last; the opponent never
  // showed, so its cards are unknown.
  EXPECT_EQ(hand_export::phh(record).text,
            "variant = \"NT\"\n"
            "antes = [0, 0]\n"
            "blinds_or_straddles = [5, 10]\n"
            "min_bet = 10\n"
            "starting_stacks = [1000, 1000]\n"
            "actions = [\n"
            "  \"d dh p1 ????\",\n"
            "  \"d dh p2 3s5s\",\n"
            "  \"p2 cc\",\n"
            "  \"p1 cc\",\n"
            "  \"d db 7s8s9s\",\n"
            "  \"p1 cc\",\n"
            "  \"p2 cbr 20\",\n"
            "  \"p1 f\",\n"
            "]\n"
            "hand = \"QM-B447B2F7475D1708\"\n"
            "seats = [2, 1]\n"
            "seat_count = 2\n"
            "players = [\"小夏\", \"你\"]\n"
            "finishing_stacks = [990, 1010]\n"
            "winnings = [0, 20]\n"
            "time = 00:09:10\n"
            "time_zone = \"UTC\"\n"
            "time_zone_abbreviation = \"UTC\"\n"
            "day = 5\n"
            "month = 3\n"
            "year = 2024\n");
}

struct Scripted {
  const char* name;
  std::vector<int> stacks;
  int button;
  std::vector<std::string> names;                 // empty: the defaults
  std::vector<std::array<const char*, 2>> holes;  // in deal order, from the first seat after the button
  std::vector<const char*> board;
  std::vector<std::pair<int, std::string>> actions;  // seat, "fold" | "check" | "call" | "all_in" | "raise N"
  std::vector<std::string> pokerstars_lines;         // lines the PokerStars text must hold
  std::vector<std::string> phh_lines;                // lines the PHH text must hold
};

std::ostream& operator<<(std::ostream& out, const Scripted& c) { return out << c.name; }

json play_scripted(const Scripted& c) {
  Table table(c.stacks, 5, 10, 0);
  for (std::size_t i = 0; i < c.names.size(); ++i) table.seats[i].name = c.names[i];
  std::vector<std::array<Card, 2>> holes;
  for (const auto& h : c.holes) holes.push_back({test::card(h[0]), test::card(h[1])});
  std::vector<Card> board;
  for (const char* b : c.board) board.push_back(test::card(b));
  EXPECT_EQ(table.start_hand(c.button, test::stacked_deck(holes, board)), "");
  for (const auto& [seat, action] : c.actions) {
    if (action.starts_with("raise ")) {
      EXPECT_EQ(table.act(seat, "raise", std::stoi(action.substr(6))), "") << seat << " " << action;
    } else {
      EXPECT_EQ(table.act(seat, action), "") << seat << " " << action;
    }
  }
  EXPECT_EQ(table.phase, Phase::Complete);
  json record = table.completed_record();
  record["saved_at"] = "2025-01-02 03:04:05";
  // Through a JSON write and read, as a hand file comes back.
  return json::parse(record.dump());
}

class HandExportScripted : public ::testing::TestWithParam<Scripted> {};

TEST_P(HandExportScripted, ReplaysFromBothTextsAndWritesTheDecisiveLines) {
  const Scripted& c = GetParam();
  const json record = play_scripted(c);
  EXPECT_TRUE(round_trips(record));
  const std::string ps = hand_export::pokerstars(record).text;
  const std::string ph = hand_export::phh(record).text;
  const auto has_line = [](const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  };
  for (const std::string& line : c.pokerstars_lines) EXPECT_TRUE(has_line(ps, line)) << line << "\n" << ps;
  for (const std::string& line : c.phh_lines) EXPECT_TRUE(has_line(ph, line)) << line << "\n" << ph;
}

INSTANTIATE_TEST_SUITE_P(
    Hands, HandExportScripted,
    ::testing::Values(
        // Totals 100 (all-in), 300 (all-in), 300 and a folded 50: a main pot of 350 for three and a
        // side pot of 400 for two, both split between the two kings; names that need escaping.
        Scripted{"SidePotsSplitBetweenEqualHands",
                 {100, 300, 300, 1000},
                 3,
                 {"a:b", "[K]", "a:b", "(d)"},
                 {{"Qs", "Qh"}, {"Kc", "Kd"}, {"Ks", "Kh"}, {"2c", "3d"}},
                 {"7c", "8d", "9s", "2h", "4c"},
                 {{2, "raise 50"}, {3, "call"}, {0, "all_in"}, {1, "all_in"}, {2, "call"}, {3, "fold"}},
                 {"Seat 1: a%3Ab (100 in chips)", "Seat 3: a%3Ab#3 (300 in chips)", "Seat 2: %5BK%5D (300 in chips)",
                  "a%3Ab: raises 50 to 100 and is all-in", "%5BK%5D: raises 200 to 300 and is all-in",
                  "a%3Ab#3: calls 250 and is all-in", "*** SHOW DOWN ***", "%5BK%5D collected 200 from side pot",
                  "a%3Ab#3 collected 200 from side pot", "%5BK%5D collected 175 from main pot",
                  "a%3Ab#3 collected 175 from main pot", "Total pot 750 Main pot 350. Side pot 400. | Rake 0",
                  "Seat 1: a%3Ab (small blind) showed [Qs Qh] and lost with a pair of Queens",
                  "Seat 4: %28d%29 (button) folded before Flop"},
                 {"players = [\"a:b\", \"[K]\", \"a:b\", \"(d)\"]", "finishing_stacks = [0, 375, 375, 950]",
                  "winnings = [0, 375, 375, 0]"}},
        // Three ways checked down; the board plays for both: 25 chips split 13 to the seat nearer
        // the button's left, 12 to the button.
        Scripted{"OddChipGoesToTheSeatNearerTheButtonsLeft",
                 {1000, 1000, 1000},
                 0,
                 {},
                 {{"4h", "5h"}, {"2d", "3c"}, {"2c", "3d"}},
                 {"As", "Ks", "Qs", "Js", "9h"},
                 {{0, "call"}, {1, "fold"}, {2, "check"}, {2, "check"}, {0, "check"}, {2, "check"}, {0, "check"},
                  {2, "check"}, {0, "check"}},
                 {"阿岚 collected 13 from pot", "你 collected 12 from pot",
                  "Seat 3: 阿岚 (big blind) showed [2d 3c] and won (13) with high card Ace",
                  "Seat 2: 小夏 (small blind) folded before Flop"},
                 {"winnings = [0, 13, 12]", "  \"d dh p1 ????\","}},
        // Heads-up, the big blind holds 3 chips: all-in by posting, 2 chips go back, the board runs
        // out with nobody acting, and both hands are shown at once after the deal.
        Scripted{"BigBlindAllInByPostingShowsRightAfterTheDeal",
                 {1000, 3},
                 0,
                 {},
                 {{"Ah", "Ad"}, {"Kc", "Kd"}},
                 {"2s", "7h", "9c", "Jd", "3s"},
                 {},
                 {"小夏: posts big blind 3 and is all-in", "Uncalled bet (2) returned to 你", "*** SHOW DOWN ***",
                  "*** RIVER *** [2s 7h 9c Jd] [3s]", "小夏: shows [Ah Ad] (a pair of Aces)", "小夏 collected 6 from pot"},
                 {"  \"d dh p2 KcKd\",\n  \"p1 sm AhAd\",\n  \"p2 sm KcKd\",\n  \"d db 2s7h9c\","}},
        // Everyone folds to the big blind: its uncalled 5 comes back and nobody's cards are shown.
        Scripted{"FoldedToTheBigBlind",
                 {1000, 1000, 1000},
                 0,
                 {},
                 {{"4h", "5h"}, {"2d", "3c"}, {"2c", "3d"}},
                 {},
                 {{0, "fold"}, {1, "fold"}},
                 {"Uncalled bet (5) returned to 阿岚", "阿岚 collected 10 from pot", "Total pot 10 | Rake 0",
                  "Seat 3: 阿岚 (big blind) collected (10)", "Seat 1: 你 (button) folded before Flop (didn't bet)"},
                 {"  \"d dh p2 ????\","}},
        // Seats 0 and 3 have no chips: a heads-up hand between seats 2 and 3 (numbered from 1), with
        // no "Dealt to" line and no line for the seats that sat out.
        Scripted{"SeatsWithoutChipsSitOut",
                 {0, 1000, 1000, 0},
                 1,
                 {},
                 {{"9c", "9d"}, {"Tc", "Td"}},
                 {"2s", "7h", "8c", "Jd", "3s"},
                 {{1, "raise 1000"}, {2, "call"}},
                 {"Table 'Quillmere' 4-max Seat #2 is the button", "小夏: raises 990 to 1000 and is all-in",
                  "阿岚: calls 990 and is all-in"},
                 {"seats = [3, 2]", "seat_count = 4", "  \"d dh p1 9c9d\","}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandExport, NamesAreEscapedReversiblyAndKeptApart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"你", "你"},         {"a:b", "a%3Ab"},         {"[左]", "%5B左%5D"}, {"(y)", "%28y%29"},
      {"100%", "100%25"},   {"#2", "%232"},           {"x%3Ay", "x%253Ay"}, {"Mr Blue", "Mr Blue"},
      {"a#12", "a%2312"},
  };
  for (const auto& [name, escaped] : cases) {
    EXPECT_EQ(hand_export::pokerstars_name(name), escaped);
    EXPECT_EQ(test::pokerstars::decode_name(escaped), name) << escaped;
    EXPECT_EQ(escaped.find_first_of(":[]()"), std::string::npos);
  }
}

TEST(HandExport, HandNumbersReadTheIdsSixteenHexDigits) {
  EXPECT_EQ(hand_export::hand_number("QM-0000000000000010"), 16u);
  EXPECT_EQ(hand_export::hand_number("QM-FFFFFFFFFFFFFFFF"), 18446744073709551615u);
  EXPECT_EQ(hand_export::hand_number("QM-B447B2F7475D1708"), 12990548425297434376u);
  for (const char* not_an_id : {"待校验", "QM-B447B2F7475D170", "QM-b447b2f7475d1708", "XX-B447B2F7475D1708", ""}) {
    EXPECT_FALSE(hand_export::hand_number(not_an_id).has_value()) << not_an_id;
  }
}

TEST(HandExport, SavedAtIsReadAsLocalTimeAndWrittenInUtc) {
  struct Case {
    const char* zone;
    json saved_at;
    const char* pokerstars;  // the header's date and time
    const char* phh;         // "" when the PHH text carries no time
  };
  const std::vector<Case> cases = {
      {"CST-8", "2024-03-05 08:09:10", "2024/03/05 00:09:10", "time = 00:09:10\n"},
      {"CST-8", "2024-01-01 03:00:00", "2023/12/31 19:00:00", "day = 31\nmonth = 12\nyear = 2023\n"},
      {"EST5EDT,M3.2.0,M11.1.0", "2024-07-04 12:00:00", "2024/07/04 16:00:00", "time = 16:00:00\n"},
      {"UTC0", "2024-02-30 10:00:00", "1970/01/01 00:00:00", ""},
      {"UTC0", "2024-3-5 10:00:00", "1970/01/01 00:00:00", ""},
      {"UTC0", 20240305, "1970/01/01 00:00:00", ""},
      {"UTC0", nullptr, "1970/01/01 00:00:00", ""},
  };
  for (const Case& c : cases) {
    ZoneGuard zone(c.zone);
    json record = test::worked_hand();
    if (!c.saved_at.is_null()) record["saved_at"] = c.saved_at;
    const std::string ps = hand_export::pokerstars(record).text;
    EXPECT_NE(ps.find(std::string(" - ") + c.pokerstars + " UTC\n"), std::string::npos) << c.saved_at << "\n" << ps;
    const std::string ph = hand_export::phh(record).text;
    if (*c.phh != '\0') {
      EXPECT_NE(ph.find(c.phh), std::string::npos) << c.saved_at << "\n" << ph;
    } else {
      EXPECT_EQ(ph.find("time"), std::string::npos) << c.saved_at;
      EXPECT_EQ(ph.find("year"), std::string::npos) << c.saved_at;
    }
  }
}

TEST(HandExport, ARefusedRecordGivesTheReplaysMessageAndNoText) {
  const json good = test::worked_hand();
  json edited = good;
  for (json& event : edited["events"]) {
    if (event["kind"] == "action" && event["action"] == "raise") event["to"] = 30;
  }
  json unfinished = good;
  unfinished["events"].erase(unfinished["events"].begin() + 6, unfinished["events"].end());
  json old_schema = good;
  old_schema["schema_version"] = 2;
  json no_deck = good;
  no_deck.erase("deck");
  for (const json* record : {&edited, &unfinished, &old_schema, &no_deck}) {
    const std::string expected = History::verify(*record);
    ASSERT_FALSE(expected.empty());
    for (const hand_export::Text& text : {hand_export::pokerstars(*record), hand_export::phh(*record)}) {
      EXPECT_EQ(text.error, expected);
      EXPECT_TRUE(text.text.empty());
    }
    const History::ReplayResult refused = History::replay(*record);
    EXPECT_EQ(hand_export::pokerstars(refused), "");
    EXPECT_EQ(hand_export::phh(refused), "");
  }
  EXPECT_TRUE(hand_export::pokerstars(json::array()).error == History::verify(json::array()));
}

}  // namespace
}  // namespace qm
