// ReplayViewer: the hand replay page, a full screen in the Review slot. A stored hand is stepped
// through frame by frame on the drawn table (step buttons, the slider, the street picker, "我的
// 下个决策", autoplay that halts at seat 0's decisions), with the event text of every frame in
// the current unit, seat details on a tap and the unit switch. The live mode shows one decision
// of the running hand the same way. The floating coach portrait opens the analysis panel, whose
// analysis part (advice, strategy and ranges of seat 0's decisions) and the tools sheet of a
// stored hand are the ReviewPanel's (review_panel.h).
// Every rule (texts, enabled states, movement, placement) is a plain function in replay_rules.h;
// the widget renders the current frame and forwards input. Opening a stored hand marks it seen in
// the training store.
#pragma once

#include <memory>

#include <QAbstractButton>
#include <QString>
#include <QTimer>

#include "poker/history.h"
#include "poker/table.h"
#include "ui/replay_rules.h"
#include "ui/screen.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace qm {

class HistoryPage;
class ReviewPanel;
class TableView;
class TrainingStore;
class UnitSwitch;

// The drawn coach on the table: a round portrait that opens and closes the analysis panel.
class CoachPortrait final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit CoachPortrait(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {72, 78}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class ReplayViewer final : public Screen {
  Q_OBJECT

 public:
  explicit ReplayViewer(QWidget* parent);
  ~ReplayViewer() override;

  // The store that learns which hands were opened (not owned; may be null).
  void set_store(TrainingStore* store);
  void set_table_preferences(int felt, bool four_color, bool motion);

  // Shows the replay of a stored hand: `rebuilt` is an accepted hand-file replay.
  void open_replay(History::ReplayResult rebuilt, bool bb);
  // Shows one live decision: seat 0's view of the running hand.
  void open_live(const PlayerView& view, bool bb);
  // Moves to a frame (clamped); stop = true also stops autoplay, as every user move does.
  void seek(int value, bool stop = true);
  // "我的下个决策".
  void next_decision();
  // The street picker's item (ReplayRules::PHASES order).
  void choose_street(int item);
  // "播放" / "暂停": starts or stops autoplay.
  void toggle_playback();
  // One autoplay step (the timer's): advances a frame, halting at the end and at seat 0's decisions.
  void advance_playback();
  void stop_playback();
  // A seat tapped on the table: its details on the analysis panel.
  void show_seat(int id);
  // Opens or closes the analysis panel.
  void select_panel(bool open);
  // Switches the unit without notifying.
  void set_units(bool bb);
  void set_portrait(bool value);
  void back_action() override;
  // Leaves the screen: stops autoplay, hides, notifies closed.
  void close();

  // The history page: open_history applies the unit, shows the screen and the page and gives the
  // close button the focus; show_history (also the header's back button) leaves any replay for
  // the page and starts a fresh scan of the hands directory.
  void open_history(bool bb);
  void show_history();
  bool history_showing() const;
  HistoryPage* history_page() const { return history_; }

  // Frame work: the history scan while the history page shows.
  std::int64_t frame_budget_us() const override;
  void process(std::int64_t now_us, std::int64_t budget_us) override;

  // The analysis of seat 0's decisions and the tools of a stored hand (ReviewPanel).
  // The teaching switches of live mode and of stored hands; the current mode's switch off drops
  // a running analysis.
  void set_teaching(bool live, bool replay);
  bool teaching_enabled() const;
  // Starts the analysis of the current frame (a hero decision, teaching on, no job running).
  void _analyze();
  // Whether "练习此处" may hand a decision to the training screen.
  void set_practice_available(bool available);
  // Shows one of two versions of a hand ({"record", "label"} each); a version that fails the
  // rules check leaves the screen as it was.
  void open_comparison(const nlohmann::json& versions, int selected, bool bb);
  // Leaving the replay: the running analysis is dropped and the shown one cleared.
  void drop_analysis();
  ReviewPanel* review_panel() const { return review_; }
  TrainingStore* store() const { return store_; }
  void set_expanded_details(bool value);

  QWidget* default_control() const override;

  // State, for the root and for tests.
  const ReplayFrames& frames() const { return frames_; }
  int index() const { return index_; }
  bool live_mode() const { return live_mode_; }
  bool use_bb() const { return use_bb_; }
  bool analysis_selected() const { return analysis_selected_; }
  bool expanded_details() const { return expanded_details_; }
  bool portrait() const { return portrait_; }
  bool playing() const { return timer_.isActive(); }
  int ai_context_generation() const { return ai_context_generation_; }
  const QTimer& playback_timer() const { return timer_; }

  // The caller may overwrite the title text and the close button's label after opening.
  QLabel* title() const { return title_; }
  QPushButton* close_button() const { return close_; }
  QPushButton* back_button() const { return back_; }
  QPushButton* tools_button() const { return tools_; }
  QLabel* record_line() const { return record_line_; }
  UnitSwitch* unit_switch() const { return units_; }
  TableView* table_view() const { return table_; }
  QLabel* position_line() const { return position_; }
  QSlider* slider() const { return slider_; }
  QWidget* transport_row() const { return transport_; }
  QPushButton* previous_button() const { return previous_; }
  QPushButton* play_button() const { return play_; }
  QPushButton* next_button() const { return next_; }
  QPushButton* own_decision_button() const { return own_; }
  QComboBox* street_picker() const { return streets_; }
  CoachPortrait* coach_portrait() const { return portrait_button_; }
  QFrame* analysis_panel() const { return panel_; }
  QLabel* event_line() const { return event_line_; }
  QWidget* context_row() const { return context_; }
  QPushButton* analyse_button() const { return analyse_; }
  QPushButton* collapse_button() const { return collapse_; }

 signals:
  void closed();
  void units_changed(bool use_bb);
  // The analysis panel's teaching button flipped a switch (live: which one).
  void teaching_changed(bool live, bool enabled);
  // "练习此处": the replayed record and the decision's point.
  void practice_requested(nlohmann::json record, int point);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render_frame();
  void place_floating();
  void apply_panel_visibility();
  void apply_labels();
  // The replay page in place of the history page.
  void show_replay_page();

  TrainingStore* store_ = nullptr;
  ReplayFrames frames_;
  int index_ = 0;
  bool live_mode_ = false;
  bool use_bb_ = true;
  bool analysis_selected_ = false;
  bool expanded_details_ = false;
  bool portrait_ = true;
  int ai_context_generation_ = 0;
  QTimer timer_;

  QVBoxLayout* layout_ = nullptr;
  QHBoxLayout* header_ = nullptr;
  QPushButton* back_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* record_line_ = nullptr;
  UnitSwitch* units_ = nullptr;
  QPushButton* tools_ = nullptr;
  QPushButton* close_ = nullptr;
  TableView* table_ = nullptr;
  QLabel* position_ = nullptr;
  QSlider* slider_ = nullptr;
  QWidget* transport_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* own_ = nullptr;
  QComboBox* streets_ = nullptr;
  CoachPortrait* portrait_button_ = nullptr;
  QFrame* panel_ = nullptr;
  QLabel* event_line_ = nullptr;
  QWidget* context_ = nullptr;
  std::array<QWidget*, 2> context_cards_{};
  QPushButton* analyse_ = nullptr;
  ReviewPanel* review_ = nullptr;
  QPushButton* collapse_ = nullptr;
  HistoryPage* history_ = nullptr;
};

}  // namespace qm
