#include "ui/table_view.h"

#include "poker/shown_names.h"
#include "poker/store_io.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/card_view.h"
#include "ui/frame_driver.h"
#include "ui/money.h"
#include "ui/money_display.h"
#include "ui/outcome.h"
#include "ui/seat_badge.h"
#include "ui/style.h"

namespace qm {

namespace {

using UI::qtext;

using TableLayout::SeatSize;

// The shared integer check of stored data, as a value when it passes.
std::optional<long long> integer_in(const nlohmann::json& value, long long low, long long high) {
  if (!Store::is_integer(value, low, high)) return std::nullopt;
  return Store::integer_value(value);
}

struct PanelParts {
  std::array<QRectF, 2> cards;
  QRectF name, stack, status;
  QPointF dealer, blind;
  double badge_radius;
};

PanelParts panel_parts(const QRectF& p, SeatSize size) {
  PanelParts parts;
  const QSizeF card = TableLayout::card_size(size);
  switch (size) {
    case SeatSize::User:
    case SeatSize::HeadsUp: {
      const double top = p.top() + (p.height() - card.height()) / 2;
      parts.cards[0] = QRectF(QPointF(p.left() + 10, top), card);
      parts.cards[1] = QRectF(QPointF(p.left() + 16 + card.width(), top), card);
      const double text_left = parts.cards[1].right() + 8;
      const QRectF column(text_left, p.top(), p.right() - 8 - text_left, p.height());
      if (size == SeatSize::User) {
        parts.name = QRectF(column.left(), p.top() + 14, column.width(), 26);
        parts.stack = QRectF(column.left(), p.top() + 44, column.width(), 52);
      } else {
        parts.name = QRectF(column.left(), p.top() + 10, column.width(), 24);
        parts.stack = QRectF(column.left(), p.top() + 36, column.width(), 40);
        parts.status = QRectF(column.left() - 2, p.top() + 76, column.width() + 4, 20);
      }
      // Badges sit on the edge away from the seat's bet marker.
      const double y = size == SeatSize::User ? p.top() : p.bottom();
      parts.dealer = QPointF(p.right() - 18, y);
      parts.blind = QPointF(p.right() - 46, y);
      parts.badge_radius = 12;
      break;
    }
    default: {
      parts.name = QRectF(p.left() + 20, p.top() + 3, p.width() - 40, 19);
      const double cards_w = 2 * card.width() + 4;
      const double left = p.center().x() - cards_w / 2;
      parts.cards[0] = QRectF(QPointF(left, p.top() + 23), card);
      parts.cards[1] = QRectF(QPointF(left + card.width() + 4, p.top() + 23), card);
      parts.stack = QRectF(p.left() + 4, p.top() + 67, p.width() - 8, 30);
      parts.status = QRectF(p.left() + 2, p.top() + 98, p.width() - 4, 17);
      parts.dealer = QPointF(p.right() - 11, p.top() + 11);
      parts.blind = QPointF(p.left() + 11, p.top() + 11);
      parts.badge_radius = 9;
      break;
    }
  }
  return parts;
}

// A seat's last action as its status line names it; other actions name nothing.
QString action_name(const std::string& action) {
  return is_action_name(action) ? UI::qtext(action_text(action)) : QString();
}

QColor felt_colour(int theme, bool inner) {
  if (theme == 1) return inner ? UI::FELT_BLUE : UI::FELT_BLUE_EDGE;
  return inner ? UI::FELT_GREEN : UI::FELT_GREEN_EDGE;
}

}  // namespace

QString street_name(Phase phase) {
  const std::string_view name = phase_text(phase);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

TableScene build_table_scene(const PlayerView& view, bool use_bb, bool paused, QSizeF size) {
  TableScene scene;
  scene.size = size;
  scene.hand = view.hand;
  scene.big_blind = view.big_blind;
  scene.use_bb = use_bb;
  scene.paused = paused;
  const bool complete = view.phase == Phase::Complete && view.result.valid;
  scene.complete = complete;
  const int n = static_cast<int>(view.seats.size());
  const int bb = view.big_blind;
  auto money = [&](int chips) { return qtext(UI::money(chips, bb, use_bb)); };

  // Each seat's last action event.
  std::vector<const TableEvent*> last_action(n, nullptr);
  for (const TableEvent& e : view.events) {
    if (e.kind == EventKind::Action && e.seat >= 0 && e.seat < n) last_action[e.seat] = &e;
  }

  scene.centre = TableLayout::centre_block(n, size);
  scene.seats.resize(n);
  for (int i = 0; i < n; ++i) {
    const Seat& seat = view.seats[i];
    SeatScene& s = scene.seats[i];
    s.id = i;
    s.size = TableLayout::seat_size(n, i);
    s.panel = TableLayout::seat_rect(n, i, size);
    s.active = view.actor == i;
    const int payout = complete && i < static_cast<int>(view.result.payouts.size()) ? view.result.payouts[i] : 0;
    s.winner = complete && payout > 0;
    s.frame = s.active ? UI::GOLD : s.winner ? UI::WIN : QColor();
    s.opacity = seat.folded || !seat.in_hand ? 0.55 : 1.0;
    s.name = i == 0 ? QStringLiteral("你") : qtext(seat.name);
    s.name_color = s.active ? UI::GOLD : UI::TEXT;
    s.dealer = view.button == i;
    s.blind = view.small_blind_seat == i ? QStringLiteral("SB") : view.big_blind_seat == i ? QStringLiteral("BB") : QString();
    s.bet = seat.street_bet;
    s.marker_visible = seat.street_bet > 0 && !complete;
    s.stack = seat.stack;

    // Cards: the faces the view holds, backs for hidden cards of a seat in the hand, empty
    // slots otherwise. A folded opponent's cards leave the table; the user keeps seeing theirs.
    s.cards_shown = seat.in_hand && (i == 0 || !seat.folded);
    for (int c = 0; c < 2; ++c) {
      if (!seat.in_hand) s.cards[c] = CardArt::EMPTY;
      else if (c < static_cast<int>(seat.hole.size())) s.cards[c] = seat.hole[c];
      else s.cards[c] = CardArt::FACE_DOWN;
    }

    // Status line, first match wins.
    if (!seat.in_hand) s.status = QStringLiteral("已出局");
    else if (complete) s.status = qtext(Outcome::net_text(view, i, use_bb));
    else if (seat.folded) s.status = QStringLiteral("已弃牌");
    else if (seat.stack == 0) s.status = QStringLiteral("全押");
    else if (s.active) s.status = paused ? QStringLiteral("已暂停") : i == 0 ? QStringLiteral("轮到你") : QStringLiteral("思考中");
    else if (last_action[i] && last_action[i]->phase == view.phase) s.status = action_name(last_action[i]->action);
    s.status_color = s.active ? UI::GOLD : s.winner ? UI::WIN : UI::MUTED;

    s.tooltip = QStringLiteral("%1%2\n剩余筹码 %3 · 本轮投入 %4")
                    .arg(s.name, seat.style.empty() ? QString() : QStringLiteral(" · ") + qtext(seat.style),
                         money(seat.stack), money(seat.street_bet));
    if (complete) {
      s.tooltip += QStringLiteral("\n分得 ") + money(payout) + QStringLiteral(" · ") +
                   qtext(Outcome::net_text(view, i, use_bb));
      const auto rank = view.result.ranks.find(i);
      if (rank != view.result.ranks.end() && !rank->second.empty()) {
        s.tooltip += QStringLiteral("\n牌型：") + qtext(rank->second.name);
      }
    }

    const PanelParts parts = panel_parts(s.panel, s.size);
    s.card_rects = parts.cards;
    s.name_rect = parts.name;
    s.stack_rect = parts.stack;
    s.status_rect = parts.status;
    s.dealer_at = parts.dealer;
    s.blind_at = parts.blind;
    s.badge_radius = parts.badge_radius;
  }

  // The centre block.
  scene.street = street_name(view.phase);
  scene.pot_caption = complete ? QStringLiteral("已分配") : QStringLiteral("总底池");
  scene.pot = complete ? view.result.pot : view.pot;
  for (int i = 0; i < 5; ++i) scene.board[i] = i < static_cast<int>(view.board.size()) ? view.board[i] : CardArt::EMPTY;
  if (complete) {
    scene.result = qtext(Outcome::summary(view));
    const int net = Outcome::net(view, 0);
    scene.result_color = net > 0 ? UI::WIN : net < 0 ? UI::LOSS : UI::GOLD;
    scene.result_key = QString::number(view.hand) + QStringLiteral(":") + scene.result;
  }

  // Bet markers: first placement, then the search for free spots.
  TableLayout::MarkerInput markers;
  markers.view = size;
  markers.board = scene.centre.board;
  markers.pot = scene.centre.pot_obstacle();
  for (const SeatScene& s : scene.seats) {
    markers.panels.push_back(s.panel);
    markers.markers.push_back(TableLayout::first_marker(n, s.id, s.panel, size, markers.pot));
    markers.visible.push_back(s.marker_visible);
  }
  const std::vector<QRectF> placed = TableLayout::place_markers(markers);
  for (int i = 0; i < n; ++i) scene.seats[i].marker = placed[i];
  return scene;
}

QString speech_cut(const QString& text) {
  const QList<uint> points = text.toUcs4();
  if (points.size() <= SPEECH_CHARS) return text;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), SPEECH_CHARS);
}

std::optional<SpeechLine> latest_speech(const PlayerView& view, const nlohmann::json& lines, bool pinned) {
  if (!lines.is_array()) return std::nullopt;
  const int n = static_cast<int>(view.seats.size());
  const long long events = static_cast<long long>(view.events.size());
  const bool running = view.phase != Phase::Complete && view.phase != Phase::Idle;
  std::optional<SpeechLine> found;
  for (const nlohmann::json& line : lines) {
    if (!line.is_object()) continue;
    const auto seat_it = line.find("seat");
    const auto event_it = line.find("event");
    const auto text_it = line.find("text");
    if (seat_it == line.end() || event_it == line.end() || text_it == line.end() || !text_it->is_string()) continue;
    const auto seat = integer_in(*seat_it, 1, n - 1);
    const auto event = integer_in(*event_it, 0, events);
    if (!seat || !event) continue;
    if (!pinned) {
      if (!running) continue;
      bool stale = false;
      for (long long k = *event; k < events && !stale; ++k) {
        const TableEvent& e = view.events[static_cast<std::size_t>(k)];
        stale = e.kind == EventKind::Street || (e.kind == EventKind::Action && e.seat == *seat);
      }
      if (stale) continue;
    }
    found = SpeechLine{static_cast<int>(*seat), static_cast<int>(*event),
                       QString::fromStdString(text_it->get<std::string>())};
  }
  return found;
}

TableView::TableView(QWidget* parent) : QWidget(parent), clock(UI::steady_ms) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  speech_timer_.setSingleShot(true);
  connect(&speech_timer_, &QTimer::timeout, this, &TableView::tick);
  scene_ = build_table_scene(view_, use_bb_, paused_, QSizeF(size()));
}

TableView::~TableView() { stop_animation(); }

void TableView::update_table(const PlayerView& view, bool use_bb, bool paused) {
  // The bubble belongs to one hand.
  if (view.hand != speech_.hand) {
    clear_speech();
    speech_.hand = view.hand;
  }
  view_ = view;
  has_view_ = true;
  use_bb_ = use_bb;
  paused_ = paused;
  const TableScene before = std::move(scene_);
  scene_ = build_table_scene(view_, use_bb_, paused_, QSizeF(size()));
  if (scene_.complete) {
    if (scene_.result_key != shown_result_key_) {
      shown_result_key_ = scene_.result_key;
      result_started_ = motion_ ? clock() : -1;
    }
  } else {
    result_started_ = -1;
  }
  note_new_cards(before);
  layout_speech();
  start_animation();
  update();
}

void TableView::note_new_cards(const TableScene& before) {
  if (!motion_) {
    card_slides_.clear();
    return;
  }
  const qint64 now = clock();
  auto note = [&](const QString& slot, int card, int previous) {
    if (card >= 0 && card != previous) card_slides_[slot] = {card, now};
  };
  for (int i = 0; i < 5; ++i) note(QStringLiteral("b%1").arg(i), scene_.board[i], before.board[i]);
  for (const SeatScene& s : scene_.seats) {
    for (int c = 0; c < 2; ++c) {
      const int previous = s.id < static_cast<int>(before.seats.size()) ? before.seats[s.id].cards[c] : CardArt::EMPTY;
      note(QStringLiteral("s%1c%2").arg(s.id).arg(c), s.cards[c], previous);
    }
  }
  for (auto it = card_slides_.begin(); it != card_slides_.end();) {
    it = now - it->second.second >= 220 ? card_slides_.erase(it) : std::next(it);
  }
}

void TableView::start_animation() {
  if ((result_started_ < 0 && card_slides_.empty()) || frame_token_) return;
  frame_token_ = FrameDriver::shared()->subscribe([this](std::int64_t, std::int64_t) {
    update();
    // Fades and slides are timed on the view's own clock, so tests can step them.
    const qint64 now = clock();
    bool busy = result_started_ >= 0 && now - result_started_ < 650;
    for (const auto& [slot, slide] : card_slides_) busy = busy || now - slide.second < 220;
    if (!busy) stop_animation();
  });
}

void TableView::stop_animation() {
  if (frame_token_) FrameDriver::shared()->unsubscribe(std::exchange(frame_token_, 0));
}

double TableView::result_opacity() const {
  if (result_started_ < 0) return 1.0;
  return std::clamp((clock() - result_started_) / 450.0, 0.0, 1.0);
}

double TableView::status_opacity() const {
  if (result_started_ < 0) return 1.0;
  return 0.2 + 0.8 * std::clamp((clock() - result_started_) / 650.0, 0.0, 1.0);
}

void TableView::sync_speech(const nlohmann::json& lines, bool pinned) {
  if (!has_view_) return;
  speech_lines_ = lines.is_array() ? lines : nlohmann::json::array();
  speech_pinned_ = pinned;
  const std::optional<SpeechLine> line = latest_speech(view_, speech_lines_, pinned);
  if (!line) {
    clear_speech();
    return;
  }
  const QString key = QStringLiteral("%1:%2:%3:%4").arg(view_.hand).arg(line->seat).arg(line->event).arg(line->text);
  if (key == speech_.key && speech_.visible) return;
  speech_.key = key;
  speech_.seat = line->seat;
  speech_.hand = view_.hand;
  speech_.text = speech_cut(line->text);
  speech_.visible = true;
  speech_.hide_at = pinned ? 0 : clock() + SPEECH_MS;
  if (speech_.hide_at > 0) speech_timer_.start(static_cast<int>(SPEECH_MS));
  else speech_timer_.stop();
  layout_speech();
  update();
}

void TableView::clear_speech() {
  speech_timer_.stop();
  const int hand = speech_.hand;
  speech_ = Speech{};
  speech_.hand = hand;
  update();
}

void TableView::tick() {
  if (speech_.visible && speech_.hide_at > 0 && clock() >= speech_.hide_at) {
    speech_.visible = false;
    speech_.rect = QRectF();
    update();
  } else if (speech_.visible && speech_.hide_at > 0) {
    speech_timer_.start(static_cast<int>(std::max<qint64>(1, speech_.hide_at - clock())));
  }
}

void TableView::layout_speech() {
  speech_.rect = QRectF();
  if (!speech_.visible || speech_.seat < 0 || speech_.seat >= static_cast<int>(scene_.seats.size())) return;
  const double w = TableLayout::bubble_width(width());
  const QRectF text = QFontMetricsF(UI::font(15))
                          .boundingRect(QRectF(0, 0, std::max(20.0, w - 24), 1000), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                        speech_.text);
  TableLayout::BubbleInput in;
  in.view = QSizeF(size());
  in.bubble = QSizeF(w, std::max(52.0, text.height() + 22));
  in.speaker = scene_.seats[speech_.seat].panel;
  for (const SeatScene& s : scene_.seats) {
    in.panels.push_back(s.panel);
    if (s.marker_visible) in.markers.push_back(s.marker);
  }
  in.board = scene_.centre.board;
  in.pot = scene_.centre.pot_obstacle();
  if (!scene_.result.isEmpty()) in.result = scene_.centre.result;
  if (const auto placed = TableLayout::place_bubble(in)) {
    speech_.rect = *placed;
    speech_.target = TableLayout::bubble_target(*placed, in.speaker);
  }
}

void TableView::set_preferences(int felt, bool four_color, bool motion) {
  felt_ = felt == 1 ? 1 : 0;
  four_color_ = four_color;
  motion_ = motion;
  if (!motion_) {
    result_started_ = -1;
    card_slides_.clear();
  }
  update();
}

void TableView::set_portrait(bool value) {
  portrait_ = value;
  setMinimumHeight(value ? 580 : 0);
  rebuild();
}

void TableView::rebuild() {
  scene_ = build_table_scene(view_, use_bb_, paused_, QSizeF(size()));
  layout_speech();
  update();
}

void TableView::resizeEvent(QResizeEvent*) { rebuild(); }

int TableView::hit(QPointF at) const {
  if (speech_.visible && speech_.rect.contains(at)) return -2;
  for (auto it = scene_.seats.rbegin(); it != scene_.seats.rend(); ++it) {
    if (it->panel.contains(at)) return it->id;
  }
  return -1;
}

void TableView::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton && has_view_ ? hit(event->position()) : -1;
  event->accept();
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
  const int target = event->button() == Qt::LeftButton ? hit(event->position()) : -1;
  const int pressed = pressed_;
  pressed_ = -1;
  if (target != pressed || target == -1) return;
  emit seat_selected(target == -2 ? speech_.seat : target);
}

bool TableView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF at = help->pos();
    QString tip;
    QRect area;
    for (const SeatScene& s : scene_.seats) {
      if (s.marker_visible && s.marker.contains(at)) {
        tip = MoneyArt::tooltip(MoneyRole::Wager, QString(), s.bet, scene_.big_blind, use_bb_);
        area = s.marker.toAlignedRect();
      }
    }
    if (tip.isEmpty() && scene_.centre.pot.contains(at) && has_view_) {
      tip = MoneyArt::tooltip(MoneyRole::Pot, scene_.pot_caption, scene_.pot, scene_.big_blind, use_bb_);
      area = scene_.centre.pot.toAlignedRect();
    }
    if (tip.isEmpty()) {
      const int seat = hit(at);
      if (seat >= 0) {
        tip = scene_.seats[seat].tooltip;
        area = scene_.seats[seat].panel.toAlignedRect();
      }
    }
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), tip, this, area);
    return true;
  }
  return QWidget::event(event);
}

void TableView::paint_felt(QPainter& p) {
  const qreal dpr = devicePixelRatioF();
  if (felt_cache_size_ != size() * dpr || felt_cache_theme_ != felt_) {
    felt_cache_size_ = size() * dpr;
    felt_cache_theme_ = felt_;
    felt_cache_ = QPixmap(felt_cache_size_);
    felt_cache_.setDevicePixelRatio(dpr);
    QPainter f(&felt_cache_);
    f.setRenderHint(QPainter::Antialiasing);
    const QRectF all(0, 0, width(), height());
    QRadialGradient back(all.center(), std::max(all.width(), all.height()) * 0.7);
    back.setColorAt(0, UI::ROOM_GLOW);
    back.setColorAt(1, UI::BACKGROUND);
    f.fillRect(all, back);
    const QRectF oval = all.adjusted(24, 20, -24, -20);
    // Dark rim, brass line, then the felt.
    QLinearGradient rim(oval.topLeft(), oval.bottomLeft());
    rim.setColorAt(0, UI::RIM_TOP);
    rim.setColorAt(1, UI::RIM_BOTTOM);
    f.setPen(QPen(UI::alpha(UI::SHADOW, 160), 2));
    f.setBrush(rim);
    f.drawEllipse(oval);
    const QRectF brass = oval.adjusted(13, 13, -13, -13);
    f.setPen(QPen(UI::alpha(UI::BRASS, 200), 2.2));
    f.setBrush(Qt::NoBrush);
    f.drawEllipse(brass);
    const QRectF felt = brass.adjusted(4, 4, -4, -4);
    QRadialGradient cloth(felt.center() - QPointF(0, felt.height() * 0.08), std::max(felt.width(), felt.height()) * 0.62);
    cloth.setColorAt(0, felt_colour(felt_, true));
    cloth.setColorAt(1, felt_colour(felt_, false));
    f.setPen(Qt::NoPen);
    f.setBrush(cloth);
    f.drawEllipse(felt);
    QPainterPath clip;
    clip.addEllipse(felt);
    f.setClipPath(clip);
    f.setPen(QPen(UI::alpha(UI::SHEEN, 7), 1));
    for (double y = felt.top(); y < felt.bottom(); y += 3) f.drawLine(QPointF(felt.left(), y), QPointF(felt.right(), y));
    f.setBrush(Qt::NoBrush);
    for (double k : {0.82, 0.64, 0.46, 0.28}) {
      f.setPen(QPen(UI::alpha(UI::SHEEN, 12), 1.2));
      const QSizeF s(felt.width() * k, felt.height() * k);
      f.drawEllipse(QRectF(felt.center() - QPointF(s.width() / 2, s.height() / 2), s));
    }
    f.setClipping(false);
    // The product word, faint, below the centre.
    QFont word = UI::font(std::clamp(width() * 0.045, 16.0, 30.0), true);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    f.setFont(word);
    f.setPen(UI::alpha(UI::SHEEN, 30));
    const double y = height() * (scene_.seats.size() == 2 ? 0.47 : 0.43) + 130;
    f.drawText(QRectF(0, y, width(), 40), Qt::AlignCenter, QStringLiteral("Q U I L L M E R E"));
  }
  p.drawPixmap(0, 0, felt_cache_);
}

void TableView::paint_card_at(QPainter& p, const QRectF& rect, int card, const QString& slot, qint64 now) {
  QRectF r = rect;
  double opacity = 1.0;
  const auto it = card_slides_.find(slot);
  if (it != card_slides_.end() && it->second.first == card) {
    const double t = std::clamp((now - it->second.second) / 220.0, 0.0, 1.0);
    const double eased = 1 - std::pow(1 - t, 3);
    r.translate(0, 5 * (1 - eased));
    opacity = 0.3 + 0.7 * eased;
  }
  const double saved = p.opacity();
  p.setOpacity(saved * opacity);
  p.drawPixmap(r.topLeft(), CardArt::card_pixmap(card, rect.size().toSize(), four_color_, devicePixelRatioF()));
  p.setOpacity(saved);
}

void TableView::paint_seat(QPainter& p, const SeatScene& s, qint64 now) {
  p.save();
  p.setOpacity(s.opacity);
  const double radius = s.size == SeatSize::Small ? 10 : 14;
  p.setPen(QPen(UI::alpha(UI::BORDER, 200), 1));
  p.setBrush(UI::alpha(UI::SEAT_FILL, 215));
  p.drawRoundedRect(s.panel.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  if (s.frame.isValid()) {
    p.setPen(QPen(s.frame, s.size == SeatSize::Small ? 2.5 : 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(s.panel.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
  }
  const bool small = s.size == SeatSize::Small;
  QFont name_font = UI::font(small ? 14 : s.size == SeatSize::User ? 19 : 17, true);
  p.setFont(name_font);
  p.setPen(s.name_color);
  const Qt::Alignment name_align = small ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
  p.drawText(s.name_rect, name_align, QFontMetricsF(name_font).elidedText(s.name, Qt::ElideRight, s.name_rect.width()));
  for (int c = 0; c < 2; ++c) {
    if (s.cards_shown) paint_card_at(p, s.card_rects[c], s.cards[c], QStringLiteral("s%1c%2").arg(s.id).arg(c), now);
    else paint_card_at(p, s.card_rects[c], CardArt::EMPTY, QString(), now);
  }
  MoneyArt::Amount stack;
  stack.role = MoneyRole::Stack;
  stack.chips = s.stack;
  stack.big_blind = scene_.big_blind;
  stack.use_bb = scene_.use_bb;
  stack.font_size = small ? 15 : s.size == SeatSize::User ? 22 : 19;
  MoneyArt::paint(p, s.stack_rect, stack);
  if (s.id != 0 && !s.status.isEmpty()) {
    const QFont status_font = UI::font(small ? 12 : 14, s.active || s.winner);
    p.setFont(status_font);
    p.setPen(s.status_color);
    p.setOpacity(s.opacity * status_opacity());
    p.drawText(s.status_rect, Qt::AlignCenter,
               QFontMetricsF(status_font).elidedText(s.status, Qt::ElideRight, s.status_rect.width()));
  }
  p.setOpacity(s.opacity);
  if (s.dealer) SeatBadgeArt::paint(p, s.dealer_at, s.badge_radius, QStringLiteral("D"), UI::GOLD);
  if (!s.blind.isEmpty()) {
    SeatBadgeArt::paint(p, s.dealer ? s.blind_at : s.dealer_at, s.badge_radius, s.blind,
                        s.blind == QLatin1String("SB") ? UI::TEAL : UI::BLUE);
  }
  p.restore();
}

void TableView::paint_bubble(QPainter& p) {
  if (!speech_.visible || speech_.rect.isEmpty()) return;
  const QRectF r = speech_.rect;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The pointer leaves from the side nearest the speaker's panel.
  const QPointF c = r.center();
  const QPointF t = speech_.target;
  const QPointF d = t - c;
  QPointF base1, base2;
  if (std::abs(d.x()) * r.height() > std::abs(d.y()) * r.width()) {
    const double x = d.x() > 0 ? r.right() - 1 : r.left() + 1;
    const double y = std::clamp(t.y(), r.top() + 14, r.bottom() - 14);
    base1 = QPointF(x, y - 8);
    base2 = QPointF(x, y + 8);
  } else {
    const double y = d.y() > 0 ? r.bottom() - 1 : r.top() + 1;
    const double x = std::clamp(t.x(), r.left() + 16, r.right() - 16);
    base1 = QPointF(x - 8, y);
    base2 = QPointF(x + 8, y);
  }
  const QPointF tip = (base1 + base2) / 2 + (t - (base1 + base2) / 2) * std::min(1.0, 14.0 / std::max(1.0, std::hypot(d.x(), d.y())));
  QPainterPath path;
  path.addRoundedRect(r, 14, 14);
  QPainterPath pointer;
  pointer.moveTo(base1);
  pointer.lineTo(tip);
  pointer.lineTo(base2);
  pointer.closeSubpath();
  path = path.united(pointer);
  p.setPen(QPen(UI::alpha(UI::GOLD, 170), 1.2));
  p.setBrush(UI::alpha(UI::BUBBLE, 242));
  p.drawPath(path);
  p.setPen(UI::BUBBLE_TEXT);
  p.setFont(UI::font(15));
  p.drawText(r.adjusted(12, 10, -12, -10), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextWrapAnywhere,
             speech_.text);
  p.restore();
}

void TableView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  paint_felt(p);
  if (!has_view_) return;
  const qint64 now = clock();
  const TableLayout::Centre& c = scene_.centre;
  if (!scene_.street.isEmpty()) {
    p.setFont(UI::font(16, true));
    p.setPen(UI::GOLD);
    p.drawText(c.street, Qt::AlignCenter, scene_.street);
  }
  if (scene_.seats.size() >= 2 && view_.phase != Phase::Idle) {
    MoneyArt::Amount pot;
    pot.role = MoneyRole::Pot;
    pot.chips = scene_.pot;
    pot.big_blind = scene_.big_blind;
    pot.use_bb = scene_.use_bb;
    pot.font_size = scene_.seats.size() == 2 ? 24 : 22;
    pot.caption = scene_.pot_caption;
    MoneyArt::paint(p, c.pot, pot);
  }
  for (int i = 0; i < 5; ++i) paint_card_at(p, c.slot(i), scene_.board[i], QStringLiteral("b%1").arg(i), now);
  if (!scene_.result.isEmpty()) {
    p.save();
    p.setOpacity(result_opacity());
    const QFont f = UI::font(18, true);
    p.setFont(f);
    const QString text = QFontMetricsF(f).elidedText(scene_.result, Qt::ElideRight, c.result.width() - 24);
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 28;
    const QRectF pill(c.result.center().x() - w / 2, c.result.top(), w, c.result.height());
    p.setPen(Qt::NoPen);
    p.setBrush(UI::alpha(UI::SHADOW, 120));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(scene_.result_color);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
  }
  for (const SeatScene& s : scene_.seats) paint_seat(p, s, now);
  for (const SeatScene& s : scene_.seats) {
    if (!s.marker_visible) continue;
    MoneyArt::Amount bet;
    bet.role = MoneyRole::Wager;
    bet.chips = s.bet;
    bet.big_blind = scene_.big_blind;
    bet.use_bb = scene_.use_bb;
    bet.font_size = 19;
    MoneyArt::paint(p, s.marker, bet);
  }
  paint_bubble(p);
}

}  // namespace qm
