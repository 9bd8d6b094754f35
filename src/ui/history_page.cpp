#include "ui/history_page.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "poker/training_store.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace {

using nlohmann::json;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// How a card draws one line of its label: the date and the id quietly, the table and hand in
// bold, a net change in the colour of its sign.
struct LineLook {
  int size;
  bool bold;
  QColor color;
};

LineLook look_of(const QString& line, int index, int count) {
  if (count == 1) return {17, false, line.endsWith(QString::fromUtf8(HistoryRules::UNREADABLE)) ? UI::LOSS : UI::TEXT};
  if (line.startsWith(QStringLiteral("净变化 +"))) return {17, true, UI::WIN};
  if (line.startsWith(QStringLiteral("净变化 -"))) return {17, true, UI::LOSS};
  if (line.startsWith(QStringLiteral("净变化"))) return {17, true, UI::TEXT};
  if (line.startsWith(QStringLiteral("ID "))) return {14, false, UI::MUTED};
  if (index == 0) return {15, false, UI::MUTED};
  return {19, true, UI::TEXT};
}

}  // namespace

// ---- HistoryCard -------------------------------------------------------------------------------

HistoryCard::HistoryCard(const QString& label, QWidget* parent) : QAbstractButton(parent) {
  setText(label);
  setToolTip(label);
  setFixedHeight(HistoryRules::CARD_HEIGHT);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

QSize HistoryCard::sizeHint() const { return {400, HistoryRules::CARD_HEIGHT}; }

void HistoryCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QColor fill = UI::PANEL;
  if (isDown()) fill = fill.lighter(106);
  else if (underMouse()) fill = fill.lighter(115);
  p.setBrush(fill);
  p.setPen(QPen(hasFocus() ? UI::GOLD : UI::BORDER, hasFocus() ? 2.0 : 1.0));
  p.drawRoundedRect(box, 12, 12);
  // A gold edge on the left marks the card as a hand to open.
  p.setPen(Qt::NoPen);
  p.setBrush(UI::alpha(UI::GOLD, 150));
  p.drawRoundedRect(QRectF(box.left() + 6, box.top() + 14, 4, box.height() - 28), 2, 2);

  // Left-aligned lines, each cut with an ellipsis at the card's edge, clipped to the card.
  const QStringList lines = text().split(QLatin1Char('\n'));
  const QRectF inner = box.adjusted(22, 12, -16, -12);
  p.setClipRect(inner);
  std::vector<LineLook> looks;
  double total = 0;
  for (int i = 0; i < lines.size(); ++i) {
    looks.push_back(look_of(lines[i], i, static_cast<int>(lines.size())));
    total += QFontMetricsF(UI::font(looks.back().size, looks.back().bold)).height() + 2;
  }
  double y = inner.top() + std::max(0.0, (inner.height() - total) / 2);
  for (int i = 0; i < lines.size(); ++i) {
    const LineLook& look = looks[static_cast<std::size_t>(i)];
    const QFont font = UI::font(look.size, look.bold);
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(isEnabled() ? look.color : UI::MUTED);
    const QString shown = metrics.elidedText(lines[i], Qt::ElideRight, inner.width());
    p.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    y += metrics.height() + 2;
  }
}

// ---- HistoryPage -------------------------------------------------------------------------------

HistoryPage::HistoryPage(QWidget* parent) : QWidget(parent) {
  setObjectName("history_page");
  debounce_.setSingleShot(true);
  debounce_.setInterval(HistoryRules::SEARCH_DEBOUNCE_MS);
  connect(&debounce_, &QTimer::timeout, this, &HistoryPage::filter_changed);

  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);

  // Search and the filter button.
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(QString::fromUtf8(HistoryRules::PLACEHOLDER));
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(44);
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                        " border-radius: 10px; padding: 0px 10px; }"
                                        "QLineEdit:focus { border: 2px solid %4; }")
                             .arg(UI::css(UI::FIELD), UI::css(UI::TEXT), UI::css(UI::BORDER), UI::css(UI::GOLD)));
  top->addWidget(search_, 1);
  filter_ = UI::button(QString::fromUtf8(HistoryRules::FILTER), [this] { toggle_filters(); }, UI::BUTTON, 44, this);
  top->addWidget(filter_);
  layout_->addLayout(top);
  connect(search_, &QLineEdit::textEdited, this, [this] { debounce_.start(); });
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    debounce_.stop();
    search_->clearFocus();
    QGuiApplication::inputMethod()->hide();
    filter_changed();
  });

  // The filter panel: eight pickers in two columns, then the reset button. Hidden at first.
  panel_ = UI::panel(UI::PANEL, 12, 10, this);
  auto* panel_layout = static_cast<QVBoxLayout*>(panel_->layout());
  panel_layout->setSpacing(8);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  for (std::size_t i = 0; i < HistoryRules::PICKERS; ++i) {
    auto* box = new QComboBox(panel_);
    box->setMinimumHeight(42);
    box->setMinimumWidth(0);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const std::string& item : HistoryRules::picker_items(HistoryRules::PICKER_ORDER[i])) box->addItem(qs(item));
    connect(box, qOverload<int>(&QComboBox::activated), this, [this] { filter_changed(); });
    grid->addWidget(box, static_cast<int>(i / 2), static_cast<int>(i % 2));
    pickers_[i] = box;
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  panel_layout->addLayout(grid);
  reset_ = UI::button(QString::fromUtf8(HistoryRules::RESET), [this] { reset_filters(); }, UI::BUTTON, 42, panel_);
  panel_layout->addWidget(reset_);
  panel_->hide();
  layout_->addWidget(panel_);

  // The card column (portrait) and the list (wide layout).
  cards_ = new TouchScroll(this);
  cards_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
  cards_->viewport()->setAutoFillBackground(false);
  card_holder_ = new QWidget;
  card_holder_->setObjectName("history_cards");
  card_holder_->setStyleSheet(QStringLiteral("QWidget#history_cards { background: transparent; }"));
  card_layout_ = new QVBoxLayout(card_holder_);
  card_layout_->setContentsMargins(0, 0, 4, 0);
  card_layout_->setSpacing(10);
  card_layout_->addStretch(1);
  cards_->setWidget(card_holder_);
  layout_->addWidget(cards_, 1);

  list_ = new QListWidget(this);
  list_->setUniformItemSizes(true);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: 1px solid %3;"
                                      " border-radius: 10px; font-size: 16px; }"
                                      "QListWidget::item { padding: 10px 8px; border-bottom: 1px solid %3; }"
                                      "QListWidget::item:selected { background: %4; color: %2; }")
                           .arg(UI::css(UI::FIELD), UI::css(UI::TEXT), UI::css(UI::BORDER), UI::css(UI::GREEN)));
  connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { open_entry(list_->row(item)); });
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { open_->setEnabled(row >= 0); });
  layout_->addWidget(list_, 1);

  status_ = UI::label(QString(), 15, UI::MUTED, true, this);
  layout_->addWidget(status_);

  auto* pages = new QHBoxLayout;
  pages->setSpacing(8);
  previous_ = UI::button(QString::fromUtf8(HistoryRules::PREVIOUS), [this] { previous_page(); }, UI::BUTTON, 44, this);
  open_ = UI::button(QString::fromUtf8(HistoryRules::OPEN), [this] { open_selected(); }, UI::GREEN, 44, this);
  next_ = UI::button(QString::fromUtf8(HistoryRules::NEXT), [this] { next_page(); }, UI::BUTTON, 44, this);
  pages->addWidget(previous_, 1);
  pages->addWidget(open_, 2);
  pages->addWidget(next_, 1);
  layout_->addLayout(pages);
  previous_->setEnabled(false);
  next_->setEnabled(false);
  open_->setEnabled(false);

  apply_layout();
}

HistoryPage::~HistoryPage() = default;

bool HistoryPage::showing() const { return !isHidden() && isVisibleTo(window()); }

HistoryRules::Choices HistoryPage::choices() const {
  HistoryRules::Choices out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = pickers_[i]->currentIndex();
  return out;
}

HistoryFilter::Filters HistoryPage::filter_values() const {
  return HistoryRules::filters(search_->text().toStdString(), choices());
}

std::vector<QString> HistoryPage::labels() const {
  std::vector<QString> out;
  for (int row = 0; row < list_->count(); ++row) out.push_back(list_->item(row)->text());
  return out;
}

void HistoryPage::set_units(bool bb) {
  use_bb_ = bb;
  if (showing() && !scanning()) refill_in_place();
}

void HistoryPage::set_portrait(bool value) {
  portrait_ = value;
  apply_layout();
  if (showing() && !scanning()) refill_in_place();
}

void HistoryPage::apply_layout() {
  cards_->setVisible(portrait_);
  list_->setVisible(!portrait_);
  open_->setVisible(!portrait_);
}

void HistoryPage::refill_in_place() {
  list_offset_ = cards_->verticalScrollBar()->value();
  fill();
}

void HistoryPage::start() {
  // 3. The directory listed afresh; everything of the last visit but the page and scroll cleared.
  scan_ = HistoryFilter::Scan(directory_);
  filenames_.clear();
  entries_.clear();
  list_->clear();
  for (HistoryCard* card : card_buttons_) delete card;
  card_buttons_.clear();
  restore_frames_ = 0;
  ++restore_generation_;
  // 4. One scan step at once.
  scan_step();
  emit frames_wanted();
}

void HistoryPage::process(std::int64_t) {
  // The restore counts frames after the one that filled the page, so it goes first.
  if (restore_frames_ > 0 && --restore_frames_ == 0) restore_scroll();
  if (scanning()) scan_step();
}

void HistoryPage::scan_step() {
  // 1. At most 8 files and 3 ms.
  scan_.step(HistoryFilter::Scan::STEP_BUDGET_US, clock, HistoryFilter::Scan::MAX_FILES_PER_STEP);
  if (scanning()) {
    // 2. Paging waits for the catalog.
    previous_->setEnabled(false);
    next_->setEnabled(false);
    show_status(qs(HistoryRules::scanning_status(scan_.cursor(), scan_.files().size())));
    return;
  }
  // 3. Complete: the filters apply.
  apply_filter();
}

void HistoryPage::filter_changed() {
  page_ = 0;
  list_offset_ = 0;
  cards_->reset_scroll(0);
  filter_->setText(qs(HistoryRules::filter_label(choices())));
  if (!scanning()) apply_filter();
}

void HistoryPage::apply_filter() {
  using HistoryRules::Picker;
  const HistoryRules::Choices picked = choices();
  const int saved = picked[static_cast<std::size_t>(Picker::Saved)];
  const int tag = picked[static_cast<std::size_t>(Picker::Tag)];
  const std::vector<HistoryFilter::Entry>& catalog = scan_.catalog();
  std::vector<HistoryFilter::Entry> marked;
  const std::vector<HistoryFilter::Entry>* items = &catalog;
  // 1. The training marks first. The store's marks are an insertion-ordered map whose lookups
  // are linear, so they are indexed once here rather than searched per entry.
  if (store_ && (saved > 0 || tag > 0)) {
    std::unordered_map<std::string_view, const TrainingStore::Document*> marks;
    const auto found = store_->data.find("marks");
    if (found != store_->data.end() && found->is_object()) {
      marks.reserve(found->size());
      for (auto it = found->begin(); it != found->end(); ++it) marks.emplace(it.key(), &it.value());
    }
    static const TrainingStore::Document none;
    for (const HistoryFilter::Entry& entry : catalog) {
      const auto mark = entry.id.empty() ? marks.end() : marks.find(entry.id);
      if (HistoryRules::marks_keep(mark == marks.end() ? none : *mark->second, saved, tag)) marked.push_back(entry);
    }
    items = &marked;
  }
  // 2–4. Select and sort, clamp the page, fill it.
  filenames_ = HistoryFilter::select(*items, filter_values(), HistoryFilter::today());
  page_ = HistoryRules::clamp_page(page_, filenames_.size());
  fill();
}

void HistoryPage::fill() {
  // 1. The selected row is remembered; the rows, cards and entries of the last page go.
  const int remembered = std::max(0, list_->currentRow());
  list_->clear();
  for (HistoryCard* card : card_buttons_) delete card;
  card_buttons_.clear();
  entries_.clear();
  // 2. Paging.
  const std::size_t passing = filenames_.size();
  previous_->setEnabled(HistoryRules::previous_enabled(page_));
  next_->setEnabled(HistoryRules::next_enabled(page_, passing));
  // 3–4. Each file of the page read again: a row and a card.
  const auto [first, last] = HistoryRules::page_range(page_, passing);
  for (std::size_t i = first; i < last; ++i) {
    const std::string& name = filenames_[i];
    json loaded = History::read_record(directory_ / name);
    std::string label;
    if (const auto record = loaded.find("record"); record != loaded.end()) {
      bool starred = false, pending = false;
      const std::string id = History::hand_id(*record);
      if (store_ && id.rfind("QM-", 0) == 0) {
        const TrainingStore::Document mark = store_->mark(id);
        starred = mark["star"].is_boolean() && mark["star"].get<bool>();
        pending = mark["pending"].is_boolean() && mark["pending"].get<bool>();
      }
      label = HistoryRules::record_label(*record, name, portrait_, use_bb_, starred, pending);
    } else {
      label = HistoryRules::unreadable_label(name);
    }
    entries_.push_back(std::move(loaded));
    const QString text = qs(label);
    list_->addItem(text);
    list_->item(list_->count() - 1)->setToolTip(text);
    auto* card = new HistoryCard(text, card_holder_);
    const int index = static_cast<int>(i - first);
    connect(card, &QAbstractButton::clicked, this, [this, card, index] {
      // The release that ends a drag of the column is not a tap.
      if (!TouchScroll::may_activate(card)) return;
      list_offset_ = cards_->verticalScrollBar()->value();
      list_->setCurrentRow(index);
      open_entry(index);
    });
    card_layout_->insertWidget(card_layout_->count() - 1, card);
    // Shown now rather than when the layout's queued show arrives, so the column measures it.
    card->show();
    card_buttons_.push_back(card);
  }
  settle_cards();
  // 5. The scroll position comes back once the column has laid out the new cards.
  ++restore_generation_;
  restore_for_ = restore_generation_;
  restore_frames_ = HistoryRules::RESTORE_FRAMES;
  emit frames_wanted();
  // 6. The remembered row, or the last one of a shorter page.
  if (list_->count() > 0) list_->setCurrentRow(std::min(remembered, list_->count() - 1));
  // 7. Status.
  show_status(qs(HistoryRules::status(passing, scan_.files().size(), page_)));
}

void HistoryPage::settle_cards() {
  // The column sizes its content from the cards' layout at once, rather than a few posted layout
  // requests later, so the cards never show squeezed over each other and a restored scroll
  // position has its full range.
  card_layout_->activate();
  QEvent request(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(cards_, &request);
}

void HistoryPage::restore_scroll() {
  if (restore_for_ != restore_generation_ || !showing() || cards_->pointer() != TouchScroll::NO_POINTER) return;
  settle_cards();
  cards_->reset_scroll(list_offset_);
}

void HistoryPage::previous_page() {
  if (!HistoryRules::previous_enabled(page_) || scanning()) return;
  --page_;
  list_offset_ = 0;
  cards_->reset_scroll(0);
  fill();
}

void HistoryPage::next_page() {
  if (!HistoryRules::next_enabled(page_, filenames_.size()) || scanning()) return;
  ++page_;
  list_offset_ = 0;
  cards_->reset_scroll(0);
  fill();
}

void HistoryPage::open_entry(int index) {
  // 1. Only entries of the page.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  const json& loaded = entries_[static_cast<std::size_t>(index)];
  // 2. A file that could not be read says why, and the page stays.
  const auto record = loaded.find("record");
  if (record == loaded.end()) {
    const auto error = loaded.find("error");
    show_status(error != loaded.end() && error->is_string() ? qs(error->get<std::string>()) : QString());
    return;
  }
  // 3. The rules check.
  History::ReplayResult replay = History::replay(*record);
  if (!replay.ok()) {
    show_status(qs(HistoryRules::open_error(replay.error)));
    return;
  }
  // 4. The replay.
  if (open) open(std::move(replay));
}

void HistoryPage::open_selected() { open_entry(list_->currentRow()); }

void HistoryPage::marks_changed() {
  if (showing() && !scanning()) {
    list_offset_ = cards_->verticalScrollBar()->value();
    apply_filter();
  }
}

void HistoryPage::reset_filters() {
  debounce_.stop();
  search_->clear();
  for (QComboBox* box : pickers_) box->setCurrentIndex(0);
  filter_changed();
}

void HistoryPage::toggle_filters() { panel_->setVisible(panel_->isHidden()); }

void HistoryPage::show_status(const QString& text) {
  status_->setText(text);
  status_->setToolTip(text);
}

}  // namespace qm
