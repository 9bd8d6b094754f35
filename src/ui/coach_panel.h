// CoachPanel: the live coach of the table screen. A drawn avatar sits at a bottom corner of the
// table (stepping aside while the panel is open, whose corner it would cover); tapping it opens a
// panel above the action dock that analyses seat 0's current decision
// with the advisor and shows the advice, its key numbers (pot share and price, the call's value
// and its error, the samples, and on a solved heads-up river the solver's frequencies and values)
// and the teaching summary (with the context and focus in detailed mode).
//
// The advisor runs only while the panel is open and it is the user's turn, as a job of its own on
// the application's frame driver: subscribed only while a job exists, at most 3.5 ms (plus the
// one step that crosses the line) per frame by the panel's clock, so the table and the dock stay
// responsive. A job belongs to one decision point, keyed by the table's session, the hand number
// and the number of events: a new key drops the job and the analysis; collapsing drops the job
// (the only cancellation). Nothing shown depends on hidden cards: the job is built from the
// public state of seat 0's view, and the texts come from Teaching and Feedback.
//
// The panel is not an overlay: it lives in the table screen's column, below every screen and
// sheet. The root feeds it every refreshed view (sync), places it on every layout (place) and
// answers its three requests. Every rule (keys, texts, placement) is a plain function in
// CoachRules that tests call without pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QRect>
#include <QString>

#include "poker/advisor.h"
#include "poker/job.h"
#include "poker/table.h"

class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qm {

class FrameDriver;
class TouchScroll;

namespace CoachRules {

inline constexpr std::int64_t FRAME_BUDGET_US = 3500;
inline constexpr std::int64_t SOLVER_BUDGET_MS = 6000;
inline constexpr int AVATAR_WIDTH = 72;
inline constexpr int AVATAR_HEIGHT = 78;
inline constexpr int SIDE_MARGIN = 12;
inline constexpr int DOCK_GAP = 8;
inline constexpr int BRIEF_HEIGHT = 216;
inline constexpr int DETAILED_HEIGHT = 300;
inline constexpr int MIN_HEIGHT = 180;

inline constexpr const char* TITLE = "教练 · 离线近似";
inline constexpr const char* IDLE_HEADLINE = "轮到你时提供建议";
inline constexpr const char* IDLE_REASON = "你也可以随时在设置中关闭教练或调整提示方式。";
inline constexpr const char* RUNNING_HEADLINE = "正在分析你的决策…";
inline constexpr const char* RUNNING_REASON = "只使用你的底牌与已公开的信息。可以收起或直接行动。";
inline constexpr const char* AVATAR_TIP = "打开 / 收起牌桌教练";
inline constexpr const char* REVIEW_TIP = "复盘刚结束的牌局";

// One decision point of one table: session, ":", hand number, ":", number of events.
std::string decision_key(const std::string& session, const PlayerView& view);
// Seat 0 is to act with a legal set, in a hand that is not over.
bool users_turn(const PlayerView& view);
bool hand_over(const PlayerView& view);

// One row of the solver's table: the root action, its share and its model value.
struct StrategyRow {
  QString action;     // "过牌", "跟注", "弃牌" or "加到 " + amount
  QString frequency;  // "55%"
  QString value;      // "+2.10 BB"
  bool advised = false;

  bool operator==(const StrategyRow&) const = default;
};

// What the open panel shows.
struct Content {
  QString headline;
  QString metrics;   // pot share and price, or win and tie; the job's progress while running
  QString numbers;   // the call's (or check's) value with its error, and the samples
  QString reason;
  int progress = -1;  // 0..100 while a job runs, -1 hides the bar
  std::vector<StrategyRow> strategy;

  bool operator==(const Content&) const = default;
};

// While a job runs: its progress.
Content running(const Advisor& job);
// Without a job: the idle texts for an empty analysis or one with an error, else the advice.
Content finished(const PlayerView& view, const Analysis& analysis, bool bb, bool detailed);
// "建议弃牌", "建议过牌", "建议跟注 2 BB", "建议加注到 6 BB".
QString advice_headline(const Analysis& analysis, int big_blind, bool bb);
// The solver's table when the analysis holds a solved strategy, else nothing.
std::vector<StrategyRow> strategy_rows(const Analysis& analysis, int big_blind, bool bb);

struct Placement {
  QRect avatar;
  QRect panel;
};
// The avatar at the table's bottom-left corner (left side) or bottom-right; the panel the width
// less 12 each side, min(300 detailed / 216 brief, max(180, dock top − board bottom − 16)) high,
// 8 above the dock and never above the table's top. All in the column's coordinates.
Placement placement(const QRect& table, int dock_top, int board_bottom, int width, bool detailed, bool left_side);

}  // namespace CoachRules

// The drawn coach: a round face with glasses on a brass ring and "教练" under it.
class CoachAvatar final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CoachAvatar(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {CoachRules::AVATAR_WIDTH, CoachRules::AVATAR_HEIGHT}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CoachPanel final : public QFrame {
  Q_OBJECT

 public:
  // The preferences the coach follows.
  struct Settings {
    bool live_teaching = true;
    bool detailed = false;   // "coach_detail" = 1
    bool left_side = false;  // "coach_side" = 0
    bool automatic = false;  // "coach_auto"
    bool four_color = false;
    bool ai_entry = false;   // "ai_live_coach": the AI button is shown
  };

  // parent: the table screen's column; the avatar is created beside the panel in it.
  explicit CoachPanel(QWidget* parent);
  ~CoachPanel() override;

  // Takes the preferences; live teaching off collapses the panel at once.
  void configure(const Settings& settings);
  // Every refresh: seat 0's view, the unit, whether the coach is enabled (live teaching, and not
  // waiting for the end of the hand) and available (not paused, nothing open above the table),
  // and the table's session, which is part of the decision key.
  void sync(const PlayerView& view, bool bb, bool enabled, bool available, const std::string& session);
  // Every layout: the table's rectangle, the dock's top and the board row's bottom, in the
  // coordinates of the panel's parent.
  void place(const QRect& table, int dock_top, int board_bottom);
  // The avatar's tap: the review of a finished hand, else open or close.
  void toggle();
  void expand();
  // Closes the panel and drops the job (the one cancellation).
  void collapse();
  // A new table: the key is forgotten and the panel collapsed.
  void reset();

  bool expanded() const { return expanded_; }
  // Avatar (and the panel when expanded) shown: enabled and available at the last sync.
  bool coach_shown() const { return shown_; }
  bool use_bb() const { return use_bb_; }
  const Settings& settings() const { return settings_; }
  const std::string& key() const { return key_; }
  const Advisor* job() const { return job_.get(); }
  const Analysis& analysis() const { return analysis_; }
  const CoachRules::Content& content() const { return content_; }
  bool subscribed() const { return frame_token_ != 0; }

  // The clock of the per-frame budget and of the solver's budget (steady_micros unless a test
  // sets its own before a job starts).
  MicroClock clock;
  // Where the frames come from (the application's driver unless a test gives another).
  void set_frame_driver(FrameDriver* driver);
  // One frame of work, as the driver calls it.
  void frame();

  CoachAvatar* avatar() const { return avatar_; }
  QLabel* title() const { return title_; }
  QLabel* headline() const { return headline_; }
  QLabel* metrics() const { return metrics_; }
  QLabel* numbers() const { return numbers_; }
  QLabel* reason() const { return reason_; }
  QProgressBar* progress() const { return progress_; }
  QWidget* strategy_table() const { return strategy_box_; }
  QWidget* cards() const { return cards_; }
  QPushButton* settings_button() const { return settings_button_; }
  QPushButton* details_button() const { return details_button_; }
  QPushButton* collapse_button() const { return collapse_button_; }
  QPushButton* ai_button() const { return ai_button_; }
  TouchScroll* scroll() const { return scroll_; }

 signals:
  // "设置": the coach page of the settings.
  void settings_requested();
  // "详解" and the AI button: the detailed explanation of the decision (the review when over).
  void details_requested();
  // The avatar or expand on a finished hand: the review of that hand.
  void review_requested();

 private:
  void start();
  void drop_job();
  void update_subscription();
  void render();
  void apply_visibility();

  Settings settings_;
  PlayerView view_;
  bool has_view_ = false;
  bool use_bb_ = true;
  bool shown_ = false;
  bool expanded_ = false;
  std::string key_;
  std::unique_ptr<Advisor> job_;
  Analysis analysis_;
  CoachRules::Content content_;
  QRect table_rect_;
  int dock_top_ = 0;
  int board_bottom_ = 0;
  bool placed_ = false;

  QPointer<FrameDriver> driver_;
  int frame_token_ = 0;

  QPointer<CoachAvatar> avatar_;
  QLabel* title_ = nullptr;
  QPushButton* settings_button_ = nullptr;
  QPushButton* details_button_ = nullptr;
  QPushButton* collapse_button_ = nullptr;
  TouchScroll* scroll_ = nullptr;
  QWidget* cards_ = nullptr;
  QLabel* headline_ = nullptr;
  QLabel* metrics_ = nullptr;
  QLabel* numbers_ = nullptr;
  QWidget* strategy_box_ = nullptr;
  QGridLayout* strategy_grid_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* reason_ = nullptr;
  QPushButton* ai_button_ = nullptr;
};

}  // namespace qm
