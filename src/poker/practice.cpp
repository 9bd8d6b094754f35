#include "poker/practice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "poker/store_io.h"

namespace qm {

using nlohmann::json;

namespace {

using Store::field;

int as_int(const json& value) { return static_cast<int>(Store::integer_value(value)); }

// The record fields a table is built from, with the hand replay's messages; "" when usable.
std::string table_fields_error(const json& record) {
  const json& stacks = field(record, "starting_stacks");
  if (!stacks.is_array() || stacks.size() < 2 || stacks.size() > 9) return "座位数据无效";
  for (const json& stack : stacks) {
    if (!Store::is_integer(stack, 0, 100000000)) return "筹码数据无效";
  }
  const json& small = field(record, "small_blind");
  const json& big = field(record, "big_blind");
  if (!Store::is_integer(small, 1, 1000000) || !Store::is_integer(big, 1, 1000000)) return "盲注数据无效";
  if (Store::integer_value(big) < Store::integer_value(small)) return "盲注大小无效";
  if (!Store::is_integer(field(record, "button"), 0, static_cast<std::int64_t>(stacks.size()) - 1) ||
      !Store::is_integer(field(record, "hand"), 1, 100000000)) {
    return "牌局编号无效";
  }
  const json& deck = field(record, "deck");
  if (!deck.is_array() || deck.size() != DECK_SIZE) return "牌堆数据无效";
  for (const json& card : deck) {
    if (!Store::is_integer(card, 0, DECK_SIZE - 1)) return "牌堆数据无效";
  }
  const json& events = field(record, "events");
  if (!events.is_array() || events.size() > static_cast<std::size_t>(History::MAX_EVENTS)) return "操作记录无效";
  return {};
}

}  // namespace

Practice::Prefix Practice::prefix(const json& record, int count, const std::vector<int>& deck) {
  Prefix out;
  if (std::string problem = table_fields_error(record); !problem.empty()) {
    out.error = std::move(problem);
    return out;
  }
  // 1. The table of the record, one hand number back so that starting gives the record's number.
  std::vector<int> stacks;
  for (const json& stack : record["starting_stacks"]) stacks.push_back(as_int(stack));
  out.game = std::make_unique<Table>(stacks, as_int(record["small_blind"]), as_int(record["big_blind"]), 0);
  Table& game = *out.game;
  for (std::size_t i = 0; i < game.seats.size(); ++i) {
    const json& names = field(record, "seat_names");
    if (names.is_array() && i < names.size()) {
      std::string name = Store::clean_text(names[i], History::SEAT_NAME_LIMIT);
      if (!name.empty()) game.seats[i].name = std::move(name);
    }
  }
  game.hand_number = as_int(record["hand"]) - 1;
  // 2. The given deck, or the record's.
  std::vector<int> cards = deck;
  if (cards.empty()) {
    for (const json& card : record["deck"]) cards.push_back(as_int(card));
  }
  if (std::string refused = game.start_hand(as_int(record["button"]), cards); !refused.empty()) {
    out.error = std::move(refused);
    out.game.reset();
    return out;
  }
  // 3. The record's actions, of which the first `count` are applied.
  std::vector<const json*> actions;
  for (const json& event : record["events"]) {
    if (field(event, "kind") == "action") actions.push_back(&event);
  }
  if (count < 0 || count > static_cast<int>(actions.size())) {
    out.error = BAD_INDEX;
    out.game.reset();
    return out;
  }
  // 4. Applied in order; the engine's first refusal stops it.
  for (int i = 0; i < count; ++i) {
    const json& event = *actions[i];
    const json& seat = field(event, "seat");
    const json& action = field(event, "action");
    const json& to = field(event, "to");
    std::string refused;
    if (!Store::is_integer(seat, 0, game.seat_count() - 1) || !action.is_string() ||
        !Store::is_integer(to, 0, 900000000)) {
      refused = "下注格式损坏";
    } else {
      refused = game.act(as_int(seat), action.get_ref<const std::string&>(), as_int(to));
    }
    if (!refused.empty()) {
      out.error = std::move(refused);
      out.game.reset();
      return out;
    }
  }
  return out;
}

Practice::Practice(const json& record, int decision, std::string requested_mode, std::int64_t seed)
    : source(record), point(decision), mode(std::move(requested_mode)), rng(seed) {
  // 2. Only a complete hand the rules reproduce exactly.
  if (std::string refused = History::verify(source); !refused.empty()) {
    error = std::move(refused);
    return;
  }
  // 3. The table at the decision.
  Prefix start = prefix(source, point);
  if (!start.ok()) {
    error = std::move(start.error);
    return;
  }
  game = std::move(start.game);
  // 4. Seat 0's own decision in an unfinished hand.
  if (game->actor != 0 || game->phase == Phase::Complete) {
    error = NOT_OWN;
    game.reset();
    return;
  }
  // 5. The mode.
  if (mode == ORIGINAL) {
    ready = true;
    return;
  }
  if (mode != SAMPLED) {
    error = UNKNOWN_MODE;
    return;
  }
  // 6. Ranges of every other seat dealt in, folded ones included: their cards are dealt again too.
  const PlayerView view = game->view_for(0);
  for (const Seat& seat : game->seats) {
    if (seat.id != 0 && seat.in_hand) ids_.push_back(seat.id);
  }
  std::vector<Card> blockers = game->seats[0].hole;
  blockers.insert(blockers.end(), game->board.begin(), game->board.end());
  model = std::make_unique<RangeModel>(Advisor::information(view), ids_, blockers);
}

void Practice::step() {
  if (done() || !model) return;
  // 1. The ranges first, a slice at a time.
  if (!model->ready()) {
    model->prepare_step(WEIGHT_BATCH);
    return;
  }
  // 2. Joint draws until one has no clash, a batch per step.
  std::vector<Combo> drawn(ids_.size());
  for (int batch = 0; batch < DRAW_BATCH && draws_ < DRAW_ATTEMPTS; ++batch) {
    ++draws_;
    if (model->draw_joint(rng, std::span<Combo>(drawn))) {
      finish_draw(drawn);
      return;
    }
  }
  if (draws_ >= DRAW_ATTEMPTS) error = SAMPLING_FAILED;
}

void Practice::finish_draw(const std::vector<Combo>& drawn) {
  // 3. The new deck, by position in the record's deck.
  std::vector<int> original;
  for (const json& card : source["deck"]) original.push_back(as_int(card));
  std::array<int, DECK_SIZE> position{};
  for (int i = 0; i < DECK_SIZE; ++i) position[original[i]] = i;
  std::vector<int> deck(DECK_SIZE, -1);
  std::array<bool, DECK_SIZE> placed{};
  const auto keep = [&](Card card) {
    deck[position[card]] = card;
    placed[card] = true;
  };
  // Seat 0's cards and the board so far keep their places.
  for (Card card : game->seats[0].hole) keep(card);
  for (Card card : game->board) keep(card);
  // Each modelled seat's two places receive its drawn cards, first to first.
  for (std::size_t k = 0; k < ids_.size(); ++k) {
    const std::vector<Card>& recorded = game->seats[ids_[k]].hole;
    const std::array<Card, 2> cards = {drawn[k].first, drawn[k].second};
    for (int c = 0; c < 2 && c < static_cast<int>(recorded.size()); ++c) {
      deck[position[recorded[c]]] = cards[c];
      placed[cards[c]] = true;
    }
  }
  // Every other card shuffled (Fisher–Yates from the last place down), then dealt into the free
  // places in deck order, each taking the last card of the shuffled list.
  std::vector<int> rest;
  for (int card = 0; card < DECK_SIZE; ++card) {
    if (!placed[card]) rest.push_back(card);
  }
  for (int i = static_cast<int>(rest.size()) - 1; i > 0; --i) std::swap(rest[i], rest[rng.below(i + 1)]);
  for (int& slot : deck) {
    if (slot >= 0 || rest.empty()) continue;
    slot = rest.back();
    rest.pop_back();
  }
  // 4. The same actions on the new deal: the betting is identical, the hidden cards are not.
  Prefix rebuilt = prefix(source, point, deck);
  if (!rebuilt.ok()) {
    error = std::move(rebuilt.error);
    return;
  }
  game = std::move(rebuilt.game);
  ready = true;
}

std::string Practice::topic(const PlayerView& view) {
  if (view.phase == Phase::Preflop) return "翻前入池";
  if (view.phase == Phase::River) return "河牌判断";
  return view.legal.to_call > 0 ? "面对下注" : "加注尺度";
}

std::vector<Practice::DecisionPoint> Practice::points(const History::ReplayResult& replay) {
  std::vector<DecisionPoint> out;
  int decisions = 0;
  for (std::size_t i = 0; i < replay.frames.size(); ++i) {
    const History::Frame& frame = replay.frames[i];
    if (!frame.decision) continue;
    const int count = decisions++;
    if (frame.moment.actor != 0) continue;
    DecisionPoint entry;
    entry.frame = static_cast<int>(i);
    entry.point = count;
    entry.view = replay.view_at(i);
    entry.topic = topic(entry.view);
    if (i + 1 < replay.frames.size()) {
      const TableEvent& taken = replay.frames[i + 1].event;
      if (taken.kind == EventKind::Action) {
        if (taken.all_in) entry.tags.push_back("全押");
        if (taken.paid >= LARGE_INVESTMENT_BB * entry.view.big_blind) entry.tags.push_back("大额投入");
        if (taken.action == "raise") entry.tags.push_back("加注尺度");
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::string Practice::reliability(const Analysis& analysis) {
  if (analysis.strategy.supported && analysis.strategy.converged) return "受限双人河牌参考 · 抽象范围与有限下注树";
  if (analysis.cost > 0 && std::abs(analysis.call_ev) <= analysis.ev_error) return "边缘判断 · 抽样误差内难以区分";
  return "经验建议 · 范围推断与跟注价格，未比较完整后续策略";
}

std::vector<json> Practice::fixtures() {
  static constexpr std::array<int, 3> SEATS = {2, 6, 9};
  std::vector<json> out;
  for (int i = 0; i < 8; ++i) {
    Table table(std::vector<int>(SEATS[i % 3], 500), 5, 10, 8300 + i);
    table.start_hand(0);
    std::array<bool, 6> raised{};  // per phase
    // Every step either checks, calls or raises a street once, so the hand ends within the cap.
    for (int guard = 0; guard < 1000 && table.phase != Phase::Complete && table.actor >= 0; ++guard) {
      const int seat = table.actor;
      const LegalActions legal = table.legal_actions(seat);
      bool& street_raised = raised[static_cast<std::size_t>(table.phase)];
      std::string refused;
      if (i % 2 == 1 && legal.raise && !street_raised) {
        street_raised = true;
        refused = table.act(seat, "raise",
                            std::min(legal.max_raise_to, std::max(legal.min_raise_to, table.current_bet + 20)));
      } else {
        refused = table.act(seat, legal.check ? "check" : "call");
      }
      if (!refused.empty()) break;
    }
    json record = table.completed_record();
    if (record.empty()) continue;
    record["id"] = History::hand_id(record);
    record["fixture"] = true;
    record["saved_at"] = "固定练习";
    out.push_back(std::move(record));
  }
  return out;
}

}  // namespace qm
