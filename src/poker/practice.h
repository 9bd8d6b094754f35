// Practice: a stored hand brought back to one of the user's past decisions as a live table, so
// the user can play that spot again. In "original" mode the cards are the record's; in "sampled"
// mode every card seat 0 could not see is dealt again — the other seats' hole cards (folded seats'
// too) from the ranges their public actions imply, the rest of the deck shuffled — while seat 0's
// cards, the board so far and every action up to the decision stay exactly as they were.
// It also lists a replayed hand's decision points with a topic and tags, labels how reliable an
// analysis is, and deals the eight fixed demonstration hands.
// Guarantees: sampled preparation is a Job whose steps are bounded (a range slice or a batch of
// draws) and whose result does not depend on how the steps are spread over frames; with the same
// seed it deals the same cards on every build (the project's own generator throughout). Failures
// are texts in `error`, never exceptions. No Qt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/advisor.h"
#include "poker/history.h"
#include "poker/job.h"
#include "poker/range_model.h"
#include "poker/rng.h"
#include "poker/table.h"

namespace qm {

class Practice : public Job {
 public:
  // One of seat 0's decisions in a replayed hand.
  struct DecisionPoint {
    int frame = 0;                  // index of the decision frame in the replay
    int point = 0;                  // index of the decision among all decisions (action events) of the hand
    std::string topic;
    std::vector<std::string> tags;  // "全押", "大额投入", "加注尺度", in that order, as they apply
    PlayerView view;                // seat 0's view at the decision
  };

  // A table with the first actions of a record applied, or the error that stopped it.
  struct Prefix {
    std::string error;
    std::unique_ptr<Table> game;

    bool ok() const { return error.empty(); }
  };

  static constexpr std::string_view ORIGINAL = "original";
  static constexpr std::string_view SAMPLED = "sampled";
  static constexpr int DRAW_ATTEMPTS = 4096;
  // Combinations weighted by one step while the ranges are prepared.
  static constexpr int WEIGHT_BATCH = 32;
  // Joint draws tried by one step once they are.
  static constexpr int DRAW_BATCH = 256;
  // An action that puts in at least this many big blinds (chips paid by the action) is tagged "大额投入".
  static constexpr int LARGE_INVESTMENT_BB = 10;

  static constexpr std::string_view BAD_INDEX = "决策序号无效";
  static constexpr std::string_view NOT_OWN = "请选择自己的行动时刻";
  static constexpr std::string_view UNKNOWN_MODE = "未知练习模式";
  static constexpr std::string_view SAMPLING_FAILED = "此次范围采样未成功，请重试。";

  // A fresh table from the record's stacks, blinds, hand number and button, dealt from `deck`
  // (or the record's deck when empty), with the first `count` action events applied. Errors: the
  // record's field messages of the hand replay, "决策序号无效" for a count outside 0 … actions,
  // and the engine's own refusal.
  static Prefix prefix(const nlohmann::json& record, int count, const std::vector<int>& deck = {});

  // Validates the record (a complete hand that replays exactly), brings it to action `point`,
  // which must be seat 0's; "original" is ready at once, "sampled" after its steps.
  Practice(const nlohmann::json& record, int point, std::string mode, std::int64_t seed = -1);

  // One bounded slice of sampled preparation; nothing once ready or failed.
  void step() override;
  bool done() const override { return ready || !error.empty(); }

  // "翻前入池" preflop, "河牌判断" on the river, else "面对下注" facing a bet, else "加注尺度".
  static std::string topic(const PlayerView& view);
  // Seat 0's decisions in a replay, in order.
  static std::vector<DecisionPoint> points(const History::ReplayResult& replay);
  // How far an analysis can be trusted, as one short label.
  static std::string reliability(const Analysis& analysis);
  // The eight demonstration hands (seeds 8300 … 8307), complete records marked "fixture".
  static std::vector<nlohmann::json> fixtures();

  nlohmann::json source;
  int point = 0;
  std::string mode;
  Rng rng;
  std::unique_ptr<Table> game;
  std::unique_ptr<RangeModel> model;
  bool ready = false;
  std::string error;

  // Joint draws tried so far (sampled mode).
  int draws() const { return draws_; }

 private:
  void finish_draw(const std::vector<Combo>& drawn);

  std::vector<int> ids_;
  int draws_ = 0;
};

}  // namespace qm
