#include "ui/coach_panel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "poker/decision_feedback.h"
#include "poker/money.h"
#include "poker/teaching.h"
#include "ui/card_view.h"
#include "ui/frame_driver.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace CoachRules {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
QString money(int chips, int big_blind, bool bb) { return q(UI::money(chips, big_blind, bb)); }

// An unsigned amount with two decimals in the chosen unit (the error of a value).
QString error_text(double chips, int big_blind, bool bb) {
  return bb ? QString::asprintf("%.2f BB", chips / std::max(1, big_blind)) : QString::asprintf("%.2f 筹码", chips);
}

}  // namespace

std::string decision_key(const std::string& session, const PlayerView& view) {
  return session + ":" + std::to_string(view.hand) + ":" + std::to_string(view.events.size());
}

bool hand_over(const PlayerView& view) { return view.phase == Phase::Complete; }

bool users_turn(const PlayerView& view) { return view.actor == 0 && !view.legal.empty() && !hand_over(view); }

QString advice_headline(const Analysis& analysis, int big_blind, bool bb) {
  if (analysis.action == "fold") return QStringLiteral("建议弃牌");
  if (analysis.action == "check") return QStringLiteral("建议过牌");
  if (analysis.action == "call") return QStringLiteral("建议跟注 ") + money(analysis.cost, big_blind, bb);
  if (analysis.action == "raise") return QStringLiteral("建议加注到 ") + money(analysis.amount, big_blind, bb);
  return QStringLiteral("建议");
}

std::vector<StrategyRow> strategy_rows(const Analysis& analysis, int big_blind, bool bb) {
  std::vector<StrategyRow> rows;
  if (analysis.strategy.shape != RiverStrategy::Shape::Solved) return rows;
  for (const StrategyFrequency& f : analysis.strategy.frequencies) {
    StrategyRow row;
    if (f.action == "fold") row.action = QStringLiteral("弃牌");
    else if (f.action == "check") row.action = QStringLiteral("过牌");
    else if (f.action == "call") row.action = QStringLiteral("跟注");
    else row.action = QStringLiteral("加到 ") + money(f.amount, big_blind, bb);
    row.frequency = QString::asprintf("%.0f%%", f.frequency * 100.0);
    row.value = std::isfinite(f.ev) ? q(Feedback::value_text(f.ev, big_blind, bb)) : QStringLiteral("—");
    row.advised = f.action == analysis.action && (f.action != "raise" || f.amount == analysis.amount);
    rows.push_back(std::move(row));
  }
  return rows;
}

Content running(const Advisor& job) {
  Content c;
  c.headline = QString::fromUtf8(RUNNING_HEADLINE);
  c.metrics = q(job.progress_text());
  c.reason = QString::fromUtf8(RUNNING_REASON);
  c.progress = std::clamp(static_cast<int>(100LL * job.samples() / std::max(1, job.target())), 0, 100);
  return c;
}

Content finished(const PlayerView& view, const Analysis& analysis, bool bb, bool detailed) {
  Content c;
  if (analysis.empty || !analysis.error.empty()) {
    c.headline = QString::fromUtf8(IDLE_HEADLINE);
    c.reason = analysis.error.empty() ? QString::fromUtf8(IDLE_REASON) : q(analysis.error);
    return c;
  }
  const int big_blind = view.big_blind;
  c.headline = advice_headline(analysis, big_blind, bb);
  c.metrics = analysis.cost > 0 ? QString::asprintf("预计分池份额 %.0f%% · 跟注门槛 %.0f%%", analysis.pot_equity * 100.0,
                                                    analysis.odds * 100.0)
                                : QString::asprintf("预计胜率 %.0f%% · 平局 %.0f%%", analysis.win * 100.0, analysis.tie * 100.0);
  c.numbers = (analysis.cost > 0 ? QStringLiteral("跟注 EV ") : QStringLiteral("过牌 EV ")) +
              q(Feedback::value_text(analysis.call_ev, big_blind, bb)) + QStringLiteral(" ± ") +
              error_text(analysis.ev_error, big_blind, bb) + QStringLiteral(" · 样本 %1").arg(analysis.samples);
  c.strategy = strategy_rows(analysis, big_blind, bb);
  const Explanation e = Teaching::explain(view, analysis, bb);
  std::string reason = e.status + "\n" + e.summary;
  if (detailed) reason += "\n\n" + e.context + "\n\n" + e.focus;
  c.reason = q(reason);
  return c;
}

Placement placement(const QRect& table, int dock_top, int board_bottom, int width, bool detailed, bool left_side) {
  Placement out;
  const int margin = 8;
  const int avatar_x = left_side ? table.left() + margin : table.right() + 1 - margin - AVATAR_WIDTH;
  out.avatar = QRect(avatar_x, table.bottom() + 1 - margin - AVATAR_HEIGHT, AVATAR_WIDTH, AVATAR_HEIGHT);
  const int height = std::min(detailed ? DETAILED_HEIGHT : BRIEF_HEIGHT, std::max(MIN_HEIGHT, dock_top - board_bottom - 16));
  const int top = std::max(table.top(), dock_top - DOCK_GAP - height);
  out.panel = QRect(SIDE_MARGIN, top, std::max(0, width - 2 * SIDE_MARGIN), height);
  return out;
}

}  // namespace CoachRules

// ---- The avatar ---------------------------------------------------------------------------------

CoachAvatar::CoachAvatar(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(CoachRules::AVATAR_WIDTH, CoachRules::AVATAR_HEIGHT);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QString::fromUtf8(CoachRules::AVATAR_TIP));
  // A tap never takes the focus from the hand loop's keys.
  setFocusPolicy(Qt::TabFocus);
}

void CoachAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The round face on a brass ring.
  const QRectF face(6, 2, 60, 60);
  QRadialGradient glow(face.center() - QPointF(8, 10), 44);
  glow.setColorAt(0, UI::GREEN.lighter(130));
  glow.setColorAt(1, UI::PANEL);
  p.setPen(QPen(UI::BRASS, hasFocus() || isDown() ? 3.0 : 2.0));
  p.setBrush(glow);
  p.drawEllipse(face);
  // Head and shoulders.
  p.setPen(Qt::NoPen);
  p.setBrush(UI::alpha(UI::TEXT, isDown() ? 200 : 235));
  const QRectF head(face.center().x() - 12, face.top() + 10, 24, 25);
  p.drawEllipse(head);
  QPainterPath shoulders;
  shoulders.moveTo(face.left() + 11, face.bottom() - 5);
  shoulders.cubicTo(face.left() + 14, face.top() + 37, face.right() - 14, face.top() + 37, face.right() - 11,
                    face.bottom() - 5);
  shoulders.closeSubpath();
  p.drawPath(shoulders);
  // The glasses: two round lenses and the bridge.
  p.setPen(QPen(UI::INK_DARK, 1.8));
  p.setBrush(UI::alpha(UI::SHEEN, 60));
  const double eye_y = head.top() + 11;
  p.drawEllipse(QPointF(head.center().x() - 5.5, eye_y), 4.6, 4.2);
  p.drawEllipse(QPointF(head.center().x() + 5.5, eye_y), 4.6, 4.2);
  p.drawLine(QPointF(head.center().x() - 1.0, eye_y), QPointF(head.center().x() + 1.0, eye_y));
  // The caption plate.
  const QRectF plate(8, 58, 56, 18);
  p.setBrush(UI::alpha(UI::SHADOW, 170));
  p.setPen(QPen(UI::alpha(UI::GOLD, 160), 1));
  p.drawRoundedRect(plate, 9, 9);
  p.setPen(UI::GOLD);
  p.setFont(UI::font(12, true));
  p.drawText(plate, Qt::AlignCenter, QStringLiteral("教练"));
}

// ---- The panel ----------------------------------------------------------------------------------

namespace {

// Seat 0's two cards, small and without animation; empty slots without two cards.
class HoleCards final : public QWidget {
 public:
  explicit HoleCards(QWidget* parent) : QWidget(parent) { setFixedSize(2 * CARD_W + GAP, CARD_H); }

  void set_cards(const std::vector<Card>& hole, bool four_color) {
    std::array<int, 2> cards{CardArt::EMPTY, CardArt::EMPTY};
    if (hole.size() == 2) cards = {hole[0], hole[1]};
    if (cards == cards_ && four_color == four_color_) return;
    cards_ = cards;
    four_color_ = four_color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 2; ++i) {
      CardArt::paint_card(p, QRectF(i * (CARD_W + GAP), 0, CARD_W, CARD_H), cards_[static_cast<std::size_t>(i)],
                          four_color_);
    }
  }

 private:
  static constexpr int CARD_W = 36;
  static constexpr int CARD_H = 50;
  static constexpr int GAP = 4;
  std::array<int, 2> cards_{CardArt::EMPTY, CardArt::EMPTY};
  bool four_color_ = false;
};

QPushButton* small_button(const QString& text, QWidget* parent) {
  auto* b = UI::button(text, {}, UI::BUTTON, 34, parent);
  // Clicks leave the keys with the hand loop.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

}  // namespace

CoachPanel::CoachPanel(QWidget* parent) : QFrame(parent), clock(steady_micros), driver_(FrameDriver::shared()) {
  setObjectName("coach");
  setStyleSheet(QStringLiteral("QFrame#coach { background: %1; border-radius: 14px; border: 1px solid %2; }")
                    .arg(UI::css(UI::PANEL))
                    .arg(UI::css(UI::alpha(UI::GOLD, 120))));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(4);

  // Title and the three buttons.
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  title_ = UI::label(QString::fromUtf8(CoachRules::TITLE), 15, UI::GOLD);
  title_->setWordWrap(false);
  header->addWidget(title_, 1);
  settings_button_ = small_button(QStringLiteral("设置"), this);
  details_button_ = small_button(QStringLiteral("详解"), this);
  collapse_button_ = small_button(QStringLiteral("收起"), this);
  for (QPushButton* b : {settings_button_, details_button_, collapse_button_}) header->addWidget(b);
  layout->addLayout(header);

  // The scrolling contents.
  scroll_ = TouchScroll::see_through(this);
  auto* body = new QWidget;
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(0, 2, 4, 2);
  content->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  cards_ = new HoleCards(body);
  top->addWidget(cards_, 0, Qt::AlignTop);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(2);
  headline_ = UI::label(QString::fromUtf8(CoachRules::IDLE_HEADLINE), 18, UI::TEXT);
  headline_->setStyleSheet(headline_->styleSheet() + QStringLiteral(" QLabel { font-weight: bold; }"));
  metrics_ = UI::label(QString(), 14, UI::GOLD);
  heading->addWidget(headline_);
  heading->addWidget(metrics_);
  top->addLayout(heading, 1);
  content->addLayout(top);
  numbers_ = UI::label(QString(), 14, UI::MUTED);
  content->addWidget(numbers_);
  strategy_box_ = new QWidget(body);
  strategy_grid_ = new QGridLayout(strategy_box_);
  strategy_grid_->setContentsMargins(0, 0, 0, 0);
  strategy_grid_->setHorizontalSpacing(8);
  strategy_grid_->setVerticalSpacing(1);
  strategy_box_->hide();
  content->addWidget(strategy_box_);
  progress_ = new QProgressBar(body);
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(6);
  progress_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                               .arg(UI::css(UI::FIELD))
                               .arg(UI::css(UI::TEAL)));
  progress_->hide();
  content->addWidget(progress_);
  reason_ = UI::label(QString(), 14, UI::TEXT);
  reason_->setTextFormat(Qt::PlainText);
  content->addWidget(reason_);
  ai_button_ = UI::button(QStringLiteral("AI 讲解 / 提问 ›"), {}, UI::BUTTON, 34, body);
  ai_button_->setFocusPolicy(Qt::TabFocus);
  ai_button_->hide();
  content->addWidget(ai_button_, 0, Qt::AlignLeft);
  content->addStretch(1);
  scroll_->setWidget(body);
  layout->addWidget(scroll_, 1);

  connect(settings_button_, &QPushButton::clicked, this, &CoachPanel::settings_requested);
  connect(details_button_, &QPushButton::clicked, this, &CoachPanel::details_requested);
  connect(collapse_button_, &QPushButton::clicked, this, &CoachPanel::collapse);
  connect(ai_button_, &QPushButton::clicked, this, [this] {
    if (TouchScroll::may_activate(ai_button_)) emit details_requested();
  });

  avatar_ = new CoachAvatar(parent);
  connect(avatar_, &QAbstractButton::clicked, this, &CoachPanel::toggle);
  apply_visibility();
}

CoachPanel::~CoachPanel() {
  if (driver_ && frame_token_ != 0) driver_->unsubscribe(frame_token_);
  delete avatar_.data();
}

void CoachPanel::set_frame_driver(FrameDriver* driver) {
  if (driver_ && frame_token_ != 0) driver_->unsubscribe(frame_token_);
  frame_token_ = 0;
  driver_ = driver;
  update_subscription();
}

void CoachPanel::configure(const Settings& settings) {
  settings_ = settings;
  if (!settings_.live_teaching) collapse();
  ai_button_->setVisible(settings_.ai_entry);
  if (has_view_) static_cast<HoleCards*>(cards_)->set_cards(view_.seats.empty() ? std::vector<Card>{} : view_.seats[0].hole, settings_.four_color);
  if (placed_) place(table_rect_, dock_top_, board_bottom_);
  render();
}

void CoachPanel::sync(const PlayerView& view, bool bb, bool enabled, bool available, const std::string& session) {
  // 1. The whole coach shows only when enabled and available.
  use_bb_ = bb;
  shown_ = enabled && available && settings_.live_teaching;
  if (!shown_) {
    collapse();
    return;
  }
  // 2. The view, the avatar's meaning and the cards.
  view_ = view;
  has_view_ = true;
  avatar_->setToolTip(QString::fromUtf8(CoachRules::hand_over(view) ? CoachRules::REVIEW_TIP : CoachRules::AVATAR_TIP));
  static_cast<HoleCards*>(cards_)->set_cards(view.seats.empty() ? std::vector<Card>{} : view.seats[0].hole,
                                             settings_.four_color);
  // 3. A new decision point forgets the old one's work.
  const std::string key = CoachRules::decision_key(session, view);
  if (key != key_) {
    key_ = key;
    drop_job();
    analysis_ = Analysis();
    if (!CoachRules::users_turn(view)) collapse();
    else if (settings_.automatic) expand();
    else if (expanded_) start();
  }
  apply_visibility();
  render();
}

void CoachPanel::place(const QRect& table, int dock_top, int board_bottom) {
  table_rect_ = table;
  dock_top_ = dock_top;
  board_bottom_ = board_bottom;
  placed_ = true;
  const int width = parentWidget() ? parentWidget()->width() : table.width();
  const CoachRules::Placement at =
      CoachRules::placement(table, dock_top, board_bottom, width, settings_.detailed, settings_.left_side);
  if (avatar_ && avatar_->geometry() != at.avatar) avatar_->setGeometry(at.avatar);
  if (geometry() != at.panel) setGeometry(at.panel);
}

void CoachPanel::toggle() {
  if (has_view_ && CoachRules::hand_over(view_)) {
    emit review_requested();
    return;
  }
  if (expanded_) collapse();
  else expand();
}

void CoachPanel::expand() {
  if (has_view_ && CoachRules::hand_over(view_)) {
    emit review_requested();
    return;
  }
  expanded_ = true;
  scroll_->reset_scroll(0);
  if (!job_ && analysis_.empty && analysis_.error.empty()) start();
  apply_visibility();
  render();
}

void CoachPanel::collapse() {
  expanded_ = false;
  drop_job();
  apply_visibility();
}

void CoachPanel::reset() {
  key_.clear();
  collapse();
  analysis_ = Analysis();
}

void CoachPanel::start() {
  if (!has_view_ || !CoachRules::users_turn(view_)) return;
  job_ = std::make_unique<Advisor>(view_);
  job_->set_solver_budget_ms(CoachRules::SOLVER_BUDGET_MS);
  job_->set_clock(clock);
  update_subscription();
}

void CoachPanel::drop_job() {
  job_.reset();
  update_subscription();
}

void CoachPanel::update_subscription() {
  const bool wanted = shown_ && expanded_ && job_ != nullptr && driver_;
  if (wanted && frame_token_ == 0) {
    frame_token_ = driver_->subscribe([this](std::int64_t, std::int64_t) { frame(); });
  } else if (!wanted && frame_token_ != 0) {
    if (driver_) driver_->unsubscribe(frame_token_);
    frame_token_ = 0;
  }
}

void CoachPanel::frame() {
  if (shown_ && expanded_ && job_) {
    run_for(*job_, CoachRules::FRAME_BUDGET_US, clock);
    if (job_->done()) {
      analysis_ = job_->result();
      job_.reset();
    }
    render();
  }
  update_subscription();
}

// The avatar stands where the open panel's lower corner lies, so it steps aside while the panel
// is open ("收起" and back close it).
void CoachPanel::apply_visibility() {
  if (avatar_) avatar_->setVisible(shown_ && !expanded_);
  setVisible(shown_ && expanded_);
}

void CoachPanel::render() {
  if (!expanded_) return;
  const CoachRules::Content next =
      job_ ? CoachRules::running(*job_)
           : CoachRules::finished(has_view_ ? view_ : PlayerView{}, has_view_ ? analysis_ : Analysis(), use_bb_,
                                  settings_.detailed);
  if (next == content_ && !content_.headline.isEmpty()) return;
  const bool rows_changed = next.strategy != content_.strategy;
  content_ = next;
  headline_->setText(content_.headline);
  metrics_->setText(content_.metrics);
  metrics_->setVisible(!content_.metrics.isEmpty());
  numbers_->setText(content_.numbers);
  numbers_->setVisible(!content_.numbers.isEmpty());
  progress_->setVisible(content_.progress >= 0);
  if (content_.progress >= 0) progress_->setValue(content_.progress);
  reason_->setText(content_.reason);
  if (rows_changed) {
    while (QLayoutItem* item = strategy_grid_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    // Two entries a row (action, share, value each), so up to six root actions take three
    // lines and stay in view with the numbers above them.
    for (std::size_t i = 0; i < content_.strategy.size(); ++i) {
      const CoachRules::StrategyRow& r = content_.strategy[i];
      const QColor color = r.advised ? UI::GOLD : UI::TEXT;
      auto* action = UI::label(r.action, 14, color);
      auto* frequency = UI::label(r.frequency, 14, color);
      auto* value = UI::label(r.value, 14, color);
      for (QLabel* l : {action, frequency, value}) l->setWordWrap(false);
      frequency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      const int row = static_cast<int>(i / 2);
      const int column = static_cast<int>(i % 2) * 4;
      strategy_grid_->addWidget(action, row, column);
      strategy_grid_->addWidget(frequency, row, column + 1);
      strategy_grid_->addWidget(value, row, column + 2);
    }
    strategy_grid_->setColumnMinimumWidth(3, 10);
    strategy_grid_->setColumnStretch(3, 1);
    strategy_box_->setVisible(!content_.strategy.empty());
  }
}

}  // namespace qm
