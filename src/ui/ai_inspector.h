// AiInspector: one model seat's part of the table's exchange trace, shown inside the seat-details
// sheet. Two tabs: the seat's table talk of this hand, and its HTTP requests (newest first, 20 at
// a time) with a detail page per request. The entries it is given are already redacted; a request
// of the hand still being played shows its figures but neither what was sent nor the reply, since
// a request carries the seat's hole cards. The host clears the trace when asked
// (`clear_requested`) and hides its own text while a detail page shows (`navigated`).
// InspectorRules holds the inspector's texts as plain functions.
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace qm {

namespace InspectorRules {

inline constexpr int PAGE = 20;

extern const QString TALK_NOTE;
extern const QString NO_TALK;
extern const QString REQUESTS_NOTE;
extern const QString NO_REQUESTS;
extern const QString LOCKED;
extern const QString NO_RESPONSE;
inline const QString TALK_TAB = QStringLiteral("桌边发言");
inline const QString REQUESTS_TAB = QStringLiteral("API 请求");
inline const QString MORE = QStringLiteral("查看更多请求");
inline const QString CLEAR = QStringLiteral("清空本桌请求记录");
inline const QString BACK = QStringLiteral("‹ 返回请求列表");
inline const QString COPY = QStringLiteral("复制本条脱敏记录");
inline const QString SENT_HEADING = QStringLiteral("发送到 API 的内容");
inline const QString REPLY_HEADING = QStringLiteral("模型的可见回复");

// "翻牌前", "翻牌", "转牌", "河牌", "结束" for the stored phase names; empty for anything else.
QString phase_text(const std::string& phase);
// "请求中", "已回复", "失败", "自动重试", "已取消", else "未知".
QString state_text(const std::string& state);
// "第 %d 手 · phase · kind · state\nmodel · 尝试 %d  ›"; an entry naming no hand counts as the
// current one.
QString entry_text(const nlohmann::ordered_json& entry, long long current_hand);
// "“text”\n行动步骤 %d".
QString talk_text(const nlohmann::json& line);
// The seat's lines of the dialogue, in order.
nlohmann::json seat_dialogue(const nlohmann::json& dialogue, int seat);
// "第 %d 次尝试 · 生成上限 %d tokens · 耗时 %s" ("%.2f 秒", or "尚未结束" while pending).
QString attempt_line(const nlohmann::ordered_json& entry);
// "HTTP：%s · 结束原因：%s\n输入 %s / 输出 %s / 推理 %s tokens", "未知" / "未报告" for what is absent.
QString reply_line(const nlohmann::ordered_json& entry);
// JSON indented by two spaces; text that is not valid UTF-8 shows replacement characters.
QString pretty(const nlohmann::ordered_json& value);

}  // namespace InspectorRules

class AiInspector : public QWidget {
  Q_OBJECT

 public:
  enum class Tab { Talk, Requests };

  explicit AiInspector(QWidget* parent = nullptr);

  // The seat's entries (oldest first, as the trace lists them), the table's dialogue lines (only
  // the seat's are kept), the current hand number and whether it is complete. Starts on the
  // requests tab when the seat has entries, else on table talk, with at most 20 requests listed.
  void open(const nlohmann::ordered_json& entries, const nlohmann::json& dialogue, long long hand, bool complete,
            int seat);
  void show_tab(Tab tab);
  // The detail page of the i-th listed request (0 = newest).
  void show_detail(int listed);
  void show_list();

  Tab tab() const { return tab_; }
  bool detail_shown() const { return detail_ >= 0; }
  int limit() const { return limit_; }
  int seat() const { return seat_; }
  std::size_t entry_count() const { return entries_.size(); }

  QPushButton* talk_tab() const { return talk_tab_; }
  QPushButton* requests_tab() const { return requests_tab_; }
  QLabel* note_label() const { return note_; }
  QLabel* empty_label() const { return empty_; }
  const std::vector<QPushButton*>& request_buttons() const { return request_buttons_; }
  const std::vector<QLabel*>& talk_labels() const { return talk_labels_; }
  QPushButton* more_button() const { return more_; }
  QPushButton* clear_button() const { return clear_; }
  QPushButton* back_button() const { return back_; }
  QPushButton* copy_button() const { return copy_; }
  QLabel* summary_label() const { return summary_; }
  QLabel* locked_label() const { return locked_; }
  QTextEdit* request_text() const { return request_; }
  QTextEdit* response_text() const { return response_; }

 signals:
  void clear_requested();
  // True when a detail page opens, false when a list shows again.
  void navigated(bool detail);

 private:
  void rebuild();
  const nlohmann::ordered_json* listed_entry(int listed) const;

  std::vector<nlohmann::ordered_json> entries_;
  nlohmann::json dialogue_ = nlohmann::json::array();
  long long hand_ = 0;
  bool complete_ = false;
  int seat_ = -1;
  Tab tab_ = Tab::Talk;
  int limit_ = InspectorRules::PAGE;
  int detail_ = -1;

  QWidget* tabs_ = nullptr;
  QPushButton* talk_tab_ = nullptr;
  QPushButton* requests_tab_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* list_column_ = nullptr;
  std::vector<QPushButton*> request_buttons_;
  std::vector<QLabel*> talk_labels_;
  QPushButton* more_ = nullptr;
  QPushButton* clear_ = nullptr;

  QWidget* detail_page_ = nullptr;
  QPushButton* back_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* outcome_ = nullptr;
  QLabel* locked_ = nullptr;
  QLabel* sent_heading_ = nullptr;
  QTextEdit* request_ = nullptr;
  QLabel* reply_heading_ = nullptr;
  QTextEdit* response_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace qm
