// The rules of the history page as plain functions, so tests check them without pixels: the
// label of a stored hand in both layouts, the status line, the "筛选" button's count, the eight
// pickers and the filter values their items stand for, the training-store marks that keep or drop
// a hand, paging, and the message of a hand that refuses to open. No widgets.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/history_filter.h"

namespace qm::HistoryRules {

inline constexpr int PAGE_SIZE = 25;
// The search field's pause before an edit counts as a filter change.
inline constexpr int SEARCH_DEBOUNCE_MS = 180;
// Frames between filling a page and restoring its scroll position (the column lays out first).
inline constexpr int RESTORE_FRAMES = 2;
inline constexpr int CARD_HEIGHT = 136;

inline constexpr const char* TITLE = "历史牌局";
inline constexpr const char* PLACEHOLDER = "搜索牌局 ID 或日期";
inline constexpr const char* FILTER = "筛选";
inline constexpr const char* RESET = "重置全部条件";
inline constexpr const char* PREVIOUS = "上一页";
inline constexpr const char* NEXT = "下一页";
inline constexpr const char* OPEN = "打开选中牌局";
inline constexpr const char* UNREADABLE = "  · 无法读取";
inline constexpr const char* NONE_PASSING = "没有符合条件的牌局。可清空搜索或重置筛选。";
inline constexpr const char* EMPTY = "暂无历史牌局。完成一手后会自动保存；换桌和重启应用后仍可复盘。";

// The pickers, in the panel's order (two columns, filled row by row).
enum class Picker { Players, Result, Days, Ending, Action, Sort, Saved, Tag };
inline constexpr std::size_t PICKERS = 8;
inline constexpr std::array<Picker, PICKERS> PICKER_ORDER = {Picker::Players, Picker::Result, Picker::Days,
                                                             Picker::Ending,  Picker::Action, Picker::Sort,
                                                             Picker::Saved,   Picker::Tag};
// The items of a picker; the first means no filter. The tag picker lists the training store's tags.
std::vector<std::string> picker_items(Picker picker);
// The selected item of each picker, in PICKER_ORDER.
using Choices = std::array<int, PICKERS>;

// The filter values of the search text and the pickers (the marks pickers are not among them).
HistoryFilter::Filters filters(const std::string& query, const Choices& choices);
// "筛选", or "筛选 · %d" with the number of pickers not on their first item.
std::string filter_label(const Choices& choices);

// Whether a hand's training mark (TrainingStore::mark's shape; null for a hand without a mark)
// passes the "标记" and "标签" pickers: "已收藏" keeps starred hands, "待复习" pending ones, a tag
// keeps hands whose mark lists it.
bool marks_keep(const nlohmann::ordered_json& mark, int saved_item, int tag_item);

// ⌈count ÷ 25⌉.
int page_count(std::size_t count);
// The page held to 0 … max(0, page_count − 1).
int clamp_page(int page, std::size_t count);
// The positions [first, last) of the page's names.
std::pair<std::size_t, std::size_t> page_range(int page, std::size_t count);
bool previous_enabled(int page);
bool next_enabled(int page, std::size_t count);

// "找到 %d / %d 手 · 第 %d / %d 页"; the no-match text; the empty-history text.
std::string status(std::size_t passing, std::size_t files, int page);
// "正在整理记录 %d / %d…".
std::string scanning_status(int cursor, std::size_t files);

// The label of a record read from `filename`: date, seats and hand number, seat 0's net change in
// the current unit when the result is well formed, the hand id, then the training marks. Line
// breaks separate the parts in portrait, spaced dots otherwise.
std::string record_label(const nlohmann::json& record, const std::string& filename, bool portrait, bool use_bb,
                         bool starred = false, bool pending = false);
// The label of a file that could not be read.
std::string unreadable_label(const std::string& filename);
// "无法打开这手牌：" + error + "。可以选择其他记录继续练习。".
std::string open_error(const std::string& error);

}  // namespace qm::HistoryRules
