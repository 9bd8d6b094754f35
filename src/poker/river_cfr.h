// River solver: counterfactual regret minimisation over a small abstraction of a heads-up river.
// Both players' ranges come from the range model (seat 0's too, from its own public actions),
// hands are grouped into equal-count strength buckets, a betting tree with a few fixed sizes is
// built from the real stacks and bets, and vanilla CFR over bucket pairs gives mixed
// frequencies for seat 0's root actions with a model value for each. Outside its narrow scope
// (not the river, more than two players, side pots or unequal contributions) it refuses with a
// reason the user sees. All work is a Job sliced into step() calls; nothing throws.
//
// The game core (CfrGame / CfrSolver) is generic: any two-player zero-sum game whose chance
// move deals one bucket to each player and whose terminal values are m × outcome + c fits, so
// it is also checked on Kuhn poker.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/job.h"
#include "poker/public_state.h"
#include "poker/range_model.h"

namespace qm {

// A decision node: `player` (0 or 1) picks one of `actions`; child >= 0 is a node, -k terminal k-1.
struct CfrNode {
  int player = 0;
  std::vector<std::string> actions;
  std::vector<int> children;
  std::array<int, 2> bets{};  // both street bets at the node
};

// Seat 0's value at a terminal for a bucket pair with mean showdown outcome o: m × o + c.
struct CfrTerminal {
  double m = 0.0;
  double c = 0.0;
};

struct CfrGame {
  int buckets = 0;
  std::vector<CfrNode> nodes;  // nodes[0] is the root
  std::vector<CfrTerminal> terminals;
  std::vector<double> joint;     // buckets × buckets, row = seat 0's bucket; sums to 1
  std::vector<double> outcomes;  // same layout: mean sign of seat 0's score minus the opponent's
};

// Vanilla CFR with simultaneous updates: strategies come from regret matching once per pass
// over all bucket pairs and stay fixed during the pass. The average strategy converges to an
// equilibrium; the current one need not.
class CfrSolver {
 public:
  static constexpr int MAX_BUCKETS = 16;
  static constexpr int MAX_ACTIONS = 8;

  CfrSolver() = default;
  // The caller's duty: game.buckets in 1 .. MAX_BUCKETS, at most MAX_ACTIONS actions per node,
  // every child index valid and the tree acyclic.
  explicit CfrSolver(CfrGame game);

  // Walks up to `pairs` bucket pairs from the cursor; stops once `target` iterations are done.
  void run(int pairs, int target);

  const CfrGame& game() const { return game_; }
  int iterations() const { return iterations_; }
  int cursor() const { return cursor_; }

  // The normalised average strategy of information set (node, bucket).
  std::vector<double> average_strategy(int node, int bucket) const;
  // Every information set's average strategy, index node × buckets + bucket.
  std::vector<std::vector<double>> profile() const;
  // Sum of both players' best-response values against the average profile, halved; never below 0.
  double exploitability() const;
  // Seat 0's expected value of `child` (a node index, or -k for terminal k-1) holding `bucket`
  // when both follow the average profile, weighted by the joint row of that bucket (not normalised).
  double expected_value(int child, int bucket) const;
  // Seat 0's expected value of the whole game under the average profile.
  double game_value() const;

 private:
  int actions_of(int node) const { return static_cast<int>(game_.nodes[static_cast<std::size_t>(node)].actions.size()); }
  std::size_t slot(int node, int bucket) const {
    return offsets_[static_cast<std::size_t>(node)] + static_cast<std::size_t>(bucket * actions_of(node));
  }
  void regret_match();
  void walk(int child, int a, int lo, int n, double reach0, const double* reach1, const double* chance, double* out);
  std::vector<double> normalised_averages() const;
  double best_response(const std::vector<double>& avg, int child, int player, int bucket, const double* belief) const;
  double expectation(const std::vector<double>& avg, int child, int bucket, const double* weight) const;

  CfrGame game_;
  std::vector<std::size_t> offsets_;
  std::vector<double> regrets_;
  std::vector<double> averages_;
  std::vector<double> strategies_;
  int iterations_ = 0;
  int cursor_ = 0;
};

struct RootAction {
  std::string action;  // "fold", "call", "check" or "raise"
  int amount = 0;      // raise-to total, else 0
};

struct StrategyFrequency {
  std::string action;
  int amount = 0;
  double frequency = 0.0;
  double ev = 0.0;
};

// The river solver's result, or the advisor's substitute for it. Its JSON form has only the
// keys of its shape: {} (Empty); supported + reason (Refused); supported + preparing +
// precision + reason (Preparing); every field (Solved). budget_limited adds that key and
// forces converged to false.
struct RiverStrategy {
  enum class Shape { Empty, Refused, Preparing, Solved };
  Shape shape = Shape::Empty;
  bool supported = false;
  std::string reason;
  bool preparing = false;
  int precision = 0;
  std::string scope;
  std::vector<StrategyFrequency> frequencies;
  int iterations = 0;
  double exploitability = 0.0;
  bool converged = false;
  double tolerance = 0.0;
  int bucket = 0;
  int range_samples = 0;
  int nodes = 0;
  int buckets = 0;
  int aggression_limit = 0;
  std::string version;
  bool facing_bet = false;
  bool budget_limited = false;

  bool empty() const { return shape == Shape::Empty; }
};

nlohmann::ordered_json to_json_value(const RiverStrategy& strategy);

class River : public Job {
 public:
  static constexpr std::string_view VERSION = "river-3-multisize";
  static constexpr int BUCKETS = 8;
  static constexpr int RANGE_SAMPLES = 64;

  // Decides support and fills the spot's facts; the heavy work happens in step().
  explicit River(const PublicState& state, int iteration_count = 1200, int detail = 0);

  // One slice: one preparation step (12 range combinations, 24 scores, or the final build),
  // or 8 × batch bucket-pair walks once ready.
  void step(int batch);
  void step() override { step(1); }
  // Unsupported, or the iteration target reached.
  bool done() const override { return !supported_ || (ready_ && iterations() >= target_); }

  bool supported() const { return supported_; }
  const std::string& reason() const { return reason_; }
  bool ready() const { return ready_; }
  int iterations() const { return solver_.iterations(); }
  int target() const { return target_; }
  int chance_cursor() const { return solver_.cursor(); }
  int precision() const { return precision_; }
  int buckets() const { return buckets_; }
  int range_samples() const { return range_samples_; }
  int aggression_limit() const { return aggression_limit_; }

  // Empty while nothing is solved; Refused when unsupported; Solved otherwise. Computes the
  // exploitability each call, so callers ask once when the job is done.
  RiverStrategy result() const;
  double exploitability() const { return ready_ ? solver_.exploitability() : 0.0; }
  std::vector<std::vector<double>> profile() const { return solver_.profile(); }

  // The abstraction, for callers that explain it and for tests.
  const RangeModel* model() const { return model_ ? &*model_ : nullptr; }
  const std::vector<int>& cutoffs() const { return cutoffs_; }
  const CfrGame& game() const { return solver_.game(); }
  const std::vector<RootAction>& root_actions() const { return root_actions_; }
  int bucket_of(int score) const;

 private:
  struct Ranked {
    int combo = 0;
    int score = 0;
  };
  struct TreeSpot {
    int player = 0;
    std::array<int, 2> bets{};
    int increment = 0;
    int aggression = 0;
    bool checked = false;
  };
  void build_abstraction();
  int build_node(CfrGame& game, const TreeSpot& spot, bool root);
  int add_terminal(CfrGame& game, double m, double c);

  PublicState state_;
  std::vector<int> ids_;
  int opponent_ = -1;
  int precision_ = 0;
  int buckets_ = BUCKETS;
  int range_samples_ = RANGE_SAMPLES;
  int aggression_limit_ = 2;
  int target_ = 1200;
  bool supported_ = false;
  bool ready_ = false;
  std::string reason_;

  std::optional<RangeModel> model_;  // built once the spot is supported
  std::vector<Ranked> ranked_;
  std::size_t rank_cursor_ = 0;
  std::vector<int> cutoffs_;

  std::array<int, 2> initial_bets_{};
  std::array<int, 2> caps_{};
  int initial_increment_ = 0;
  int prior_raises_ = 0;
  bool checked_to_hero_ = false;
  bool root_may_raise_ = false;
  double half_pot_ = 0.0;
  std::vector<RootAction> root_actions_;

  CfrSolver solver_;
};

}  // namespace qm
