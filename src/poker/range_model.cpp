#include "poker/range_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace qm {

namespace {

using ordered_json = nlohmann::ordered_json;

constexpr double k_weight_floor = 1e-18;

// 169 starting-hand classes on a 13 x 13 grid: pairs on the diagonal, suited above, offsuit below.
int class_index(const Combo& combo) {
  const int a = rank_index(combo.first);
  const int b = rank_index(combo.second);
  const int high = std::max(a, b);
  const int low = std::min(a, b);
  if (high == low) return high * 13 + high;
  return suit_index(combo.first) == suit_index(combo.second) ? high * 13 + low : low * 13 + high;
}

struct ClassNames {
  std::array<std::string, 169> name;   // by class index
  std::array<int, 169> sorted{};       // class indices in ascending order of name
};

const ClassNames& class_names() {
  static const ClassNames names = [] {
    ClassNames out;
    for (int high = 0; high < 13; ++high) {
      for (int low = 0; low < 13; ++low) {
        // Same suit above the diagonal, different suits below it, a pair on it.
        const Combo combo = high >= low ? Combo{make_card(high, 0), make_card(low, high == low ? 1 : 0)}
                                        : Combo{make_card(low, 0), make_card(high, 1)};
        out.name[static_cast<std::size_t>(class_index(combo))] = Ranges::hand_class(combo.first, combo.second);
      }
    }
    for (int c = 0; c < 169; ++c) out.sorted[static_cast<std::size_t>(c)] = c;
    std::sort(out.sorted.begin(), out.sorted.end(),
              [&](int a, int b) { return out.name[static_cast<std::size_t>(a)] < out.name[static_cast<std::size_t>(b)]; });
    return out;
  }();
  return names;
}

}  // namespace

ordered_json to_json_value(const RangeSummary& summary) {
  ordered_json top = ordered_json::array();
  for (const ClassMass& entry : summary.top) top.push_back({{"hand", entry.hand}, {"mass", entry.mass}});
  ordered_json classes = ordered_json::object();
  for (const auto& [name, mass] : summary.classes) classes[name] = mass;
  ordered_json counts = ordered_json::object();
  for (const auto& [name, count] : summary.class_counts) counts[name] = count;
  ordered_json out = ordered_json::object();
  out["seat"] = summary.seat;
  out["position"] = summary.position;
  out["actions"] = summary.actions;
  out["effective_combos"] = summary.effective_combos;
  out["available_combos"] = summary.available_combos;
  out["top"] = std::move(top);
  out["classes"] = std::move(classes);
  out["class_counts"] = std::move(counts);
  return out;
}

RangeModel::RangeModel(const PublicState& state, std::vector<int> ids, std::span<const Card> blockers)
    : ids_(std::move(ids)) {
  std::uint64_t blocked = 0;
  for (Card card : blockers) {
    if (card >= 0 && card < DECK_SIZE) blocked |= 1ULL << card;
  }
  combos_.reserve(1326);
  for (Card a = 0; a < DECK_SIZE; ++a) {
    if (blocked >> a & 1) continue;
    for (Card b = a + 1; b < DECK_SIZE; ++b) {
      if (!(blocked >> b & 1)) combos_.push_back({a, b});
    }
  }

  std::vector<int> dealt_in;
  for (const PublicSeat& s : state.seats) {
    if (s.in_hand) dealt_in.push_back(s.id);
  }
  std::sort(dealt_in.begin(), dealt_in.end());
  const double big_blind = std::max(1, state.big_blind);

  const std::size_t count = ids_.size();
  observations_.resize(count);
  observation_boards_.resize(count);
  positions_.resize(count);
  position_codes_.resize(count);
  depths_.resize(count);
  weights_.assign(count, std::vector<double>(combos_.size(), 1.0));
  cdfs_.resize(count);
  guides_.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const int id = ids_[k];
    for (const PublicAction& action : state.actions) {
      if (action.seat != id) continue;
      observations_[k].push_back(action);
      auto at = std::find(distinct_boards_.begin(), distinct_boards_.end(), action.board);
      if (at == distinct_boards_.end()) at = distinct_boards_.insert(distinct_boards_.end(), action.board);
      observation_boards_[k].push_back(static_cast<int>(at - distinct_boards_.begin()));
    }
    position_codes_[k] = Ranges::seat_position_among(dealt_in, state.button, id);
    positions_[k] = std::string(position_name(position_codes_[k]));

    // Effective depth: what this seat can win or lose against the deepest other seat dealt in.
    const PublicSeat* own = state.seat(id);
    const int own_total = own ? own->stack + own->total_bet : 0;
    int largest_other = 0;
    for (const PublicSeat& s : state.seats) {
      if (s.in_hand && s.id != id) largest_other = std::max(largest_other, s.stack + s.total_bet);
    }
    depths_[k] = std::min(largest_other, own_total) / big_blind;
  }
}

const std::vector<double>& RangeModel::weights(int id) const {
  static const std::vector<double> none;
  const int index = index_of(id);
  return index < 0 ? none : weights_[static_cast<std::size_t>(index)];
}

int RangeModel::index_of(int id) const {
  const auto at = std::find(ids_.begin(), ids_.end(), id);
  return at == ids_.end() ? -1 : static_cast<int>(at - ids_.begin());
}

void RangeModel::prepare_step(int batch) {
  if (ready_) return;
  const int total = static_cast<int>(combos_.size());
  const int end = std::min(total, cursor_ + std::max(1, batch));
  std::vector<Features> features(distinct_boards_.size());
  for (int i = cursor_; i < end; ++i) {
    const Combo& combo = combos_[static_cast<std::size_t>(i)];
    const std::array<Card, 2> hole = {combo.first, combo.second};
    // Every seat's actions on one street see the same cards, so the features are shared.
    for (std::size_t b = 0; b < distinct_boards_.size(); ++b) features[b] = Ranges::features(hole, distinct_boards_[b]);
    for (std::size_t k = 0; k < ids_.size(); ++k) {
      double weight = 1.0;
      for (std::size_t o = 0; o < observations_[k].size(); ++o) {
        weight *= Ranges::likelihood(features[static_cast<std::size_t>(observation_boards_[k][o])],
                                     observations_[k][o], position_codes_[k], depths_[k]);
      }
      weights_[k][static_cast<std::size_t>(i)] = std::max(k_weight_floor, weight);
    }
  }
  cursor_ = end;
  if (cursor_ >= total) finish();
}

void RangeModel::finish() {
  const std::size_t n = combos_.size();
  std::vector<int> class_of(n);
  std::array<int, 169> class_count{};
  std::vector<int> class_order;  // classes in order of their first combination
  for (std::size_t i = 0; i < n; ++i) {
    class_of[i] = class_index(combos_[i]);
    if (class_count[static_cast<std::size_t>(class_of[i])]++ == 0) class_order.push_back(class_of[i]);
  }
  const ClassNames& names = class_names();
  summaries_.clear();
  for (std::size_t k = 0; k < ids_.size(); ++k) {
    std::vector<double>& w = weights_[k];
    std::vector<double>& cdf = cdfs_[k];
    double total = 0.0;
    for (double value : w) total += value;
    std::array<double, 169> class_mass{};
    double square_sum = 0.0;
    double running = 0.0;
    cdf.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      w[i] /= total;
      running += w[i];
      // Where a probability is below the rounding step of the running sum the addition stalls;
      // nudging by one ulp keeps a draw interval for every combination.
      cdf[i] = (i > 0 && running <= cdf[i - 1]) ? std::nextafter(cdf[i - 1], 2.0) : running;
      square_sum += w[i] * w[i];
      class_mass[static_cast<std::size_t>(class_of[i])] += w[i];
    }
    if (n > 0) {
      cdf[n - 1] = 1.0;
      for (std::size_t i = n - 1; i-- > 0;) {
        if (cdf[i] >= cdf[i + 1]) cdf[i] = std::nextafter(cdf[i + 1], 0.0);
      }
      // guide[g] = the first entry strictly above g / cells (the last entry when none is).
      std::vector<int>& guide = guides_[k];
      const std::size_t cells = 2 * n;
      const double width = 1.0 / static_cast<double>(cells);
      guide.assign(cells + 1, 0);
      std::size_t at = 0;
      for (std::size_t g = 0; g <= cells; ++g) {
        const double threshold = static_cast<double>(g) * width;
        while (at + 1 < n && cdf[at] <= threshold) ++at;
        guide[g] = static_cast<int>(at);
      }
    }

    RangeSummary summary;
    summary.seat = ids_[k];
    summary.position = positions_[k];
    summary.actions = static_cast<int>(observations_[k].size());
    summary.effective_combos = square_sum > 0.0 ? 1.0 / square_sum : 0.0;
    summary.available_combos = static_cast<int>(n);
    std::vector<int> ranked = class_order;
    std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) {
      return class_mass[static_cast<std::size_t>(a)] > class_mass[static_cast<std::size_t>(b)];
    });
    for (std::size_t r = 0; r < ranked.size() && r < 6; ++r) {
      const auto c = static_cast<std::size_t>(ranked[r]);
      summary.top.push_back({names.name[c], class_mass[c]});
    }
    for (int c : names.sorted) {
      const auto u = static_cast<std::size_t>(c);
      if (class_count[u] == 0) continue;
      summary.classes.emplace_hint(summary.classes.end(), names.name[u], class_mass[u]);
      summary.class_counts.emplace_hint(summary.class_counts.end(), names.name[u], class_count[u]);
    }
    summaries_.push_back(std::move(summary));
  }
  ready_ = true;
}

Combo RangeModel::at_quantile_index(std::size_t index, double p) const {
  if (index >= cdfs_.size()) return {};
  const std::vector<double>& cdf = cdfs_[index];
  if (cdf.empty()) return {};
  // The guide table narrows the search to the entries whose intervals meet p's cell; the binary
  // search over them gives the same entry as one over the whole CDF. Should rounding put p at
  // the edge of its cell, the bounds are checked and the whole CDF searched instead.
  const std::vector<int>& guide = guides_[index];
  const std::size_t cells = guide.size() - 1;
  const std::size_t cell = std::min(cells - 1, static_cast<std::size_t>(std::max(0.0, p) * static_cast<double>(cells)));
  std::size_t lo = static_cast<std::size_t>(guide[cell]);
  std::size_t hi = static_cast<std::size_t>(guide[cell + 1]);
  if ((lo > 0 && cdf[lo - 1] > p) || (hi + 1 < cdf.size() && !(p < cdf[hi]))) {
    lo = 0;
    hi = cdf.size() - 1;
  }
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (p < cdf[mid]) hi = mid;
    else lo = mid + 1;
  }
  return combos_[lo];
}

Combo RangeModel::at_quantile(int id, double p) const {
  const int index = index_of(id);
  return index < 0 ? Combo{} : at_quantile_index(static_cast<std::size_t>(index), p);
}

bool RangeModel::draw_joint(Rng& rng, std::span<Combo> out) const {
  std::uint64_t taken = 0;
  const std::size_t count = std::min(out.size(), ids_.size());
  for (std::size_t k = 0; k < count; ++k) {
    const Combo combo = at_quantile_index(k, rng.uniform());
    if (!combo.valid()) return false;
    const std::uint64_t cards = (1ULL << combo.first) | (1ULL << combo.second);
    if (taken & cards) return false;
    taken |= cards;
    out[k] = combo;
  }
  return true;
}

std::vector<Combo> RangeModel::draw_joint(Rng& rng) const {
  std::vector<Combo> out(ids_.size());
  if (!draw_joint(rng, out)) out.clear();
  return out;
}

}  // namespace qm
