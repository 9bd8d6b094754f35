#include "ui/ai_inspector.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ai/trace_log.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

using nlohmann::json;
using nlohmann::ordered_json;

namespace InspectorRules {

const QString TALK_NOTE = QStringLiteral("本手该对手的公开发言；点气泡也能回到这里。");
const QString NO_TALK = QStringLiteral("这手暂时还没有发言。");
const QString REQUESTS_NOTE = QStringLiteral(
    "仅保留本次牌桌最近 160 次请求（最多 2 MB），退出或新建牌桌后清除。密钥与内部推理不记录。本手内容在结束后解锁。");
const QString NO_REQUESTS = QStringLiteral("这位对手还没有请求记录。");
const QString LOCKED = QStringLiteral("本手还没结束，发送内容与回复暂时隐藏。结束后再次点击该对手查看。");
const QString NO_RESPONSE = QStringLiteral("没有返回可见回复。");

namespace {

template <typename Json>
std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return "";
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->template get<std::string>() : std::string();
}

// A whole number of the member, or nothing.
template <typename Json>
bool whole(const Json& object, const char* key, long long& out) {
  if (!object.is_object()) return false;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  const double value = it->template get<double>();
  if (!std::isfinite(value) || value != std::floor(value) || std::abs(value) > 9.0e15) return false;
  out = static_cast<long long>(value);
  return true;
}

template <typename Json>
QString number_or(const Json& object, const char* key, const QString& absent) {
  long long value = 0;
  return whole(object, key, value) ? QString::number(value) : absent;
}

const ordered_json& member(const ordered_json& object, const char* key) {
  static const ordered_json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

}  // namespace

QString phase_text(const std::string& phase) {
  if (phase == "preflop") return QStringLiteral("翻牌前");
  if (phase == "flop") return QStringLiteral("翻牌");
  if (phase == "turn") return QStringLiteral("转牌");
  if (phase == "river") return QStringLiteral("河牌");
  if (phase == "complete") return QStringLiteral("结束");
  return QString();
}

QString state_text(const std::string& state) {
  if (state == "pending") return QStringLiteral("请求中");
  if (state == "complete") return QStringLiteral("已回复");
  if (state == "error") return QStringLiteral("失败");
  if (state == "retrying") return QStringLiteral("自动重试");
  if (state == "cancelled") return QStringLiteral("已取消");
  return QStringLiteral("未知");
}

QString entry_text(const ordered_json& entry, long long current_hand) {
  const ordered_json& context = member(entry, "context");
  long long hand = current_hand;
  whole(context, "hand", hand);
  long long attempt = 0;
  whole(entry, "attempt", attempt);
  const QString kind = text_of(context, "purpose") == "speech" ? QStringLiteral("发言") : QStringLiteral("决策");
  return QStringLiteral("第 %1 手 · %2 · %3 · %4\n%5 · 尝试 %6  ›")
      .arg(hand)
      .arg(phase_text(text_of(context, "phase")))
      .arg(kind)
      .arg(state_text(text_of(entry, "state")))
      .arg(UI::qtext(text_of(entry, "model")))
      .arg(attempt);
}

QString talk_text(const json& line) {
  long long event = 0;
  whole(line, "event", event);
  return QStringLiteral("“%1”\n行动步骤 %2").arg(UI::qtext(text_of(line, "text"))).arg(event);
}

json seat_dialogue(const json& dialogue, int seat) {
  json out = json::array();
  if (!dialogue.is_array()) return out;
  for (const json& line : dialogue) {
    long long owner = -1;
    if (whole(line, "seat", owner) && owner == seat) out.push_back(line);
  }
  return out;
}

QString attempt_line(const ordered_json& entry) {
  long long attempt = 0;
  long long limit = 0;
  long long elapsed = 0;
  whole(entry, "attempt", attempt);
  whole(entry, "limit", limit);
  const bool pending = text_of(entry, "state") == "pending";
  const QString time = !pending && whole(entry, "elapsed_ms", elapsed)
                           ? QStringLiteral("%1 秒").arg(static_cast<double>(elapsed) / 1000.0, 0, 'f', 2)
                           : QStringLiteral("尚未结束");
  return QStringLiteral("第 %1 次尝试 · 生成上限 %2 tokens · 耗时 %3").arg(attempt).arg(limit).arg(time);
}

QString reply_line(const ordered_json& entry) {
  const std::string finish = text_of(entry, "finish_reason");
  const ordered_json& usage = member(entry, "usage");
  const QString unknown = QStringLiteral("未知");
  return QStringLiteral("HTTP：%1 · 结束原因：%2\n输入 %3 / 输出 %4 / 推理 %5 tokens")
      .arg(number_or(entry, "http_status", unknown))
      .arg(finish.empty() ? QStringLiteral("未报告") : UI::qtext(finish))
      .arg(number_or(usage, "input_tokens", unknown))
      .arg(number_or(usage, "output_tokens", unknown))
      .arg(number_or(usage, "reasoning_tokens", unknown));
}

QString pretty(const ordered_json& value) {
  return UI::qtext(value.dump(2, ' ', false, ordered_json::error_handler_t::replace));
}

}  // namespace InspectorRules

namespace R = InspectorRules;

namespace {

void on_tap(QPushButton* button, std::function<void()> action) {
  QObject::connect(button, &QPushButton::clicked, button, [button, action = std::move(action)] {
    if (TouchScroll::may_activate(button)) action();
  });
}

// Selectable plain text as tall as its wrapped content, so the sheet scrolls rather than the box.
class FittedText : public QTextEdit {
 public:
  FittedText() {
    setReadOnly(true);
    setAcceptRichText(false);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                 " font-size: 13px; }")
                      .arg(UI::css(UI::FIELD))
                      .arg(UI::css(UI::TEXT))
                      .arg(UI::css(UI::BORDER)));
  }
  void show_text(const QString& text) {
    setPlainText(text);
    fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTextEdit::resizeEvent(event);
    if (event->oldSize().width() != event->size().width()) fit();
  }

 private:
  void fit() {
    document()->setTextWidth(viewport()->width());
    const int height = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth() + 8;
    setFixedHeight(std::max(40, height));
  }
};

QPushButton* tab_button(const QString& text) {
  QPushButton* b = UI::button(text, {}, UI::BUTTON, 44);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

AiInspector::AiInspector(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  tabs_ = new QWidget;
  auto* tabs = new QHBoxLayout(tabs_);
  tabs->setContentsMargins(0, 0, 0, 0);
  tabs->setSpacing(8);
  talk_tab_ = tab_button(R::TALK_TAB);
  requests_tab_ = tab_button(R::REQUESTS_TAB);
  on_tap(talk_tab_, [this] { show_tab(Tab::Talk); });
  on_tap(requests_tab_, [this] { show_tab(Tab::Requests); });
  tabs->addWidget(talk_tab_, 1);
  tabs->addWidget(requests_tab_, 1);
  column->addWidget(tabs_);

  note_ = UI::label(QString(), 14, UI::MUTED);
  column->addWidget(note_);
  empty_ = UI::label(QString(), 16, UI::MUTED);
  column->addWidget(empty_);
  list_ = new QWidget;
  list_->setObjectName("inspector_list");
  list_->setStyleSheet(QStringLiteral("QWidget#inspector_list { background: transparent; }"));
  list_column_ = new QVBoxLayout(list_);
  list_column_->setContentsMargins(0, 0, 0, 0);
  list_column_->setSpacing(8);
  column->addWidget(list_);
  more_ = UI::button(R::MORE, {}, UI::BUTTON, 44);
  on_tap(more_, [this] {
    limit_ += R::PAGE;
    rebuild();
  });
  column->addWidget(more_);
  clear_ = UI::button(R::CLEAR, {}, UI::FOLD, 44);
  on_tap(clear_, [this] {
    entries_.clear();
    limit_ = R::PAGE;
    rebuild();
    emit clear_requested();
  });
  column->addWidget(clear_);

  detail_page_ = new QWidget;
  detail_page_->setObjectName("inspector_detail");
  detail_page_->setStyleSheet(QStringLiteral("QWidget#inspector_detail { background: transparent; }"));
  auto* detail = new QVBoxLayout(detail_page_);
  detail->setContentsMargins(0, 0, 0, 0);
  detail->setSpacing(10);
  back_ = UI::button(R::BACK, {}, UI::BUTTON, 44);
  on_tap(back_, [this] { show_list(); });
  detail->addWidget(back_);
  summary_ = UI::label(QString(), 15, UI::TEXT);
  summary_->setTextFormat(Qt::PlainText);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detail->addWidget(summary_);
  error_ = UI::label(QString(), 15, UI::LOSS);
  error_->setTextFormat(Qt::PlainText);
  detail->addWidget(error_);
  outcome_ = UI::label(QString(), 15, UI::GOLD);
  outcome_->setTextFormat(Qt::PlainText);
  detail->addWidget(outcome_);
  locked_ = UI::label(R::LOCKED, 15, UI::MUTED);
  detail->addWidget(locked_);
  sent_heading_ = UI::label(R::SENT_HEADING, 16, UI::GOLD);
  detail->addWidget(sent_heading_);
  auto* request = new FittedText;
  request_ = request;
  detail->addWidget(request_);
  reply_heading_ = UI::label(R::REPLY_HEADING, 16, UI::GOLD);
  detail->addWidget(reply_heading_);
  auto* response = new FittedText;
  response_ = response;
  detail->addWidget(response_);
  copy_ = UI::button(R::COPY, {}, UI::BUTTON, 44);
  on_tap(copy_, [this] {
    if (const ordered_json* entry = listed_entry(detail_)) QGuiApplication::clipboard()->setText(R::pretty(*entry));
  });
  detail->addWidget(copy_);
  detail_page_->hide();
  column->addWidget(detail_page_);
}

void AiInspector::open(const ordered_json& entries, const json& dialogue, long long hand, bool complete, int seat) {
  entries_.clear();
  if (entries.is_array()) {
    for (const ordered_json& entry : entries) {
      if (entry.is_object()) entries_.push_back(entry);
    }
  }
  dialogue_ = R::seat_dialogue(dialogue, seat);
  hand_ = hand;
  complete_ = complete;
  seat_ = seat;
  limit_ = R::PAGE;
  const bool was_detail = detail_ >= 0;
  detail_ = -1;
  tab_ = entries_.empty() ? Tab::Talk : Tab::Requests;
  rebuild();
  if (was_detail) emit navigated(false);
}

void AiInspector::show_tab(Tab tab) {
  tab_ = tab;
  show_list();
}

void AiInspector::show_list() {
  const bool was_detail = detail_ >= 0;
  detail_ = -1;
  rebuild();
  if (was_detail) emit navigated(false);
}

const ordered_json* AiInspector::listed_entry(int listed) const {
  if (listed < 0 || listed >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[entries_.size() - 1 - static_cast<std::size_t>(listed)];
}

void AiInspector::show_detail(int listed) {
  const ordered_json* entry = listed_entry(listed);
  if (entry == nullptr) return;
  detail_ = listed;
  const auto text = [&](const char* key) {
    const auto it = entry->find(key);
    return it != entry->end() && it->is_string() ? UI::qtext(it->get<std::string>()) : QString();
  };
  summary_->setText(text("model") + QStringLiteral("\n") + text("url") + QStringLiteral("\n") + R::attempt_line(*entry) +
                    QStringLiteral("\n") + R::reply_line(*entry));
  const QString error = text("error");
  const QString outcome = text("outcome");
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
  outcome_->setText(outcome);
  outcome_->setVisible(!outcome.isEmpty());
  const bool open = ai::Trace::unlocked(*entry, hand_, complete_);
  locked_->setVisible(!open);
  for (QWidget* w : std::initializer_list<QWidget*>{sent_heading_, request_, reply_heading_, response_, copy_}) {
    w->setVisible(open);
  }
  if (open) {
    const auto request = entry->find("request");
    static_cast<FittedText*>(request_)->show_text(request == entry->end() ? QString() : R::pretty(*request));
    const QString response = text("response");
    static_cast<FittedText*>(response_)->show_text(response.isEmpty() ? R::NO_RESPONSE : response);
  } else {
    // Nothing of the hand in play stays in the widgets either.
    request_->clear();
    response_->clear();
  }
  tabs_->hide();
  note_->hide();
  empty_->hide();
  list_->hide();
  more_->hide();
  clear_->hide();
  detail_page_->show();
  emit navigated(true);
}

void AiInspector::rebuild() {
  // Old rows leave at once (deleted later: a tapped one may be among them).
  for (QPushButton* b : request_buttons_) {
    b->hide();
    b->setParent(nullptr);
    b->deleteLater();
  }
  request_buttons_.clear();
  for (QLabel* l : talk_labels_) {
    l->hide();
    l->setParent(nullptr);
    l->deleteLater();
  }
  talk_labels_.clear();
  detail_page_->hide();
  tabs_->show();
  note_->show();
  list_->show();
  const bool talk = tab_ == Tab::Talk;
  talk_tab_->setStyleSheet(UI::button_style(talk ? UI::GREEN : UI::BUTTON, 44));
  requests_tab_->setStyleSheet(UI::button_style(talk ? UI::BUTTON : UI::GREEN, 44));
  if (talk) {
    note_->setText(R::TALK_NOTE);
    empty_->setText(R::NO_TALK);
    empty_->setVisible(dialogue_.empty());
    for (const json& line : dialogue_) {
      QLabel* l = UI::label(R::talk_text(line), 16, UI::TEXT);
      l->setTextFormat(Qt::PlainText);
      list_column_->addWidget(l);
      l->show();
      talk_labels_.push_back(l);
    }
    more_->hide();
    clear_->hide();
    return;
  }
  note_->setText(R::REQUESTS_NOTE);
  empty_->setText(R::NO_REQUESTS);
  empty_->setVisible(entries_.empty());
  const int shown = std::min(limit_, static_cast<int>(entries_.size()));
  for (int listed = 0; listed < shown; ++listed) {
    QPushButton* b = UI::button(R::entry_text(*listed_entry(listed), hand_), {}, UI::BUTTON, 58);
    b->setStyleSheet(UI::button_style(UI::BUTTON, 58) +
                     QStringLiteral("QPushButton { text-align: left; padding: 6px 14px; }"));
    on_tap(b, [this, listed] { show_detail(listed); });
    list_column_->addWidget(b);
    b->show();
    request_buttons_.push_back(b);
  }
  more_->setVisible(static_cast<int>(entries_.size()) > limit_);
  clear_->setVisible(!entries_.empty());
}

}  // namespace qm
