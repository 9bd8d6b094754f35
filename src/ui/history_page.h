// HistoryPage: the history page of the review screen. It lists every stored hand of the hands
// directory, newest first, 25 to a page, as cards in a drag-scrolled column (portrait) or as rows
// of a list with "打开选中牌局" (the wide layout), with a search field, the "筛选" panel of eight
// pickers, paging and a status line. Each visit rebuilds the catalog from the directory a few
// files per frame (HistoryFilter::Scan, at most 8 files and 3 ms a step); filtering, sorting and
// paging then run on the catalog in memory, and only the files of the page on display are read
// again. Opening an entry replays it with the rules check and hands the accepted replay to
// `open`; a file that cannot be read or a record that fails the check keeps the page with its
// message in the status line.
// Every rule is a plain function in history_rules.h; the widget renders and forwards input. The
// review screen drives its frames: process() while the page is showing and wants_frames().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "poker/history.h"
#include "poker/history_filter.h"
#include "ui/history_rules.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace qm {

class TouchScroll;
class TrainingStore;

// One stored hand in the card column: its label, left-aligned and clipped, line by line.
class HistoryCard final : public QAbstractButton {
  Q_OBJECT

 public:
  explicit HistoryCard(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class HistoryPage final : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryPage(QWidget* parent = nullptr);
  ~HistoryPage() override;

  // The hands directory; the store whose marks label and filter hands (not owned; may be null).
  void set_directory(std::filesystem::path directory) { directory_ = std::move(directory); }
  const std::filesystem::path& directory() const { return directory_; }
  void set_store(TrainingStore* store) { store_ = store; }
  // The unit and the layout; while the page shows a finished catalog it is filled again at the
  // card column's scroll position.
  void set_units(bool bb);
  void set_portrait(bool value);

  // A fresh visit: lists the directory, clears the catalog, the names, the page and the cards,
  // and runs one scan step at once. The page number and the remembered scroll position stay.
  void start();
  // One frame: a scan step while scanning, and the pending restore of the scroll position.
  void process(std::int64_t now_us);
  // Whether the page has frame work (a scan or a restore to come).
  bool wants_frames() const { return scanning() || restore_frames_ > 0; }
  bool scanning() const { return scan_.cursor() >= 0; }

  // A filter change: page 0, scroll to the top, the "筛选" label, and the filters applied unless
  // the scan is still running (it applies them when it ends).
  void filter_changed();
  // The marks, the filter values and the sort; the page clamped; the page filled.
  void apply_filter();
  // The page's files read again, their rows and cards, the page buttons and the status line.
  void fill();
  void previous_page();
  void next_page();
  // Opens the page's entry at `index` (a list row or a card); an index outside the page is ignored.
  void open_entry(int index);
  // "打开选中牌局": the selected list row.
  void open_selected();
  // The training marks changed (the notes sheet saved): the filters apply again when ready.
  void marks_changed();
  // "重置全部条件": empty search, every picker on its first item, a filter change.
  void reset_filters();
  // "筛选": shows or hides the filter panel.
  void toggle_filters();

  // Receives the accepted replay of an opened entry (the review screen opens it).
  std::function<void(History::ReplayResult)> open;
  // The scan's monotonic microseconds (steady_micros when empty); tests give a clock of their own.
  MicroClock clock;

  // State, for the review screen and for tests.
  const std::vector<std::string>& all_filenames() const { return scan_.files(); }
  const std::vector<HistoryFilter::Entry>& history_catalog() const { return scan_.catalog(); }
  int scan_cursor() const { return scan_.cursor(); }
  const std::vector<std::string>& filenames() const { return filenames_; }
  int page() const { return page_; }
  // What reading each file of the page gave ({"record": …} or {"error": …}).
  const std::vector<nlohmann::json>& entries() const { return entries_; }
  int list_offset() const { return list_offset_; }
  int restore_generation() const { return restore_generation_; }
  bool portrait() const { return portrait_; }
  bool use_bb() const { return use_bb_; }
  HistoryRules::Choices choices() const;
  HistoryFilter::Filters filter_values() const;
  // The row labels of the page on display.
  std::vector<QString> labels() const;

  QLineEdit* search_field() const { return search_; }
  const QTimer& search_timer() const { return debounce_; }
  QPushButton* filter_button() const { return filter_; }
  QFrame* filter_panel() const { return panel_; }
  QComboBox* picker(HistoryRules::Picker which) const { return pickers_[static_cast<std::size_t>(which)]; }
  QPushButton* reset_button() const { return reset_; }
  TouchScroll* card_column() const { return cards_; }
  const std::vector<HistoryCard*>& cards() const { return card_buttons_; }
  QListWidget* list() const { return list_; }
  QPushButton* open_button() const { return open_; }
  QPushButton* previous_button() const { return previous_; }
  QPushButton* next_button() const { return next_; }
  QLabel* status_line() const { return status_; }

 signals:
  // The page has frame work again (a scan started or a restore is pending).
  void frames_wanted();

 private:
  void scan_step();
  void show_status(const QString& text);
  void refill_in_place();
  void apply_layout();
  bool showing() const;
  void restore_scroll();
  void settle_cards();

  std::filesystem::path directory_;
  TrainingStore* store_ = nullptr;
  HistoryFilter::Scan scan_;
  std::vector<std::string> filenames_;
  std::vector<nlohmann::json> entries_;
  int page_ = 0;
  int list_offset_ = 0;
  int restore_generation_ = 0;
  int restore_frames_ = 0;
  int restore_for_ = 0;
  bool use_bb_ = true;
  bool portrait_ = true;

  QTimer debounce_;
  QVBoxLayout* layout_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* filter_ = nullptr;
  QFrame* panel_ = nullptr;
  std::array<QComboBox*, HistoryRules::PICKERS> pickers_{};
  QPushButton* reset_ = nullptr;
  TouchScroll* cards_ = nullptr;
  QWidget* card_holder_ = nullptr;
  QVBoxLayout* card_layout_ = nullptr;
  std::vector<HistoryCard*> card_buttons_;
  QListWidget* list_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* next_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace qm
