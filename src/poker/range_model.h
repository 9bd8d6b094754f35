// Range model: a probability over the two-card holdings of chosen seats, from the public actions
// of a hand. A Bayesian update from a uniform prior: each unblocked combination is weighted per
// seat by the product of the action likelihoods (hand features) of that seat's own actions, at
// its position and effective depth, then normalised. The work is a Job sliced by prepare_step
// (step() weights PREPARE_BATCH combinations) so a screen can weight a few combinations per
// frame; once ready the model is read only.
// Guarantees: combinations holding a blocker never appear (in combos, draws or summaries);
// every combination keeps a positive probability (products are floored at 1e-18) and each CDF
// strictly increases and ends at exactly 1.0; draw_joint never returns overlapping holdings;
// summaries are filled exactly once. Nothing throws; an id without a seat is modelled uniformly.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/cards.h"
#include "poker/features.h"
#include "poker/job.h"
#include "poker/public_state.h"
#include "poker/rng.h"

namespace qm {

// Two cards with first < second; {-1, -1} is no combination.
struct Combo {
  Card first = -1;
  Card second = -1;

  bool valid() const { return first >= 0; }
  bool overlaps(const Combo& other) const {
    return first == other.first || first == other.second || second == other.first || second == other.second;
  }
  bool operator==(const Combo&) const = default;
};

struct ClassMass {
  std::string hand;
  double mass = 0.0;
};

struct RangeSummary {
  int seat = -1;
  std::string position;
  int actions = 0;               // number of the seat's public actions
  double effective_combos = 0;   // 1 / sum of squared probabilities
  int available_combos = 0;
  std::vector<ClassMass> top;    // the six classes of largest mass, largest first
  std::map<std::string, double> classes;    // class -> summed probability
  std::map<std::string, int> class_counts;  // class -> available combinations
};

// Keys seat, position, actions, effective_combos, available_combos, top [{hand, mass}],
// classes, class_counts.
nlohmann::ordered_json to_json_value(const RangeSummary& summary);

class RangeModel : public Job {
 public:
  static constexpr std::string_view VERSION = "range-1";
  // Combinations weighted by one step().
  static constexpr int PREPARE_BATCH = 12;

  // Reads the seats, button, big blind and public actions of `state`; nothing is weighted yet.
  RangeModel(const PublicState& state, std::vector<int> ids, std::span<const Card> blockers);

  // Weights the next `batch` combinations for every id; finishes after the last. No-op once ready.
  void prepare_step(int batch = 16);
  bool ready() const { return ready_; }
  void step() override { prepare_step(PREPARE_BATCH); }
  bool done() const override { return ready_; }
  int cursor() const { return cursor_; }

  const std::vector<int>& ids() const { return ids_; }
  const std::vector<Combo>& combos() const { return combos_; }
  // Per id (by its place in ids): raw products while preparing, probabilities once ready.
  const std::vector<double>& weights_at(std::size_t index) const { return weights_[index]; }
  const std::vector<double>& cdf_at(std::size_t index) const { return cdfs_[index]; }
  const std::vector<PublicAction>& observations_at(std::size_t index) const { return observations_[index]; }
  const std::string& position_at(std::size_t index) const { return positions_[index]; }
  double depth_at(std::size_t index) const { return depths_[index]; }
  // The same by seat id; an id that is not modelled gives an empty list / -1.
  const std::vector<double>& weights(int id) const;
  int index_of(int id) const;

  // Filled once ready: one per id, in ids order.
  const std::vector<RangeSummary>& summaries() const { return summaries_; }

  // The first combination whose cumulative probability is strictly above p (ready models only);
  // an invalid combo for an id that is not modelled or a model without combinations.
  Combo at_quantile(int id, double p) const;
  Combo at_quantile_index(std::size_t index, double p) const;

  // One combination per id in ids order from one uniform draw each, or an empty list as soon as
  // a drawn combination shares a card with an earlier one (rejection, never repaired).
  std::vector<Combo> draw_joint(Rng& rng) const;
  // The allocation-free form for sampling loops: fills out[0 .. ids) and returns false on a clash.
  bool draw_joint(Rng& rng, std::span<Combo> out) const;

 private:
  void finish();

  std::vector<int> ids_;
  std::vector<Combo> combos_;
  std::vector<std::vector<PublicAction>> observations_;
  std::vector<std::vector<int>> observation_boards_;  // per observation: index into distinct_boards_
  std::vector<std::string> positions_;
  std::vector<Position> position_codes_;
  std::vector<double> depths_;
  std::vector<std::vector<double>> weights_;
  std::vector<std::vector<double>> cdfs_;
  std::vector<std::vector<int>> guides_;  // per id: where the quantile search starts, per cell of [0, 1)
  std::vector<RangeSummary> summaries_;
  // The boards the observations were taken at, each once: features are computed once per board.
  std::vector<std::vector<Card>> distinct_boards_;
  int cursor_ = 0;
  bool ready_ = false;
};

}  // namespace qm
