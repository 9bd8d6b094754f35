// The review's analysis state on real replayed hands and the real advisor: the cache (hits start
// no job, the 101st entry evicts the first, errors are kept, nothing of a dropped job), the fine
// river analysis that runs out of its budget (continuable while it holds the pending slot, and
// started afresh once another position took the slot, never shown as final from the cache), and
// the verdicts a finished analysis records in a real store file and on the decision list.
#include "poker/review_analysis.h"

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

#include "poker/history.h"
#include "poker/practice.h"
#include "poker/training_store.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using test::card;
namespace fs = std::filesystem;

using test::Step;

// The record with seat 0 named "你" and the others "对手1", "对手2", ….
json play(Table& table, const std::vector<Step>& steps) {
  std::vector<std::string> names{"你"};
  for (int seat = 1; seat < table.seat_count(); ++seat) names.push_back("对手" + std::to_string(seat));
  return test::play_to_record(table, steps, names);
}

// Heads-up, seat 0 on the button; checked to the river, where seat 1 bets `bet` and seat 0 calls
// or folds. The river decision of seat 0 is one the solver takes.
json river_hand(std::array<Card, 2> hero, std::array<Card, 2> villain, std::vector<Card> board, int bet,
                const char* answer) {
  Table table({1000, 1000}, 5, 10, 3);
  EXPECT_EQ(table.start_hand(0, test::stacked_deck({villain, hero}, board)), "");
  return play(table, {{0, "call"}, {1, "check"}, {1, "check"}, {0, "check"}, {1, "check"}, {0, "check"},
                      {1, "raise", bet}, {0, answer}});
}

// Three seats, seat 0 on the button with two aces: it limps, the small blind raises to 60, the
// big blind folds and seat 0 folds its aces.
json aces_fold_hand() {
  Table table({1000, 1000, 1000}, 5, 10, 4);
  EXPECT_EQ(table.start_hand(0, test::stacked_deck({{card("7c"), card("2d")}, {card("9h"), card("4s")},
                                                     {card("As"), card("Ah")}},
                                                    {})),
            "");
  return play(table, {{0, "call"}, {1, "raise", 60}, {2, "fold"}, {0, "fold"}});
}

History::ReplayResult replayed(const json& record) {
  History::ReplayResult replay = History::replay(record);
  EXPECT_TRUE(replay.ok()) << replay.error;
  return replay;
}

// Seat 0's decision of the replay on `phase`.
Practice::DecisionPoint point_on(const History::ReplayResult& replay, Phase phase) {
  for (const Practice::DecisionPoint& point : Practice::points(replay)) {
    if (point.view.phase == phase) return point;
  }
  ADD_FAILURE() << "no decision on that street";
  return {};
}

// A fake clock that moves 20 µs each time it is read, so budgets pass after a known amount of
// work and a test can jump it past the solver's budget.
struct Fixture : testing::Test {
  void SetUp() override {
    state.clock = [this] { return now += 20; };
  }
  void finish() {
    for (int frame = 0; frame < 100000 && state.running(); ++frame) state.process(ReviewAnalysis::FRAME_BUDGET_US);
    ASSERT_FALSE(state.running());
  }
  // Runs until the river solver has started, then lets its whole budget pass.
  void run_out_of_time() {
    for (int frame = 0; frame < 100000 && state.running() && !state.job()->solver(); ++frame) {
      state.process(ReviewAnalysis::FRAME_BUDGET_US);
    }
    ASSERT_TRUE(state.running());
    ASSERT_NE(state.job()->solver(), nullptr);
    now += (ReviewAnalysis::FINE_BUDGET_MS + 1000) * 1000;
    EXPECT_TRUE(state.process(ReviewAnalysis::FRAME_BUDGET_US));
  }

  std::int64_t now = 0;
  ReviewAnalysis state;
};

using ReviewAnalysisCache = Fixture;
using ReviewAnalysisFine = Fixture;

TEST_F(ReviewAnalysisCache, AFinishedAnalysisIsShownAgainAtOnceWithoutANewJob) {
  const History::ReplayResult replay = replayed(aces_fold_hand());
  const PlayerView view = point_on(replay, Phase::Preflop).view;
  ASSERT_EQ(state.analyze(view), ReviewAnalysis::Start::Started);
  EXPECT_EQ(state.job_key(), Advisor::cache_key(view));
  // One job at a time.
  EXPECT_EQ(state.analyze(view), ReviewAnalysis::Start::Refused);
  EXPECT_EQ(state.refine(view), ReviewAnalysis::Start::Refused);
  finish();
  ASSERT_TRUE(state.has_shown());
  const Analysis first = state.shown();
  EXPECT_EQ(first.samples, ReviewAnalysis::STANDARD_SAMPLES);
  EXPECT_EQ(state.cache_size(), 1u);

  state.clear();
  EXPECT_FALSE(state.has_shown());
  EXPECT_EQ(state.analyze(view), ReviewAnalysis::Start::Cached);
  EXPECT_FALSE(state.running());
  EXPECT_EQ(to_json_value(state.shown()), to_json_value(first));
  // Seek's rule finds it too, and nothing for a frame that is not seat 0's turn.
  state.clear();
  EXPECT_TRUE(state.show_cached(view));
  EXPECT_FALSE(state.show_cached(replay.view_at(0)));
  EXPECT_FALSE(state.has_shown());
  EXPECT_EQ(state.analyze(replay.view_at(0)), ReviewAnalysis::Start::Refused);
}

TEST_F(ReviewAnalysisCache, TheHundredAndFirstEntryEvictsTheFirstInserted) {
  const History::ReplayResult replay = replayed(aces_fold_hand());
  const PlayerView view = point_on(replay, Phase::Preflop).view;
  ASSERT_EQ(state.analyze(view), ReviewAnalysis::Start::Started);
  finish();
  const Analysis analysis = state.shown();
  for (int i = 0; i < 99; ++i) state.store("other-" + std::to_string(i), analysis);
  EXPECT_EQ(state.cache_size(), 100u);
  ASSERT_NE(state.cached(Advisor::cache_key(view)), nullptr);
  // Storing under a key already held replaces it and evicts nothing.
  state.store("other-5", analysis);
  EXPECT_EQ(state.cache_size(), 100u);
  ASSERT_NE(state.cached(Advisor::cache_key(view)), nullptr);
  // The 101st key pushes out the first inserted: this decision is computed again.
  state.store("other-99", analysis);
  EXPECT_EQ(state.cache_size(), 100u);
  EXPECT_EQ(state.cached(Advisor::cache_key(view)), nullptr);
  EXPECT_NE(state.cached("other-0"), nullptr);
  EXPECT_EQ(state.analyze(view), ReviewAnalysis::Start::Started);
}

TEST_F(ReviewAnalysisCache, NothingOfADroppedJobIsCachedAndErrorsAreCachedLikeResults) {
  const History::ReplayResult replay = replayed(aces_fold_hand());
  const PlayerView view = point_on(replay, Phase::Preflop).view;
  ASSERT_EQ(state.analyze(view), ReviewAnalysis::Start::Started);
  EXPECT_FALSE(state.process(ReviewAnalysis::FRAME_BUDGET_US));
  state.drop();
  EXPECT_FALSE(state.running());
  EXPECT_EQ(state.cache_size(), 0u);
  EXPECT_EQ(state.analyze(view), ReviewAnalysis::Start::Started);
  state.clear();

  // A view whose own cards repeat: the advisor refuses it, and the refusal is kept.
  PlayerView broken = view;
  broken.seats[0].hole[1] = broken.seats[0].hole[0];
  ASSERT_EQ(state.analyze(broken), ReviewAnalysis::Start::Started);
  finish();
  ASSERT_FALSE(state.shown().error.empty());
  state.clear();
  EXPECT_EQ(state.analyze(broken), ReviewAnalysis::Start::Cached);
  EXPECT_FALSE(state.shown().error.empty());
}

// The fine river analysis and its single pending slot. A run cut short by its budget can be
// continued (the same solver) while it holds the slot; once another position's fine run took
// the slot, the first position's fine button must start a fresh run: its partial result is not
// a final one to be shown from the cache.
TEST_F(ReviewAnalysisFine, ARunCutShortIsContinuedWhileItHoldsTheSlotAndStartedAfreshOnceAnotherTookIt) {
  const History::ReplayResult first = replayed(river_hand({card("Kh"), card("Qd")}, {card("9c"), card("9d")},
                                                          {card("Ks"), card("7h"), card("4c"), card("2s"), card("Jd")},
                                                          40, "call"));
  const History::ReplayResult second = replayed(river_hand({card("8h"), card("8d")}, {card("Ac"), card("3d")},
                                                           {card("Qs"), card("Th"), card("5c"), card("2h"), card("3s")},
                                                           60, "fold"));
  const PlayerView a = point_on(first, Phase::River).view;
  const PlayerView b = point_on(second, Phase::River).view;
  const std::string a_key = Advisor::cache_key(a);
  const std::string b_key = Advisor::cache_key(b);
  ASSERT_NE(a_key, b_key);

  // A's fine run runs out of time: pending, shown as budget-limited, not cached as final.
  ASSERT_EQ(state.refine(a), ReviewAnalysis::Start::Started);
  EXPECT_TRUE(state.running_fine());
  EXPECT_EQ(state.job_key(), ReviewAnalysis::fine_key(a_key));
  EXPECT_EQ(state.job_key(), a_key + ":fine");
  run_out_of_time();
  EXPECT_TRUE(state.pending_for(a_key));
  EXPECT_TRUE(state.shown().strategy.budget_limited);
  EXPECT_EQ(state.shown().strategy.precision, ReviewAnalysis::FINE_PRECISION);
  EXPECT_EQ(state.cached(ReviewAnalysis::fine_key(a_key)), nullptr);

  // Continuing resumes the very same job where its solver stopped.
  const Advisor* held = state.pending();
  const int iterations = held->solver()->iterations();
  ASSERT_EQ(state.refine(a), ReviewAnalysis::Start::Resumed);
  EXPECT_EQ(state.job(), held);
  EXPECT_FALSE(state.job()->timed_out());
  EXPECT_EQ(state.job()->solver()->iterations(), iterations);
  EXPECT_FALSE(state.has_shown());
  run_out_of_time();
  EXPECT_TRUE(state.pending_for(a_key));

  // B's fine run ends short too and takes the slot.
  ASSERT_EQ(state.refine(b), ReviewAnalysis::Start::Started);
  run_out_of_time();
  EXPECT_TRUE(state.pending_for(b_key));
  EXPECT_FALSE(state.pending_for(a_key));

  // Back at A there is nothing to continue: a fresh fine run, not the old partial result.
  ASSERT_EQ(state.refine(a), ReviewAnalysis::Start::Started);
  EXPECT_EQ(state.job()->samples(), 0);
  EXPECT_EQ(state.job()->solver(), nullptr);
  EXPECT_TRUE(state.pending_for(b_key));
  // Run to the end this time: the final result is cached, and a fine job that finished in time
  // leaves no pending job behind.
  finish();
  EXPECT_FALSE(state.shown().strategy.budget_limited);
  EXPECT_FALSE(state.pending());
  ASSERT_NE(state.cached(ReviewAnalysis::fine_key(a_key)), nullptr);
  EXPECT_EQ(state.cached(a_key), nullptr);  // the standard analysis is another entry
  state.clear();
  EXPECT_EQ(state.refine(a), ReviewAnalysis::Start::Cached);
  EXPECT_EQ(state.shown().strategy.precision, ReviewAnalysis::FINE_PRECISION);
}

TEST(ReviewAnalysisVerdicts, TheActionTakenIsJudgedRememberedInTheStoreAndFlaggedOnItsItemOnce) {
  const fs::path dir = fs::temp_directory_path() / ("qm_review_verdicts_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const json record = aces_fold_hand();
  const History::ReplayResult replay = replayed(record);
  const std::vector<Practice::DecisionPoint> points = Practice::points(replay);
  ASSERT_EQ(points.size(), 2u);
  const Practice::DecisionPoint& fold = points[1];

  // The action after each decision frame of seat 0.
  const auto limp = ReviewAnalysis::taken_action(replay, static_cast<std::size_t>(points[0].frame));
  ASSERT_TRUE(limp.has_value());
  EXPECT_EQ(limp->action, "call");
  const auto folded = ReviewAnalysis::taken_action(replay, static_cast<std::size_t>(fold.frame));
  ASSERT_TRUE(folded.has_value());
  EXPECT_EQ(folded->action, "fold");
  // After another seat's decision frame nothing of seat 0 follows.
  EXPECT_FALSE(ReviewAnalysis::taken_action(replay, static_cast<std::size_t>(fold.frame - 2)).has_value());

  ReviewAnalysis state;
  ASSERT_EQ(state.analyze(fold.view), ReviewAnalysis::Start::Started);
  while (state.running()) state.process(ReviewAnalysis::FRAME_BUDGET_US);
  ASSERT_NE(state.shown().action, "fold");

  TrainingStore store(dir / "training" / "profile.json");
  std::vector<std::string> items = {"翻牌前 · 翻前入池", "翻牌前 · 面对下注"};
  const std::string id = History::hand_id(record);
  for (int pass = 0; pass < 2; ++pass) {
    const auto verdicts = ReviewAnalysis::record_verdicts(points, replay, static_cast<std::size_t>(fold.frame),
                                                          state.shown(), true, &store, id, items);
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].point, fold.point);
    EXPECT_EQ(verdicts[0].label, "不同选择");
  }
  EXPECT_EQ(items[1], "翻牌前 · 面对下注 · 不同选择");
  EXPECT_EQ(items[0], "翻牌前 · 翻前入池");
  // On disk, under hand id and point.
  const TrainingStore reread(dir / "training" / "profile.json");
  const auto& entry = reread.data["decisions"][id + ":" + std::to_string(fold.point)];
  EXPECT_EQ(entry["verdict"], "不同选择");
  EXPECT_EQ(entry["topic"], fold.topic);
  EXPECT_EQ(entry["scored"], false);

  // Other frames and error analyses record nothing.
  EXPECT_TRUE(ReviewAnalysis::record_verdicts(points, replay, 0, state.shown(), true, &store, id, items).empty());
  Analysis failed;
  failed.error = "范围冲突过多";
  EXPECT_TRUE(
      ReviewAnalysis::record_verdicts(points, replay, static_cast<std::size_t>(fold.frame), failed, true, &store, id, items)
          .empty());
  fs::remove_all(dir);
}

TEST(ReviewAnalysisVerdicts, OnlyCloseAndDifferentChoicesAreFlaggedAndNeverTwice) {
  struct Case {
    const char* item;
    const char* verdict;
    const char* expected;
  };
  const Case cases[] = {
      {"河牌 · 河牌判断", "边缘决策", "河牌 · 河牌判断 · 边缘决策"},
      {"翻牌 · 面对下注", "不同选择", "翻牌 · 面对下注 · 不同选择"},
      {"翻牌 · 面对下注 · 不同选择", "不同选择", "翻牌 · 面对下注 · 不同选择"},
      {"翻牌 · 面对下注 · 不同选择", "边缘决策", "翻牌 · 面对下注 · 不同选择 · 边缘决策"},
      {"转牌 · 加注尺度", "与建议一致", "转牌 · 加注尺度"},
      {"河牌 · 全押", "参考混合打法", "河牌 · 全押"},
  };
  for (const Case& c : cases) {
    std::string item = c.item;
    ReviewAnalysis::append_verdict(item, c.verdict);
    EXPECT_EQ(item, c.expected) << c.item << " + " << c.verdict;
  }
}

}  // namespace
}  // namespace qm
