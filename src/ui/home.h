// Home: the screen the application opens on. Top to bottom: the product word, a hero panel
// (motto, the three fanned cards, the session note, the play button and "另开一张牌桌"), the
// learning route, the two large entries (training room and hand review), the status line, the
// settings and help row and the footer with the version. It covers its parent and only
// reports intent: destination(name) with "play", "new", "training", "history", "settings",
// "help" or "academy". Every text comes from HomeRules, plain functions tested without pixels.
// Buttons inside the drag-scrolling page fire only when the press was not a drag.
#pragma once

#include <array>
#include <map>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

#include "ui/screen.h"

namespace qm {

class TouchScroll;

namespace HomeRules {

inline constexpr int LESSON_COUNT = 8;
inline constexpr int DAILY_GOAL = 3;

// The play button: "继续对局  →" with an open table, "恢复上次牌桌  →" with only a saved
// session, else "开始新局  →".
QString primary_text(bool active, bool saved);
// "另开一张牌桌" shows with an open table or a saved session.
bool shows_new_table(bool active, bool saved);
// The note under the motto: the open table's detail, the saved-session note or the invitation.
QString session_note(bool active, bool saved, const QString& detail);
// The open table's detail: "%d 人桌 · 第 %d 手 · %s" with the street name, "准备中" when empty.
QString table_detail(int players, int hand_number, const QString& street);
// The status line; the session save failure outranks a preferences failure, which outranks the
// plain session text.
QString status_line(bool active, const QString& preferences_status, bool session_save_failed);

// Progress of the lessons as the learning centre reports it.
struct Learning {
  int lessons = 0;     // lessons with every question right
  int today = 0;       // drill attempts made today
  QString next_title;  // the title of the lesson to continue with
};
// "学习路线 · %d/8 课  ›".
QString learning_title(const Learning& learning);
// "基础路线已完成，随时温习" once all eight are done, else "接着学：" and the next title (empty
// while no lesson title is known).
QString learning_detail(const Learning& learning);
// "今日主题练习 %d/3 · " and the day's encouragement; today is held to 0..3.
QString today_line(const Learning& learning);

struct Entry {
  QString number;
  QString title;
  QString description;
  QString destination;
};
// "01" 训练室 and "02" 牌局复盘, in order.
const std::array<Entry, 2>& entries();
// number + "  /", title + "  ›".
QString entry_number(const Entry& entry);
QString entry_title(const Entry& entry);
// title, "：", and the description with line breaks replaced by "，".
QString entry_tooltip(const Entry& entry);
// "QUILLMERE  " + version.
QString footer(const QString& version);

}  // namespace HomeRules

// A large tappable card: a small kicker line, a title and a body, painted in the palette.
// Disabled cards are drawn dimmed.
class HomeCard : public QAbstractButton {
  Q_OBJECT

 public:
  explicit HomeCard(QWidget* parent = nullptr);
  void set_texts(const QString& kicker, const QString& title, const QString& body);
  const QString& kicker() const { return kicker_; }
  const QString& title() const { return title_; }
  const QString& body() const { return body_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString kicker_, title_, body_;
};

class Home : public Screen {
  Q_OBJECT

 public:
  explicit Home(QWidget* parent = nullptr);

  // Whether a table is open, whether a saved session exists, and the open table's detail.
  void update_session(bool active, bool saved, const QString& detail);
  void update_learning(const HomeRules::Learning& learning);
  void set_status(const QString& text);
  void set_version(const QString& version);
  // Destinations whose screens are not built stay disabled; "play" and "new" always work.
  void set_available(const QString& destination, bool available);
  // Scrolls the page back to its top.
  void reset_scroll();
  QWidget* default_control() const override;

  QPushButton* primary_button() const { return primary_; }
  QPushButton* new_table_button() const { return new_table_; }
  HomeCard* learning_button() const { return learning_; }
  HomeCard* entry_button(int index) const { return entries_[index == 0 ? 0 : 1]; }
  QPushButton* settings_button() const { return settings_; }
  QPushButton* help_button() const { return help_; }
  QLabel* note_label() const { return note_; }
  QLabel* today_label() const { return today_; }
  QLabel* status_label() const { return status_; }
  QLabel* footer_label() const { return footer_; }
  TouchScroll* scroll() const { return scroll_; }
  // The button that sends a destination; nullptr for an unknown name.
  QAbstractButton* button_for(const QString& destination) const;

 signals:
  void destination(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void wire(QAbstractButton* button, const QString& name);

  TouchScroll* scroll_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* primary_ = nullptr;
  QPushButton* new_table_ = nullptr;
  HomeCard* learning_ = nullptr;
  QLabel* today_ = nullptr;
  std::array<HomeCard*, 2> entries_{};
  QLabel* status_ = nullptr;
  QPushButton* settings_ = nullptr;
  QPushButton* help_ = nullptr;
  QLabel* footer_ = nullptr;
  std::map<QString, QAbstractButton*> buttons_;
};

}  // namespace qm
