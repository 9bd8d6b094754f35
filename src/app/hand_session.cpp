#include "app/hand_session.h"

#include <algorithm>
#include <filesystem>

#include <QDateTime>
#include <QElapsedTimer>

#include "ai/memory.h"
#include "app/hand_loop.h"
#include "poker/history.h"
#include "poker/session.h"
#include "poker/store_io.h"

namespace qm {

namespace {

// Microseconds since the application started: the clock starts with the first call, which the
// first session makes during start-up.
std::int64_t micros_since_start() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.nsecsElapsed() / 1000;
}

}  // namespace

HandSession::HandSession(SessionOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  micros_since_start();
  // Temporary files a crashed or killed run left beside the hand files (never another run's
  // write in progress: only those older than a minute go).
  if (!options_.smoke && !options_.data_dir.isEmpty()) {
    Store::remove_stale_temporaries(std::filesystem::path(hands_directory().toStdU16String()));
    // And beside session.json and preferences.cfg.
    if (options_.sessions) Store::remove_stale_temporaries(std::filesystem::path(options_.data_dir.toStdU16String()));
  }
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &HandSession::bot_step);
  // Companions live beside the other stores; runs that must not touch the user's files (smoke,
  // capture) keep a scratch file of their own in the same place.
  const bool scratch = options_.smoke || !options_.sessions;
  std::filesystem::path companions;
  if (!options_.data_dir.isEmpty()) {
    companions = std::filesystem::path(options_.data_dir.toStdU16String()) /
                 (scratch ? std::filesystem::path("ai/companions.scratch.json")
                          : std::filesystem::path(std::string(ai::AIMemory::FILE_NAME)));
  }
  ai_ = std::make_unique<AiSeats>(*this, std::move(companions));
}

HandSession::~HandSession() { timer_.stop(); }

void HandSession::enter_smoke_mode() {
  options_.smoke = true;
  timer_.stop();
}

void HandSession::start_table(int count) {
  timer_.stop();
  player_count_ = std::clamp(count, 2, 9);
  paused_ = false;
  session_id_ = HandLoop::session_id_text(QDateTime::currentSecsSinceEpoch(), micros_since_start());
  table_ = std::make_unique<Table>(std::vector<int>(player_count_, starting_bb_ * 10), 5, 10, options_.seed);
  hand_id_number_ = -1;
  make_bots(options_.bot_seed);
  apply_seat_names();
  saved_hand_ = -1;
  session_stamp_.clear();
  ai_->table_started();
}

// One bot per computer seat (seat i seeded seed_base + i, or randomly); the seat shows the bot's
// level and style. In autoplay seat 0 gets a bot of the default level too.
void HandSession::make_bots(std::int64_t seed_base) {
  bots_.clear();
  for (int seat = first_computer_seat(); seat < player_count_; ++seat) {
    const OpponentProfile profile = seat == 0 ? OpponentProfile{std::clamp(prefs_.difficulty, 0, 2), 0}
                                              : Profiles::resolve(profiles_, seat, prefs_.difficulty);
    const std::int64_t seed = seed_base < 0 ? -1 : seed_base + seat;
    bots_[seat] = make_seat_bot(seed, profile.aggression, profile.difficulty);
    if (seat > 0) table_->seats[seat].style = bots_[seat]->style_name();
  }
}

void HandSession::set_seat_names(const std::vector<std::string>& names) {
  seat_names_.clear();
  for (const std::string& name : names) seat_names_.push_back(Store::clean_text(std::string_view(name), History::SEAT_NAME_LIMIT));
  apply_seat_names();
}

void HandSession::apply_seat_names() {
  if (!table_) return;
  for (int seat = 1; seat < player_count_ && seat <= static_cast<int>(seat_names_.size()); ++seat) {
    if (!seat_names_[seat - 1].empty()) table_->seats[seat].name = seat_names_[seat - 1];
  }
}

void HandSession::apply_opponents(const std::vector<OpponentProfile>& profiles, int default_level) {
  profiles_ = Profiles::normalize(profiles);
  prefs_.difficulty = std::clamp(default_level, 0, 2);
  // Settings the stamp cannot see: the next save writes whatever the stamp says.
  session_stamp_.clear();
  if (!table_) return;
  for (auto& [seat, bot] : bots_) {
    if (seat == 0) continue;
    const OpponentProfile profile = Profiles::resolve(profiles_, seat, prefs_.difficulty);
    bot->set_profile(profile.aggression, profile.difficulty);
    table_->seats[seat].style = bot->style_name();
  }
  ai_->_apply_ai_names();
  // The running hand records from which event on the new settings played.
  if (table_->phase == Phase::Idle || table_->phase == Phase::Complete) return;
  const nlohmann::json snapshot = profile_snapshot();
  if (!opponent_changes_.empty() && opponent_changes_.back().value("profiles", nlohmann::json()) == snapshot) return;
  const int event = static_cast<int>(table_->events.size());
  if (!opponent_changes_.empty() && opponent_changes_.back().value("event", -1) == event) {
    opponent_changes_.back()["profiles"] = snapshot;
  } else {
    opponent_changes_.push_back({{"event", event}, {"profiles", snapshot}});
  }
}

HandSession::NextHand HandSession::next_hand() {
  if (!table_) return NextHand::NoTable;
  if (HandLoop::needs_rebuy(table_->view_for(0))) return NextHand::NeedsRebuy;
  ai_->hand_starting();
  const std::string error = table_->start_hand();
  if (!error.empty()) {
    emit refused(QString::fromStdString(error));
    return NextHand::Refused;
  }
  // The opponent settings in force start afresh with the hand.
  opponent_changes_ = nlohmann::json::array({{{"event", 0}, {"profiles", profile_snapshot()}}});
  // A failure to save an earlier hand stays on show until that hand is written.
  if (unsaved_.empty()) save_status_.clear();
  emit changed();
  schedule_bot();
  return NextHand::Started;
}

std::string HandSession::act_for_user(const std::string& action, int amount) {
  if (!table_) return "";
  const std::string error = table_->act(0, action, amount);
  if (!error.empty()) {
    emit refused(QString::fromStdString(error));
    return error;
  }
  emit changed();
  return "";
}

void HandSession::set_paused(bool paused) {
  paused_ = paused;
  if (paused) ai_->_cancel_ai();
}

void HandSession::schedule_bot() {
  timer_.stop();
  if (options_.smoke || !table_ || table_->actor < first_computer_seat() || is_blocked()) return;
  if (ai_->drives(table_->actor) && ai_->waiting()) return;
  const Seat& me = table_->seats[0];
  timer_.start(options_.autoplay ? 0
                                 : HandLoop::computer_delay_ms(prefs_.speed, me.in_hand && me.folded, prefs_.fast_fold));
}

void HandSession::bot_step() {
  if (!table_ || table_->actor < first_computer_seat() || is_blocked()) return;
  const int seat = table_->actor;
  // The model answers asynchronously; its reply applies the action and schedules the next step.
  if (ai_->drives(seat)) {
    ai_->_request_ai();
    return;
  }
  auto found = bots_.find(seat);
  if (found == bots_.end()) found = bots_.emplace(seat, make_seat_bot(-1, 0, 1)).first;
  const Decision decision = found->second->choose(table_->view_for(seat));
  const std::string error = table_->act(seat, decision.action, decision.amount);
  // A refused computer action stops the loop where it is.
  if (!error.empty()) {
    emit refused(QStringLiteral("电脑操作失败：") + QString::fromStdString(error));
    return;
  }
  emit changed();
  schedule_bot();
}

std::string HandSession::act_for_model(int seat, const Decision& decision) {
  if (!table_) return "";
  const std::string error = table_->act(seat, decision.action, decision.amount);
  if (!error.empty()) return error;
  emit changed();
  return "";
}

std::string HandSession::action_stamp() const { return HandLoop::action_stamp(table_.get(), session_id_); }

const std::string& HandSession::hand_id() const {
  // The id hashes the deal only, which is fixed for the whole hand.
  if (table_ && hand_id_number_ != table_->hand_number) {
    hand_id_ = History::hand_id(table_->record_state());
    hand_id_number_ = table_->hand_number;
  }
  if (!table_) hand_id_.clear();
  return hand_id_;
}

const SeatBot* HandSession::bot(int seat) const {
  const auto found = bots_.find(seat);
  return found == bots_.end() ? nullptr : found->second.get();
}

nlohmann::json HandSession::profile_snapshot() const {
  return Profiles::to_json_value(Profiles::snapshot(profiles_, player_count_, prefs_.difficulty));
}

QString HandSession::hands_directory() const {
  return options_.data_dir + QStringLiteral("/") +
         QString::fromUtf8(History::DIRECTORY.data(), static_cast<int>(History::DIRECTORY.size()));
}

nlohmann::json HandSession::build_record() const {
  const nlohmann::json completed = table_->completed_record();
  HandLoop::RecordExtras extras;
  for (const Seat& seat : table_->seats) extras.seat_names.push_back(seat.name);
  extras.ai_dialogue = ai_->dialogue();
  for (int seat = 1; seat < player_count_; ++seat) extras.online_seats.push_back(ai_->model_seat(seat));
  extras.id = History::hand_id(completed);
  extras.difficulty = prefs_.difficulty;
  extras.opponents = profile_snapshot();
  extras.opponent_changes = opponent_changes_;
  extras.table_size = player_count_;
  extras.saved_at = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
  return HandLoop::hand_file_record(completed, extras);
}

std::string HandSession::save_failure_text(const std::error_code& error) {
  const std::errc code = static_cast<std::errc>(error.value());
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
        code == std::errc::read_only_file_system) {
      return "保存失败 · 没有写入牌局文件夹的权限；返回此页会重试";
    }
    if (code == std::errc::not_a_directory || code == std::errc::file_exists || code == std::errc::is_a_directory) {
      return "保存失败 · 牌局文件夹的位置被一个文件占用；返回此页会重试";
    }
    if (code == std::errc::no_such_file_or_directory) return "保存失败 · 找不到数据文件夹；返回此页会重试";
  }
  return "保存失败 · 请检查存储空间；返回此页会重试";
}

void HandSession::save_record() {
  if (table_ && table_->phase == Phase::Complete) {
    const std::string name = HandLoop::hand_file_name(session_id_, table_->hand_number);
    if (name != queued_file_) {
      queued_file_ = name;
      if (options_.smoke) {
        save_status_ = "测试模式";
        saved_hand_ = table_->hand_number;
      } else {
        unsaved_.push_back({table_->hand_number, name, build_record()});
      }
    }
  }
  if (options_.smoke) return;
  // Oldest first; the first failure keeps it and everything after it for the next attempt.
  bool wrote = false;
  while (!unsaved_.empty()) {
    Unsaved& front = unsaved_.front();
    std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
    // Without a data directory there is nowhere to write (never the file system root).
    if (!options_.data_dir.isEmpty()) {
      const std::filesystem::path directory(hands_directory().toStdU16String());
      // A file of this name is this hand already stored (the session that would have said so
      // was cut off): it counts as saved and is never written over.
      std::error_code ignored;
      if (std::filesystem::exists(directory / front.file_name, ignored)) {
        error.clear();
      } else {
        error = History::save(front.record, front.file_name, directory);
      }
    }
    if (error) {
      save_status_ = save_failure_text(error);
      return;
    }
    if (table_ && front.file_name == HandLoop::hand_file_name(session_id_, front.hand_number)) {
      saved_hand_ = front.hand_number;
    }
    unsaved_.pop_front();
    wrote = true;
  }
  if (wrote) save_status_ = "记录已保存";
}

}  // namespace qm

namespace qm {

QString HandSession::session_path() const {
  return options_.data_dir + QStringLiteral("/") +
         QString::fromUtf8(Session::FILE_NAME.data(), static_cast<int>(Session::FILE_NAME.size()));
}

bool HandSession::session_file_exists() const {
  if (!sessions_enabled() || options_.data_dir.isEmpty()) return false;
  std::error_code ignored;
  return std::filesystem::is_regular_file(std::filesystem::path(session_path().toStdU16String()), ignored);
}

bool HandSession::save_session() {
  if (!sessions_enabled() || !table_ || table_->phase == Phase::Idle) return true;
  const std::string stamp = session_id_ + ":" + std::to_string(table_->hand_number) + ":" +
                            std::to_string(table_->events.size()) + ":" + std::to_string(saved_hand_);
  if (stamp == session_stamp_) return true;
  Session::Extras extras;
  extras.session_id = session_id_;
  extras.starting_bb = starting_bb_;
  extras.saved_hand = saved_hand_;
  for (const Seat& seat : table_->seats) extras.seat_names.push_back(seat.name);
  extras.opponents = profile_snapshot();
  extras.opponent_changes = opponent_changes_;
  extras.configured = Profiles::to_json_value(profiles_);
  extras.default_level = prefs_.difficulty;
  extras.ai_state = ai_->_ai_session_state();
  std::error_code error = std::make_error_code(std::errc::no_such_file_or_directory);
  if (!options_.data_dir.isEmpty()) {
    error = Session::save(*table_, extras, std::filesystem::path(options_.data_dir.toStdU16String()));
  }
  session_save_error_ = static_cast<bool>(error);
  if (!error) session_stamp_ = stamp;
  return !error;
}

std::string HandSession::resume_session() {
  if (!sessions_enabled() || options_.data_dir.isEmpty()) return "无法读取牌局文件";
  const std::filesystem::path hands(hands_directory().toStdU16String());
  const auto finished = [&hands](const std::string& session_id, int hand) -> std::optional<nlohmann::json> {
    const std::filesystem::path file = hands / HandLoop::hand_file_name(session_id, hand);
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) return std::nullopt;
    nlohmann::json read = History::read_record(file);
    if (!read.contains("record")) return std::nullopt;
    return std::move(read["record"]);
  };
  History::ReplayResult restored = Session::restore(std::filesystem::path(session_path().toStdU16String()), finished);
  if (!restored.ok()) return restored.error;
  const nlohmann::json& file = *restored.record;

  // 1. The rebuilt table, its hand where the file left it. The replay dealt from the stored deck,
  // so the table's own shuffles start afresh for the hands to come.
  timer_.stop();
  table_ = std::move(restored.game);
  table_->rng().set_state(Rng(options_.seed).state());
  player_count_ = table_->seat_count();
  starting_bb_ = static_cast<int>(Store::integer_value(file["starting_bb"]));
  session_id_ = file["session_id"].get<std::string>();
  saved_hand_ = static_cast<int>(Store::integer_value(file["saved_hand"]));
  hand_id_number_ = -1;
  // 2. Opponent settings: the configured ones when stored; older files only knew the resolved
  // profile of each seat, which then becomes that seat's setting.
  if (const auto settings = file.find("opponent_settings"); settings != file.end()) {
    profiles_ = Profiles::normalize((*settings)["profiles"]);
    prefs_.difficulty = static_cast<int>(Store::integer_value((*settings)["difficulty"]));
  } else if (const auto opponents = file.find("opponents"); opponents != file.end()) {
    const std::vector<OpponentProfile> stored = Profiles::normalize(*opponents);
    for (int seat = 1; seat < player_count_; ++seat) profiles_[seat - 1] = stored[seat - 1];
  }
  opponent_changes_ = file.value("opponent_changes", nlohmann::json::array());
  // 3. What is saved already: a finished hand whose file exists is never queued again.
  const bool stored = saved_hand_ == table_->hand_number;
  save_status_ = stored ? "记录已保存" : "";
  queued_file_ = stored ? HandLoop::hand_file_name(session_id_, table_->hand_number) : std::string();
  session_stamp_.clear();
  // 4. New players for the computer seats, and the names configured now.
  make_bots(options_.bot_seed);
  apply_seat_names();
  paused_ = true;
  // 5. The model seats as the table left them.
  ai_->_restore_ai_state(Store::field(file, "ai_state"));
  return "";
}

}  // namespace qm
