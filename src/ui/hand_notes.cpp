#include "ui/hand_notes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/settings_screen.h"
#include "ui/style.h"

namespace qm {

namespace HandNotesRules {

QString heading() { return QStringLiteral("收藏与备注"); }

QString status_line(const std::string& id) { return QStringLiteral("ID ") + QString::fromStdString(id); }

int note_length(const QString& note) { return static_cast<int>(note.toUcs4().size()); }

bool note_fits(const QString& note) { return note_length(note) <= MAX_NOTE; }

bool has_tag(const TrainingStore::Document& mark, std::string_view tag) {
  const auto tags = mark.find("tags");
  if (tags == mark.end() || !tags->is_array()) return false;
  for (const auto& value : *tags) {
    if (value.is_string() && value.get_ref<const std::string&>() == tag) return true;
  }
  return false;
}

TrainingStore::Document updated_mark(const TrainingStore::Document& stored, bool star, bool pending,
                                     const std::array<bool, TrainingStore::TAGS.size()>& pressed,
                                     const std::string& note) {
  TrainingStore::Document mark = stored.is_object() ? stored : TrainingStore::Document::object();
  mark["star"] = star;
  mark["pending"] = pending;
  mark["note"] = note;
  TrainingStore::Document tags = TrainingStore::Document::array();
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) {
    if (pressed[i]) tags.push_back(std::string(TrainingStore::TAGS[i]));
  }
  mark["tags"] = std::move(tags);
  return mark;
}

}  // namespace HandNotesRules

namespace R = HandNotesRules;

namespace {

// A pressed toggle reads at a glance: the green of a chosen unit, framed in light text.
QString toggle_style(int height) {
  return UI::button_style(UI::BUTTON, height) +
         QStringLiteral("QPushButton:checked { background: %1; border: 1px solid %2; }")
             .arg(UI::css(UI::GREEN), UI::css(UI::TEXT));
}

}  // namespace

HandNotes::HandNotes(QWidget* host) : BottomSheet(host, Navigation::Overlay::Review) {
  star_ = make_switch(QStringLiteral("收藏这手牌"));
  pending_ = make_switch(QStringLiteral("加入待复习"));

  auto* tag_grid = new QGridLayout;
  tag_grid->setHorizontalSpacing(10);
  tag_grid->setVerticalSpacing(10);
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) {
    auto* b = UI::button(QString::fromUtf8(TrainingStore::TAGS[i].data(), static_cast<qsizetype>(TrainingStore::TAGS[i].size())),
                         {}, UI::BUTTON, 44);
    b->setCheckable(true);
    b->setStyleSheet(toggle_style(44));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tag_grid->addWidget(b, static_cast<int>(i / 2), static_cast<int>(i % 2));
    tags_[i] = b;
  }
  content()->addLayout(tag_grid);

  note_ = new QPlainTextEdit;
  note_->setPlaceholderText(QStringLiteral("当时为什么犹豫？下次想观察什么？（最多 2000 字）"));
  note_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  note_->setFixedHeight(R::NOTE_HEIGHT);
  content()->addWidget(note_);

  status_ = UI::label(QString(), 15, UI::MUTED);
  status_->setTextFormat(Qt::PlainText);
  content()->addWidget(status_);
  content()->addStretch(1);

  save_ = UI::button(QStringLiteral("保存标记与备注"), [this] { _save(); }, UI::GREEN, 50);
  save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  footer()->addWidget(save_);
}

QPushButton* HandNotes::make_switch(const QString& title) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  auto* name = UI::label(title, 18, UI::TEXT);
  name->setWordWrap(false);
  row->addWidget(name, 1);
  auto* b = UI::button(SettingsRules::toggle_text(false), {}, UI::BUTTON, 46);
  b->setCheckable(true);
  // One width for both states, so the switch does not jump when its text changes.
  b->setStyleSheet(toggle_style(46) + QStringLiteral("QPushButton { min-width: 130px; max-width: 130px; }"));
  b->setAccessibleName(title);
  connect(b, &QPushButton::toggled, this, [this, b](bool on) { show_switch(b, on); });
  row->addWidget(b);
  content()->addLayout(row);
  return b;
}

void HandNotes::show_switch(QPushButton* button, bool on) { button->setText(SettingsRules::toggle_text(on)); }

void HandNotes::edit(TrainingStore* store, const std::string& id) {
  if (!store || id.empty()) return;
  store_ = store;
  id_ = id;
  const TrainingStore::Document mark = store->mark(id);
  const auto flag = [&](const char* key) {
    const auto found = mark.find(key);
    return found != mark.end() && found->is_boolean() && found->get<bool>();
  };
  star_->setChecked(flag("star"));
  pending_->setChecked(flag("pending"));
  show_switch(star_, star_->isChecked());
  show_switch(pending_, pending_->isChecked());
  for (std::size_t i = 0; i < tags_.size(); ++i) tags_[i]->setChecked(R::has_tag(mark, TrainingStore::TAGS[i]));
  const auto note = mark.find("note");
  note_->setPlainText(note != mark.end() && note->is_string() ? QString::fromStdString(note->get<std::string>())
                                                              : QString());
  status_->setText(R::status_line(id));
  open(R::heading());
}

void HandNotes::_save() {
  if (!store_ || id_.empty()) return;
  // 1. An over-long note is refused before anything changes.
  const QString note = note_->toPlainText();
  if (!R::note_fits(note)) {
    status_->setText(QString::fromUtf8(R::TOO_LONG.data(), static_cast<qsizetype>(R::TOO_LONG.size())));
    return;
  }
  // 2. A fresh copy of the stored mark, so "seen" (set by a replay meanwhile) stays.
  std::array<bool, TrainingStore::TAGS.size()> pressed{};
  for (std::size_t i = 0; i < tags_.size(); ++i) pressed[i] = tags_[i]->isChecked();
  const TrainingStore::Document mark =
      R::updated_mark(store_->mark(id_), star_->isChecked(), pending_->isChecked(), pressed, note.toStdString());
  // 3. A failed save keeps the sheet open; the change is in the store's memory all the same.
  if (!store_->set_mark(id_, mark)) {
    status_->setText(store_->error.empty() ? QString::fromUtf8(TrainingStore::WRITE_FAILED.data(),
                                                               static_cast<qsizetype>(TrainingStore::WRITE_FAILED.size()))
                                           : QString::fromStdString(store_->error));
    return;
  }
  // 4. Closing hides the on-screen keyboard on phones.
  close_sheet();
  emit saved();
}

}  // namespace qm
