// TableView: the custom-painted poker table. It shows exactly the player view it is given
// (never a table), so it can only show what the viewer may see: the oval felt, one panel per
// seat with the user at the bottom, bet markers kept clear of everything else, the centre
// block (street, pot, board, result) and a speech bubble for model seats' table talk.
// Everything drawn is computed by build_table_scene, a plain function of (view, units, paused,
// size) that tests call without pixels; the widget adds animation, taps and tooltips.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "poker/table.h"
#include "ui/table_layout.h"

namespace qm {

struct SeatScene {
  int id = 0;
  TableLayout::SeatSize size = TableLayout::SeatSize::Small;
  QRectF panel;
  bool active = false;
  bool winner = false;
  double opacity = 1.0;  // 0.55 for seats that folded or are not in the hand
  QColor frame;          // invalid: no frame
  QString name;
  QColor name_color;
  QString status;        // the user's panel draws none, but the text is kept for owners
  QColor status_color;
  QString tooltip;
  std::array<int, 2> cards{-2, -2};
  bool cards_shown = false;
  std::array<QRectF, 2> card_rects;
  QRectF name_rect, stack_rect, status_rect;
  int stack = 0;
  bool dealer = false;
  QString blind;         // "SB", "BB" or empty
  QPointF dealer_at, blind_at;
  double badge_radius = 11;
  int bet = 0;
  bool marker_visible = false;
  QRectF marker;
};

struct TableScene {
  QSizeF size;
  int hand = 0;
  int big_blind = 10;
  bool use_bb = true;
  bool paused = false;
  bool complete = false;
  std::vector<SeatScene> seats;
  TableLayout::Centre centre;
  QString street;
  QString pot_caption;
  int pot = 0;
  std::array<int, 5> board{-2, -2, -2, -2, -2};
  QString result;        // empty unless the hand is complete
  QColor result_color;
  QString result_key;    // identifies one shown result (hand number and summary)
};

// Everything update_table shows of a view, without the speech bubble.
TableScene build_table_scene(const PlayerView& view, bool use_bb, bool paused, QSizeF size);
QString street_name(Phase phase);

// The eligible line of sync_speech, or nothing (rules in the .cpp).
struct SpeechLine {
  int seat = -1;
  int event = 0;
  QString text;
};
std::optional<SpeechLine> latest_speech(const PlayerView& view, const nlohmann::json& lines, bool pinned);
// The first 36 characters (code points) of a text.
QString speech_cut(const QString& text);
inline constexpr int SPEECH_CHARS = 36;
inline constexpr qint64 SPEECH_MS = 6500;

class TableView : public QWidget {
  Q_OBJECT

 public:
  explicit TableView(QWidget* parent = nullptr);
  ~TableView() override;

  void update_table(const PlayerView& view, bool use_bb, bool paused = false);
  void sync_speech(const nlohmann::json& lines, bool pinned = false);
  void clear_speech();
  void set_preferences(int felt, bool four_color, bool motion);
  void set_portrait(bool value);

  // What owners read: the seats as drawn (tooltip and status texts) and the board row.
  const TableScene& scene() const { return scene_; }
  const std::vector<SeatScene>& seat_nodes() const { return scene_.seats; }
  QRect board_row() const { return scene_.centre.board.toAlignedRect(); }
  bool has_view() const { return has_view_; }
  const PlayerView& last_view() const { return view_; }

  struct Speech {
    int seat = -1;
    QString key;
    int hand = -1;
    qint64 hide_at = 0;  // 0: never
    QString text;
    bool visible = false;
    QRectF rect;
    QPointF target;
  };
  const Speech& speech() const { return speech_; }
  // Hides a live bubble past its time; the widget calls it from its own timer.
  void tick();

  int felt() const { return felt_; }
  bool four_color() const { return four_color_; }
  // 0..1: how far the result line and the status lines have faded in.
  double result_opacity() const;
  double status_opacity() const;
  // True while a fade or a card slide is running (the view repaints on every frame of the
  // application's frame driver, and unsubscribes when the last one ends).
  bool animating() const { return frame_token_ != 0; }

  // The monotonic clock in ms; tests replace it.
  std::function<qint64()> clock;

  QSize sizeHint() const override { return {540, 720}; }
  QSize minimumSizeHint() const override { return {320, portrait_ ? 580 : 420}; }

 signals:
  void seat_selected(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void rebuild();
  void layout_speech();
  void note_new_cards(const TableScene& before);
  void start_animation();
  void stop_animation();
  int hit(QPointF at) const;  // seat id, -1 for none, -2 for the bubble
  void paint_felt(QPainter& p);
  void paint_seat(QPainter& p, const SeatScene& seat, qint64 now);
  void paint_card_at(QPainter& p, const QRectF& rect, int card, const QString& slot, qint64 now);
  void paint_bubble(QPainter& p);

  PlayerView view_;
  bool has_view_ = false;
  bool use_bb_ = true;
  bool paused_ = false;
  int felt_ = 0;
  bool four_color_ = false;
  bool motion_ = true;
  bool portrait_ = false;
  TableScene scene_;
  Speech speech_;
  nlohmann::json speech_lines_ = nlohmann::json::array();
  bool speech_pinned_ = false;

  QString shown_result_key_;
  qint64 result_started_ = -1;  // -1: not fading
  std::map<QString, std::pair<int, qint64>> card_slides_;  // slot -> (card, start)
  int frame_token_ = 0;  // frame driver subscription while animating
  QTimer speech_timer_;
  QPixmap felt_cache_;
  QSize felt_cache_size_;
  int felt_cache_theme_ = -1;
  int pressed_ = -1;
};

}  // namespace qm
