// ReviewPanel: the analysis part of the review screen's analysis panel. At a decision of seat 0
// it runs the advisor over the public state of that moment (a sliced job the screen steps in its
// frames, 4.5 ms a frame), shows the advice with its teaching texts, the river strategy table when
// the solver applies, the opponents' estimated ranges on the range grid and, for a stored hand,
// how the action taken compares with the advice; it offers the fine river analysis in resumable
// pieces, the teaching switch of the current mode, and the tools sheet of a stored hand (notes,
// practice from here, the switch between two versions of a hand, the jump list of the hand's
// decisions and copying the hand as PokerStars text).
//
// The panel belongs to one ReplayViewer: it reads the viewer's frames, frame, mode, unit and
// store, and the viewer calls its hooks when it opens a hand, moves, renders, closes the panel or
// leaves. Its state without widgets is ReviewAnalysis; every text comes from ReviewRules. A
// stored hand's verdicts are remembered in the training store; the live mode records nothing and
// shows no feedback line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "poker/practice.h"
#include "poker/review_analysis.h"
#include "ui/bottom_sheet.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qm {

class HandNotes;
class RangeGrid;
class ReplayViewer;
class TouchScroll;

// The tools of a stored hand, a child sheet of the review screen (its slot, not registered with
// the overlay host: the screen routes back to it while it is open).
class ReviewTools final : public BottomSheet {
  Q_OBJECT

 public:
  explicit ReviewTools(QWidget* host);

  QPushButton* mark_button() const { return mark_; }
  QPushButton* practice_button() const { return practice_; }
  QLabel* practice_note() const { return practice_note_; }
  QPushButton* switch_button() const { return switch_; }
  QComboBox* decision_picker() const { return decisions_; }
  QPushButton* copy_button() const { return copy_; }
  QLabel* status() const { return status_; }

 private:
  QPushButton* mark_ = nullptr;
  QPushButton* practice_ = nullptr;
  QLabel* practice_note_ = nullptr;
  QPushButton* switch_ = nullptr;
  QComboBox* decisions_ = nullptr;
  QPushButton* copy_ = nullptr;
  QLabel* status_ = nullptr;
};

class ReviewPanel final : public QWidget {
  Q_OBJECT

 public:
  ReviewPanel(ReplayViewer* viewer, QWidget* parent);
  ~ReviewPanel() override;

  // ---- Hooks of the viewer ----
  // A new opening, frames in place, before its first move: a stored hand recomputes its
  // decision points and forgets any comparison; any running job is dropped.
  void opened(bool stored);
  // The frame changed: the scroll goes to the top, a running job is dropped, the cached standard
  // analysis of a hero decision is shown, the range section is collapsed and refilled.
  void moved();
  // After a move's render and when the portrait opens the panel: with the panel open at a hero
  // decision, teaching on and nothing shown, the analysis starts.
  void start_if_idle();
  // The analysis part of the panel, from the state.
  void render();
  // The panel was closed: a running job is dropped (its progress is lost).
  void panel_closed();
  // Back while a child sheet is open closes it; true when it did.
  bool back_step();
  // Leaving the replay (closing, the history page): the job is dropped, the analysis cleared and
  // the child sheets closed.
  void drop_analysis();

  // ---- Operations ----
  void set_teaching(bool live, bool replay);
  bool teaching_enabled() const;
  bool live_teaching() const { return live_teaching_; }
  bool review_teaching() const { return review_teaching_; }
  // "分析这个决策", the coach portrait, the decision list.
  void analyze();
  // The fine river button.
  void refine();
  // "停止计算".
  void stop();
  // The teaching button: flips the current mode's switch and notifies.
  void toggle_teaching();
  // "简览" / "详解".
  void toggle_details();
  void set_ranges_open(bool open);
  void select_range(int item);
  void set_practice_available(bool available);
  void open_tools();
  void open_comparison(const nlohmann::json& versions, int selected, bool bb);
  // "切换到 …": the other version of the compared hand.
  void switch_comparison();
  // The decision list's item (0 is "关键决策").
  void choose_decision(int item);
  void mark_hand();
  void practice_here();
  void copy_hand_text();

  std::int64_t frame_budget_us() const;
  // One frame: the job's slice, then the render (every frame while a job exists).
  void process(std::int64_t budget_us);

  // ---- State, for the viewer and tests ----
  ReviewAnalysis& state() { return state_; }
  const ReviewAnalysis& state() const { return state_; }
  const std::vector<Practice::DecisionPoint>& decision_points() const { return points_; }
  const std::vector<std::string>& decision_items() const { return items_; }
  bool ranges_open() const { return ranges_open_; }
  const nlohmann::json& comparisons() const { return comparisons_; }
  int comparison_index() const { return comparison_index_; }
  bool practice_available() const { return practice_available_; }
  int strategy_builds() const { return strategy_builds_; }

  QPushButton* teaching_button() const { return teaching_; }
  QPushButton* analyse_button() const { return analyse_; }
  QPushButton* stop_button() const { return stop_; }
  QPushButton* details_toggle() const { return toggle_; }
  QPushButton* fine_button() const { return fine_; }
  QPushButton* ranges_button() const { return ranges_button_; }
  QWidget* summary_block() const { return summary_; }
  QLabel* recommendation() const { return recommendation_; }
  QLabel* equity_line() const { return equity_; }
  QLabel* price_line() const { return price_; }
  QLabel* reason_line() const { return reason_; }
  QLabel* method_line() const { return method_; }
  QLabel* detail_text() const { return detail_; }
  QLabel* strategy_line() const { return strategy_line_; }
  QWidget* strategy_table() const { return strategy_box_; }
  QWidget* range_section() const { return range_section_; }
  QComboBox* range_picker() const { return range_picker_; }
  RangeGrid* range_grid() const { return grid_; }
  QLabel* range_hint() const { return hint_; }
  QLabel* range_note() const { return note_; }
  QLabel* range_legend() const { return legend_; }
  TouchScroll* scroll() const { return scroll_; }
  // The column inside the scroll the viewer puts its own rows at the top of.
  QVBoxLayout* body() const { return body_; }
  ReviewTools* tools() const { return tools_; }
  HandNotes* notes() const;

 signals:
  void teaching_changed(bool live, bool enabled);
  void practice_requested(nlohmann::json record, int point);
  // A job started: the screen wants frames.
  void frames_wanted();
  // The notes sheet saved a hand's marks (the history list filters on them).
  void notes_saved();

 private:
  void show_start(ReviewAnalysis::Start start);
  bool hero() const;
  void fill_ranges();
  void show_range(int item);
  void cell_selected(const QString& hand, double probability);
  void finish_job();
  void rebuild_strategy(const RiverStrategy& strategy, int big_blind, bool bb);
  void update_tools();
  void rebuild_picker();
  std::string hand_id() const;

  ReplayViewer* viewer_;
  ReviewAnalysis state_;
  PlayerView view_;  // the frame's view, taken at each move
  bool live_teaching_ = true;
  bool review_teaching_ = true;
  bool practice_available_ = false;
  bool ranges_open_ = false;
  std::vector<Practice::DecisionPoint> points_;
  std::vector<std::string> items_;
  nlohmann::json comparisons_ = nlohmann::json::array();
  int comparison_index_ = -1;
  std::string strategy_rows_key_;
  int strategy_builds_ = 0;

  TouchScroll* scroll_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QPushButton* teaching_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QPushButton* analyse_ = nullptr;
  QPushButton* stop_ = nullptr;
  QWidget* summary_ = nullptr;
  QLabel* recommendation_ = nullptr;
  QLabel* equity_ = nullptr;
  QLabel* price_ = nullptr;
  QLabel* reason_ = nullptr;
  QLabel* method_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* strategy_line_ = nullptr;
  QWidget* strategy_box_ = nullptr;
  QGridLayout* strategy_grid_ = nullptr;
  QPushButton* fine_ = nullptr;
  QPushButton* ranges_button_ = nullptr;
  QWidget* range_section_ = nullptr;
  QComboBox* range_picker_ = nullptr;
  RangeGrid* grid_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* legend_ = nullptr;
  QPointer<ReviewTools> tools_;
  QPointer<HandNotes> notes_;
};

}  // namespace qm
