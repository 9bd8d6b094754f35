// HandNotes: the bottom sheet in which the user marks one stored hand — star it, put it on the
// review list, press any of the training tags and write a free note. The marks live in the
// training store under the hand id; the hand's "seen" flag is never shown and is kept as stored.
// Saving writes the whole mark through TrainingStore::set_mark and closes the sheet only when
// the store saved it; a refused or failed save keeps the sheet open with the reason in its
// status line. Closing without saving discards the edits (the next edit() reloads the store).
// A child sheet of the review screen: it takes the review screen's slot and is not registered
// with the overlay host, so the review screen routes the back key to it while it is open.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include <QString>

#include "poker/training_store.h"
#include "ui/bottom_sheet.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qm {

namespace HandNotesRules {

inline constexpr int MAX_NOTE = 2000;
inline constexpr int NOTE_HEIGHT = 140;
inline constexpr std::string_view TOO_LONG = "备注最多 2000 字，请缩短后保存。";

QString heading();
QString status_line(const std::string& id);
// Characters as the store counts them (code points), not UTF-16 units.
int note_length(const QString& note);
bool note_fits(const QString& note);
// Whether a stored mark lists the tag.
bool has_tag(const TrainingStore::Document& mark, std::string_view tag);
// The mark to store: a copy of `stored` (so "seen" and anything else kept) with the two flags,
// the note and the pressed tags in the store's tag order (pressed[i] is TrainingStore::TAGS[i]).
TrainingStore::Document updated_mark(const TrainingStore::Document& stored, bool star, bool pending,
                                     const std::array<bool, TrainingStore::TAGS.size()>& pressed,
                                     const std::string& note);

}  // namespace HandNotesRules

class HandNotes final : public BottomSheet {
  Q_OBJECT

 public:
  explicit HandNotes(QWidget* host);

  // Loads the hand's mark into the controls and opens the sheet "收藏与备注". A null store or
  // an empty id opens nothing.
  void edit(TrainingStore* store, const std::string& id);

  const std::string& hand_id() const { return id_; }
  QPushButton* star_switch() const { return star_; }
  QPushButton* pending_switch() const { return pending_; }
  QPushButton* tag_button(std::size_t index) const { return tags_[index]; }
  QPlainTextEdit* note_field() const { return note_; }
  QLabel* status() const { return status_; }
  QPushButton* save_button() const { return save_; }

  // "保存标记与备注": refuses an over-long note, else stores the mark; closes and emits saved
  // only after a successful save.
  void _save();

 signals:
  void saved();

 private:
  QPushButton* make_switch(const QString& title);
  void show_switch(QPushButton* button, bool on);

  TrainingStore* store_ = nullptr;
  std::string id_;
  QPushButton* star_ = nullptr;
  QPushButton* pending_ = nullptr;
  std::array<QPushButton*, TrainingStore::TAGS.size()> tags_{};
  QPlainTextEdit* note_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace qm
