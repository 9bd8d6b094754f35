#include "ui/replay_rules.h"

#include <algorithm>
#include <cstdio>

#include "poker/cards.h"
#include "poker/money.h"
#include "poker/opponent_profiles.h"
#include "poker/shown_names.h"
#include "poker/store_io.h"

namespace qm {

using nlohmann::json;

ReplayFrames ReplayFrames::stored(std::shared_ptr<const History::ReplayResult> replay) {
  ReplayFrames out;
  out.replay_ = std::move(replay);
  return out;
}

ReplayFrames ReplayFrames::live(const PlayerView& view) {
  ReplayFrames out;
  out.live_ = view;
  return out;
}

std::size_t ReplayFrames::size() const {
  if (live_) return 1;
  return replay_ ? replay_->frames.size() : 0;
}

PlayerView ReplayFrames::view(std::size_t i) const {
  if (live_) return i == 0 ? *live_ : PlayerView{};
  return replay_ ? replay_->view_at(i) : PlayerView{};
}

bool ReplayFrames::decision(std::size_t i) const {
  if (live_) return i == 0;
  return replay_ && i < replay_->frames.size() && replay_->frames[i].decision;
}

TableEvent ReplayFrames::event(std::size_t i) const {
  if (live_) {
    TableEvent marker;
    marker.seat = 0;
    return marker;
  }
  return replay_ && i < replay_->frames.size() ? replay_->frames[i].event : TableEvent{};
}

int ReplayFrames::actor(std::size_t i) const {
  if (live_) return i == 0 ? live_->actor : -1;
  return replay_ && i < replay_->frames.size() ? replay_->frames[i].moment.actor : -1;
}

Phase ReplayFrames::phase(std::size_t i) const {
  if (live_) return i == 0 ? live_->phase : Phase::Idle;
  return replay_ && i < replay_->frames.size() ? replay_->frames[i].moment.phase : Phase::Idle;
}

bool ReplayFrames::has_legal(std::size_t i) const {
  if (live_) return i == 0 && !live_->legal.empty();
  return replay_ && i < replay_->frames.size() && !replay_->frames[i].moment.legal.empty();
}

std::size_t ReplayFrames::event_count(std::size_t i) const {
  if (live_) return i == 0 ? live_->events.size() : 0;
  return replay_ && i < replay_->frames.size() ? replay_->frames[i].event_count : 0;
}

const json* ReplayFrames::record() const { return replay_ && replay_->record ? replay_->record.get() : nullptr; }

namespace ReplayRules {

std::string phase_label(Phase phase) {
  switch (phase) {
    case Phase::Preflop: return "翻牌前";
    case Phase::Flop: return "翻牌";
    case Phase::Turn: return "转牌";
    case Phase::River: return "河牌";
    case Phase::Complete: return "结算";
    case Phase::Idle: break;
  }
  return "";
}

int phase_item(Phase phase) {
  const auto found = std::find(PHASES.begin(), PHASES.end(), phase);
  return found == PHASES.end() ? -1 : static_cast<int>(found - PHASES.begin());
}

bool hero_decision(const ReplayFrames& frames, std::size_t i) {
  return frames.decision(i) && frames.actor(i) == 0 && frames.has_legal(i);
}

std::string description(const PlayerView& view, const TableEvent& event, bool decision, bool use_bb) {
  const int seat = event.seat;
  const std::string name = seat >= 0 && seat < static_cast<int>(view.seats.size()) ? view.seats[seat].name : "";
  const auto amount = [&](int chips) { return UI::money(chips, view.big_blind, use_bb); };
  if (decision) return name + "的决策点\n操作发生前的信息";
  switch (event.kind) {
    case EventKind::Start: return "发出两张底牌\n对手底牌保持隐藏";
    case EventKind::Blind: return name + " 下盲注 " + amount(event.amount);
    case EventKind::Action: {
      std::string text = name + " " + action_text(event.action);
      if (event.action == "raise") text += "到 " + amount(event.to);
      else if (event.action == "call") text += " " + amount(event.paid);
      if (event.all_in) text += " · 全押";
      return text;
    }
    case EventKind::Street: return "发出" + phase_label(view.phase) + "公共牌";
    case EventKind::Refund: return name + " 收回未跟注筹码 " + amount(event.amount);
    case EventKind::Finish: return event.showdown ? "摊牌结算" : "对手弃牌 · 直接结算";
  }
  return "";
}

std::string description(const ReplayFrames& frames, std::size_t i, bool use_bb) {
  if (i >= frames.size()) return "";
  return description(frames.view(i), frames.event(i), frames.decision(i), use_bb);
}

std::string position_line(std::size_t index, std::size_t count, const std::string& description) {
  std::string flat;
  for (std::size_t at = 0; at < description.size(); ++at) {
    if (description[at] == '\n') flat += " · ";
    else flat += description[at];
  }
  return std::to_string(index + 1) + " / " + std::to_string(count) + " · " + flat;
}

std::optional<std::size_t> next_decision(const ReplayFrames& frames, std::size_t index) {
  const std::size_t count = frames.size();
  if (count == 0) return std::nullopt;
  for (std::size_t step = 1; step <= count; ++step) {
    const std::size_t i = (index + step) % count;
    if (frames.decision(i) && frames.actor(i) == 0) return i;
  }
  return std::nullopt;
}

bool has_own_decision(const ReplayFrames& frames) { return next_decision(frames, 0).has_value(); }

std::optional<std::size_t> first_of_phase(const ReplayFrames& frames, Phase phase) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames.phase(i) == phase) return i;
  }
  return std::nullopt;
}

std::array<bool, 5> phases_present(const ReplayFrames& frames) {
  std::array<bool, 5> out{};
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const int item = phase_item(frames.phase(i));
    if (item >= 0) out[static_cast<std::size_t>(item)] = true;
  }
  return out;
}

bool playback_halts_at(const ReplayFrames& frames, std::size_t index) {
  return index + 1 >= frames.size() || hero_decision(frames, index);
}

Transport transport(const ReplayFrames& frames, std::size_t index, bool live) {
  Transport t;
  const std::size_t count = frames.size();
  if (count == 0) return t;
  t.previous = index > 0;
  t.next = index + 1 < count;
  t.play = !live;
  t.own_decision = !live && has_own_decision(frames);
  t.streets = !live;
  t.street_items = phases_present(frames);
  t.street = phase_item(frames.phase(index));
  t.slider = !live;
  t.slider_maximum = static_cast<int>(count) - 1;
  return t;
}

Labels labels(bool portrait) {
  if (portrait) return {"我的决策", "‹", "上一步", "›", "下一步", "‹ 列表", "暂停"};
  return {"我的下个决策", "‹ 上一步", "", "下一步 ›", "", "‹ 历史列表", "暂停回放"};
}

std::string title(int seats, int hand) {
  return std::to_string(seats) + " 人桌 · 第 " + std::to_string(hand) + " 手 · 复盘";
}

std::string seat_detail(const std::string& tooltip, const std::vector<Card>& hole) {
  return tooltip + "\n底牌：" + (hole.empty() ? std::string("当时未公开") : cards_text(hole));
}

void apply_profiles(PlayerView& view, const json& record, std::size_t event_count) {
  const std::vector<OpponentProfile> profiles = Profiles::record_snapshot(record, static_cast<int>(event_count));
  if (profiles.empty()) return;
  for (std::size_t seat = 1; seat < view.seats.size(); ++seat) {
    view.seats[seat].style = Profiles::label(Profiles::resolve(profiles, static_cast<int>(seat), 1));
  }
}

json dialogue_lines(const json& record, std::size_t event_count) {
  json out = json::array();
  if (!record.is_object()) return out;
  const auto found = record.find("ai_dialogue");
  if (found == record.end() || !found->is_array()) return out;
  const std::size_t shown = std::min<std::size_t>(found->size(), 8);
  for (std::size_t i = 0; i < shown; ++i) {
    const json& line = (*found)[i];
    if (!line.is_object()) continue;
    const auto event = line.find("event");
    if (event != line.end() && Store::is_integer(*event, 0, static_cast<std::int64_t>(event_count))) {
      out.push_back(line);
    }
  }
  return out;
}

Placement placement(const Box& table, int board_bottom, int screen_width, bool long_form) {
  Placement out;
  const int table_right = table.x + table.width;
  const int table_bottom = table.y + table.height;
  out.portrait = {table_right - 78, table_bottom - 82, 72, 78};
  const int room = std::max(180, table_bottom - board_bottom - 8);
  const int height = std::min(long_form ? 340 : 270, room);
  out.panel = {12, table_bottom - height, screen_width - 24, height};
  return out;
}

}  // namespace ReplayRules
}  // namespace qm
