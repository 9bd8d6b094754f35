#include "app/hand_loop.h"

#include <algorithm>
#include <cstdio>

#include "poker/money.h"
#include "poker/outcome.h"

namespace qm::HandLoop {

namespace {

std::string seat_name(const PlayerView& view, int seat) {
  if (seat >= 0 && seat < static_cast<int>(view.seats.size())) return view.seats[seat].name;
  return "座位 " + std::to_string(seat);
}

bool complete(const PlayerView& view) { return view.phase == Phase::Complete && view.result.valid; }

// The street an event's board belongs to; the board size tells it even if the event's phase
// field was written before the phase moved on.
std::string_view street_text(const TableEvent& event) {
  switch (event.board.size()) {
    case 3: return phase_text(Phase::Flop);
    case 4: return phase_text(Phase::Turn);
    case 5: return phase_text(Phase::River);
    default: return phase_text(event.phase);
  }
}

std::string event_entry(const PlayerView& view, const TableEvent& event, bool use_bb) {
  const auto money = [&](int chips) { return UI::money(chips, view.big_blind, use_bb); };
  switch (event.kind) {
    case EventKind::Start:
      return "第 " + std::to_string(event.hand) + " 手 · " + seat_name(view, event.button) + " 为庄家";
    case EventKind::Blind:
      return seat_name(view, event.seat) + " 下盲注 " + money(event.amount);
    case EventKind::Action: {
      std::string text = seat_name(view, event.seat) + " " + action_text(event.action);
      if (event.action == "raise") text += "到 " + money(event.to);
      if (event.action == "call") text += " " + money(event.paid);
      if (event.all_in) text += "（全押）";
      return text;
    }
    case EventKind::Street:
      return std::string(street_text(event)) + "  " + cards_text(event.board);
    case EventKind::Refund:
      return seat_name(view, event.seat) + " 收回未被跟注的 " + money(event.amount);
    case EventKind::Finish:
      return event.showdown ? "摊牌结算" : "弃牌结束 · 分配底池";
  }
  return "";
}

}  // namespace

int computer_delay_ms(int speed, bool user_folded, bool fast_fold) {
  if (user_folded && fast_fold) return FAST_FOLD_DELAY_MS;
  static constexpr int DELAYS[] = {1000, 650, 250};
  return DELAYS[std::clamp(speed, 0, 2)];
}

std::string action_stamp(const Table* table, const std::string& session_id) {
  if (!table) return "";
  return session_id + ":" + std::to_string(table->hand_number) + ":" + std::to_string(table->events.size()) + ":" +
         std::to_string(table->actor);
}

std::string session_id_text(std::int64_t epoch_seconds, std::int64_t micros_since_start) {
  return std::to_string(epoch_seconds) + "-" + std::to_string(micros_since_start);
}

std::string hand_file_name(const std::string& session_id, int hand_number) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", hand_number);
  return session_id + "-" + number + ".json";
}

std::string header_text(int player_count, int hand_number) {
  return std::to_string(player_count) + " 人桌 · 第 " + std::to_string(hand_number) + " 手";
}

std::string header_tooltip(const std::string& hand_id) { return "ID " + hand_id; }

std::string turn_line(const PlayerView& view, const TurnLineState& state) {
  std::string line;
  if (complete(view)) {
    line = "你 · " + Outcome::net_text(view, 0, state.use_bb) + " · " +
           (view.result.showdown ? "摊牌结束" : "本手结束");
    if (state.save_status.find("失败") != std::string::npos) line += "\n" + state.save_status;
  } else if (state.blocked) {
    line = "牌局已暂停";
  } else if (!view.seats.empty() && view.seats[0].in_hand && view.seats[0].folded) {
    line = "你已弃牌 · 正在观看其余玩家";
    if (state.fast_fold) line += "（快进）";
  } else if (view.actor == 0) {
    line = "轮到你行动";
  } else {
    line = seat_name(view, view.actor) + " 准备行动…";
  }
  if (state.model_thinking && !complete(view) && view.actor > 0) {
    line = seat_name(view, view.actor) + " · 在线思考中…";
  }
  // An earlier hand that is still unsaved keeps its failure on show until it is written.
  if (!complete(view) && state.save_status.find("失败") != std::string::npos) line += "\n" + state.save_status;
  if (state.session_save_failed) line += " · 当前进度保存失败，请检查存储空间";
  if (!state.preferences_status.empty()) line += " · " + state.preferences_status;
  return line;
}

std::string explanation_text(const PlayerView& view, bool live_teaching, bool use_bb) {
  if (!live_teaching) return "对局教学已关闭 · 下方保留公开行动记录。";
  if (complete(view)) {
    if (view.result.showdown) {
      return "每人选出最佳五张，逐个结算主池和边池。同牌力平分，多出的零头按庄家左侧顺序分配。\n"
             "可向下查看各玩家牌型与分池结果。";
    }
    return "只剩一位玩家未弃牌，无需摊牌即可赢得底池。无人跟注的多余投入已退回。";
  }
  if (!view.legal.empty()) {
    const std::string first = view.legal.check
                                  ? std::string("可以免费过牌。")
                                  : "需要跟注 " + UI::money(view.legal.call_amount, view.big_blind, use_bb) + "。";
    return first +
           "\nBB 是大盲：本桌 1 BB = 10 筹码。快捷档位只选金额，不会自动下注。\n"
           "底池比例：先计入跟注，再按比例加注；不足最小加注会自动调整。";
  }
  return "电脑按座位顺序独立行动，不共享底牌。金色边框标出当前行动者。\n"
         "翻牌前由大盲后第一个玩家行动；翻牌后从庄家左侧开始。\n"
         "可切换速度，或暂停后查看记录。";
}

std::string log_text(const PlayerView& view, const std::string& hand_id, bool use_bb) {
  std::vector<std::string> entries;
  entries.push_back("牌局 ID  " + hand_id);
  for (const TableEvent& event : view.events) entries.push_back(event_entry(view, event, use_bb));
  if (complete(view) && view.result.showdown) {
    for (const auto& [seat, evaluation] : view.result.ranks) {
      const std::string category =
          evaluation.category >= 0 && evaluation.category < static_cast<int>(NAMES.size())
              ? std::string(NAMES[evaluation.category])
              : evaluation.name;
      entries.push_back(seat_name(view, seat) + "：" + category + "\n最佳五张 " + cards_text(evaluation.cards));
    }
    const auto& pots = view.result.pots;
    for (std::size_t i = 0; i < pots.size(); ++i) {
      const std::string label = i == 0 ? std::string("主池") : "边池 " + std::to_string(i);
      std::string shares;
      for (int winner : pots[i].winners) {
        const auto share = pots[i].shares.find(winner);
        const int chips = share == pots[i].shares.end() ? 0 : share->second;
        if (!shares.empty()) shares += "，";
        shares += seat_name(view, winner) + " +" + UI::money(chips, view.big_blind, use_bb);
      }
      entries.push_back(label + " " + UI::money(pots[i].amount, view.big_blind, use_bb) + "：" + shares);
    }
  }
  std::string text;
  for (const std::string& entry : entries) {
    if (!text.empty()) text += "\n\n";
    text += entry;
  }
  return text;
}

std::string resolve_check_call(std::string_view action, const LegalActions& legal) {
  if (action == "check_call") return legal.check ? "check" : "call";
  return std::string(action);
}

std::string rebuy_message(int starting_bb, int player_count) {
  return "所有座位将恢复为 " + std::to_string(starting_bb) + " BB，重新开始 " + std::to_string(player_count) +
         " 人练习桌。已完成的历史牌局会保留。";
}

bool BackGate::accept(std::int64_t now_ms) {
  if (now_ms - last_ms_ < BACK_REPEAT_MS) return false;
  last_ms_ = now_ms;
  return true;
}

}  // namespace qm::HandLoop
