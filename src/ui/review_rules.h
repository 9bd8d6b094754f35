// The rules of the review screen's analysis panel and its tools as plain functions, so tests
// check them without pixels: which detail text applies and its words, the recommendation, the
// equity and price lines, the strategy line and table, the settlement summary of a finished
// hand, the fine river button, the range section's texts, the decision list's items and the
// feedback line that compares a stored hand's action with the advice. No widgets.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QString>

#include "poker/advisor.h"
#include "poker/practice.h"
#include "poker/range_model.h"
#include "poker/review_analysis.h"
#include "poker/table.h"

namespace qm::ReviewRules {

inline constexpr const char* TEACHING_ON = "教学 · 开";
inline constexpr const char* TEACHING_OFF = "教学 · 关";
inline constexpr const char* ANALYSE = "分析这个决策";
inline constexpr const char* STOP = "停止计算";
inline constexpr const char* SHORT_FORM = "简览";  // shown in the long form
inline constexpr const char* LONG_FORM = "详解";   // shown in the short form
inline constexpr const char* FINE = "精细河牌分析 · 每次最多 20 秒";
inline constexpr const char* FINE_CONTINUE = "继续精细计算 · 追加最多 20 秒";
inline constexpr const char* RANGES_OPEN = "展开对手范围 ▾";
inline constexpr const char* RANGES_CLOSE = "收起对手范围 ▴";
inline constexpr const char* RANGE_HINT_START = "轻点格子查看占比 · 滑动仅滚动";
inline constexpr const char* RANGE_LEGEND =
    "颜色越亮，单个组合权重越高。点击格子看概率。\n上三角同花，下三角不同花，对角线对子。\n位置与行动似然是经验模型，未经真实人群校准。";
inline constexpr const char* RUNNING_TAIL = "\n可随时停止、切换步骤或返回。";
inline constexpr const char* TEACHING_OFF_TEXT =
    "教学已关闭。你仍可查看行动、回放和摊牌结果。上方开关仅影响当前教学模式，另一模式的设置独立保留。";
inline constexpr const char* HERO_IDLE =
    "先想一想：对手可能持有哪些牌？你的跟注门槛是多少？\n\n点击“分析这个决策”查看基于当时信息的胜率、操作建议与原因。";
inline constexpr const char* STEP_IDLE = "逐步查看发牌与每次下注。点击“我的下个决策”可跳到你的操作之前，再计算建议。";
inline constexpr const char* EMPIRICAL_ONLY = "当前仅提供经验建议。";

// The five headings of the teaching details, shown bold in gold.
inline constexpr std::array<std::string_view, 5> HEADINGS = {"这手牌的处境", "需要注意什么", "换一种打法会怎样",
                                                            "下一步怎么观察", "本手练习重点"};

// Tools sheet.
inline constexpr const char* TOOLS_TITLE = "收藏、练习与关键决策";
inline constexpr const char* MARK = "标记";
inline constexpr const char* PRACTICE = "练习此处";
inline constexpr const char* PRACTICE_UNAVAILABLE = "训练室尚未开放，暂不能从这里练习。";
inline constexpr const char* PRACTICE_NOT_HERE = "只能在你的决策点练习。";
inline constexpr const char* SWITCH_PREFIX = "切换到";
inline constexpr const char* KEY_DECISIONS = "关键决策";
inline constexpr const char* COPY = "复制牌局文本";
inline constexpr const char* COPIED = "已复制牌局文本";
inline constexpr const char* COPY_FAILED = "无法生成牌局文本：";

// "%.3f BB" of value ÷ big blind, or "%.2f 筹码": model values that need more precision.
std::string precise_money(double chips, int big_blind, bool bb);
// An action's name, with "到 " and the money of the total for a raise ("加注到 6 BB").
std::string action_words(std::string_view action, int amount, int big_blind, bool bb);

// "建议你" + the advised action's words.
std::string recommendation(const Analysis& analysis, int big_blind, bool bb);
// "预计分池份额 %.1f%%".
std::string equity_line(const Analysis& analysis);
// "跟注 %s · 回本门槛 %.1f%%" with a price, else "现在可以免费过牌".
std::string price_line(const Analysis& analysis, int big_blind, bool bb);

// The long form's strategy line.
std::string strategy_line(const RiverStrategy& strategy, int big_blind, bool bb);
// The header ("可选打法", "参考比例", "模型 EV") and one row per frequency; nothing unless the
// strategy is supported and has frequencies.
std::vector<std::array<std::string, 3>> strategy_rows(const RiverStrategy& strategy, int big_blind, bool bb);
// What the table is built from: the strategy's JSON text and the unit.
std::string strategy_rows_key(const RiverStrategy& strategy, bool bb);

// The net change of every seat, the pots and their shares, and the shown hands of a finished
// hand's view (its result), in the chosen unit.
std::string settlement_summary(const PlayerView& view, bool bb);

// Which detail text applies, the first that does.
enum class Detail { Progress, Error, Advice, Settlement, TeachingOff, HeroIdle, StepIdle };
struct DetailState {
  bool running = false;
  bool teaching = true;
  bool has_analysis = false;  // an analysis is shown (a result or an error)
  bool error = false;
  bool complete = false;      // the frame is the settlement
  bool hero = false;
};
Detail detail_case(const DetailState& state);
// The texts of every case but Advice: the job's progress with its tail, the error, the
// settlement summary, the teaching-off text, or the idle texts with the replay notes.
std::string detail_text(Detail which, const std::string& progress, const std::string& error,
                        const PlayerView& view, bool bb);

// The words of a shown advice.
struct AdviceTexts {
  std::string recommendation;
  std::string equity;
  std::string price;
  std::string reason;   // the teaching summary (then the feedback line for a stored hand)
  std::string method;   // the teaching status
  std::string details;  // the teaching details, a blank line and the reliability
};
AdviceTexts advice_texts(const PlayerView& view, const Analysis& analysis, bool bb, const std::string& feedback);

// "\n\n当时选择：" + the action's words + " · " + the comparison's label + "\n" + its text.
std::string feedback_line(const PlayerView& view, const Analysis& analysis, const ReviewAnalysis::Taken& taken, bool bb);

// The details as rich text: escaped, line breaks kept, the five headings bold in `gold`.
QString details_rich_text(const std::string& details, const QColor& gold);

// The fine river button.
struct FineButton {
  bool visible = false;
  std::string label;
};
FineButton fine_button(bool teaching, bool hero, Phase phase, bool running, const Analysis& shown, bool pending);

// The range section.
std::string range_item(const std::string& name, const std::string& position);
std::string range_hint(const std::string& name);
std::string range_note(const RangeSummary& summary);
std::string cell_hint(const std::string& name, const std::string& hand, double share);

// The decision list: "%s · %s" with the phase name and the tags joined by " / " (the topic
// when there are none).
std::string decision_item(const Practice::DecisionPoint& point);
std::vector<std::string> decision_items(const std::vector<Practice::DecisionPoint>& points);

}  // namespace qm::ReviewRules
