#include "ui/info_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/ai_inspector.h"
#include "ui/style.h"
#include "ui/touch_scroll.h"

namespace qm {

namespace InfoRules {

bool shows_configure(bool table_open, int seat, int seats) { return table_open && seat >= 1 && seat < seats; }

QString seat_heading(const QString& name) { return name + QStringLiteral(" · 座位详情"); }

QString seat_details(const QString& tooltip, const QString& model, const QString& status,
                     const std::vector<Card>& visible_hole) {
  QString text = tooltip;
  if (!model.isEmpty()) text += QStringLiteral("\nAI 模型：") + model;
  // A seat with nothing to report has no status line rather than an empty one.
  text += QStringLiteral("\n\n");
  if (!status.isEmpty()) text += status + QStringLiteral("\n");
  text += QStringLiteral("底牌：");
  text += visible_hole.empty() ? QStringLiteral("未公开") : QString::fromStdString(cards_text(visible_hole));
  return text;
}

int sheet_height(bool with_inspector) { return with_inspector ? INSPECTOR_HEIGHT : HEIGHT; }

QString with_model_line(const QString& text, const QString& model) {
  if (model.isEmpty()) return text;
  const QString line = QStringLiteral("\nAI 模型：") + model;
  if (text.contains(line)) return text;
  const qsizetype first = text.indexOf(QLatin1Char('\n'));
  if (first < 0) return text + line;
  return text.left(first) + line + text.mid(first);
}

}  // namespace InfoRules

InfoSheet::InfoSheet(QWidget* host) : BottomSheet(host, Navigation::Overlay::Info, true) {
  text_ = UI::label(QString(), 17, UI::TEXT);
  text_->setTextFormat(Qt::PlainText);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  content()->addWidget(text_);
  inspector_ = new AiInspector;
  inspector_->hide();
  content()->addWidget(inspector_);
  content()->addStretch(1);
  connect(inspector_, &AiInspector::navigated, this, [this](bool detail) {
    // A request's detail page takes the whole sheet.
    text_->setVisible(!detail);
    configure_->setVisible(!detail && configure_shown_);
  });
  configure_ = UI::button(QStringLiteral("配置这位对手"), {}, UI::BUTTON, 50);
  configure_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  footer()->addWidget(configure_);
  configure_->hide();
  connect(configure_, &QPushButton::clicked, this, [this] {
    if (TouchScroll::may_activate(configure_)) emit configure_requested(seat_);
  });
}

void InfoSheet::show_info(const QString& heading, const QString& text, int seat, bool configure_shown, int height) {
  text_->setText(text);
  text_->show();
  inspector_->hide();
  seat_ = seat;
  configure_shown_ = configure_shown;
  configure_->setVisible(configure_shown);
  preferred_height = height;
  open(heading);
}

void InfoSheet::show_inspector(const nlohmann::json& entries, const nlohmann::json& dialogue, long long hand,
                               bool complete, int seat, const QString& model_line) {
  show_inspector(nlohmann::ordered_json(entries), dialogue, hand, complete, seat, model_line);
}

void InfoSheet::show_inspector(const nlohmann::ordered_json& entries, const nlohmann::json& dialogue, long long hand,
                               bool complete, int seat, const QString& model_line) {
  text_->setText(InfoRules::with_model_line(text_->text(), model_line));
  text_->show();
  configure_->setVisible(configure_shown_);
  inspector_->open(entries, dialogue, hand, complete, seat);
  inspector_->show();
  preferred_height = InfoRules::INSPECTOR_HEIGHT;
  if (isHidden()) open(heading());
  else relayout();
}

QString InfoSheet::text() const { return text_->text(); }

}  // namespace qm
