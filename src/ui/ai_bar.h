// AiBar: the model seats' status under the dock's turn line. Its bar button shows while a model
// request failed or a seat was handed to the local bot this hand, and opens the hand's AI status
// and table talk; the recovery row under it ("重试", "本手本地接管", "配置服务") shows only while a
// failure waits for the user. The widget only reports taps; the root decides what they do and
// calls show_state after every refresh. AiBarRules holds the texts as plain functions.
#pragma once

#include <utility>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace qm {

namespace AiBarRules {

inline const QString RETRY = QStringLiteral("重试");
inline const QString TAKE_OVER = QStringLiteral("本手本地接管");
inline const QString CONFIGURE = QStringLiteral("配置服务");
inline const QString DIALOGUE_TITLE = QStringLiteral("本手 AI 发言与状态");

// Shown with an error or with a seat taken over.
bool bar_shown(const QString& error, bool taken_over);
// "连接暂停 · " + the error, else "本手部分 AI 已由本地电脑接管 · 点击查看".
QString bar_text(const QString& error);
// The status sheet's paragraphs, a blank line between them: the error and what to do about it,
// every seat taken over, then every line of table talk as name + "：" + text.
QString dialogue_text(const QString& error, const QStringList& taken_over_names,
                      const std::vector<std::pair<QString, QString>>& lines);

}  // namespace AiBarRules

class AiBar final : public QWidget {
  Q_OBJECT

 public:
  explicit AiBar(QWidget* parent = nullptr);

  // The bar for this state; the recovery buttons take taps only when `usable` (not paused, no
  // sheet or dialog open).
  void show_state(const QString& error, bool taken_over, bool usable);

  QPushButton* bar_button() const { return bar_; }
  QWidget* recovery_row() const { return row_; }
  QPushButton* retry_button() const { return retry_; }
  QPushButton* take_over_button() const { return take_over_; }
  QPushButton* configure_button() const { return configure_; }
  // The bar's whole text (the button shows it shortened with "…" when the width is too small;
  // the status sheet it opens carries the whole message).
  const QString& text() const { return text_; }

 signals:
  void opened();
  void retry_requested();
  void take_over_requested();
  void configure_requested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_text();

  QString text_;
  QPushButton* bar_ = nullptr;
  QWidget* row_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* take_over_ = nullptr;
  QPushButton* configure_ = nullptr;
};

}  // namespace qm
