// Tables driven by real actions into the situations the table drawing must handle: before the
// flop facing a raise, the river with bets out, and a showdown with side pots. Shared by the
// table view tests and the table view benchmark.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "poker/table.h"

namespace qm::scenarios {

enum class Stage { Preflop, RiverBets, ShowdownSidePot };

inline const char* stage_name(Stage stage) {
  switch (stage) {
    case Stage::Preflop: return "preflop";
    case Stage::RiverBets: return "river";
    default: return "showdown";
  }
}

// Plays until stop() holds or the hand is complete; policy answers for the seat to act.
inline bool drive(Table& table, const std::function<Decision(const Table&, int)>& policy,
                  const std::function<bool(const Table&)>& stop) {
  for (int step = 0; step < 400 && table.phase != Phase::Complete; ++step) {
    if (stop(table)) return true;
    const int seat = table.actor;
    if (seat < 0) return false;
    Decision d = policy(table, seat);
    if (!table.act(seat, d).empty()) {
      const LegalActions legal = table.legal_actions(seat);
      if (!table.act(seat, legal.check ? "check" : "call").empty()) return false;
    }
  }
  return stop(table);
}

inline Decision passive(const Table& table, int seat) {
  return {table.legal_actions(seat).check ? "check" : "call", 0};
}

inline Table make_table(int seats, Stage stage, std::int64_t seed = 7) {
  std::vector<int> stacks(seats, 1000);
  if (stage == Stage::ShowdownSidePot) {
    if (seats >= 3) {
      stacks[1] = 150;
      stacks[2] = 400;
    } else {
      stacks[1] = 400;
    }
  }
  Table table(stacks, 5, 10, seed);
  for (int i = 1; i < seats; ++i) table.seats[i].style = "标准 · 均衡";
  switch (stage) {
    case Stage::Preflop: {
      table.start_hand(seats - 1);
      bool raised = false;
      drive(
          table,
          [&](const Table& t, int seat) -> Decision {
            if (!raised) {
              raised = true;
              return {"raise", 30};
            }
            if (seat % 3 == 1) return {"fold", 0};
            return passive(t, seat);
          },
          [](const Table& t) { return t.actor == 0; });
      break;
    }
    case Stage::RiverBets: {
      table.start_hand(0);
      drive(
          table,
          [&](const Table& t, int seat) -> Decision {
            if (t.phase == Phase::Preflop && seats >= 6 && (seat == 3 || seat == 5)) return {"fold", 0};
            if (t.phase == Phase::River && t.current_bet == 0) return {"raise", 60};
            if (t.phase == Phase::River && seat == 2 && t.current_bet == 60) return {"raise", 180};
            return passive(t, seat);
          },
          [](const Table& t) { return t.phase == Phase::River && t.actor == 0; });
      break;
    }
    case Stage::ShowdownSidePot: {
      table.start_hand(0);
      drive(
          table,
          [&](const Table& t, int seat) -> Decision {
            if (t.phase == Phase::Preflop) {
              if (seats == 2) return {"all_in", 0};
              if (seat == 1 || seat == 2) return {"all_in", 0};
              if (seat == 0 || seat == seats - 1) return passive(t, seat);
              return {"fold", 0};
            }
            return passive(t, seat);
          },
          [](const Table&) { return false; });
      break;
    }
  }
  return table;
}

}  // namespace qm::scenarios
