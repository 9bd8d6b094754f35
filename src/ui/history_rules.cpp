/*
 * Turns picker positions, stored marks and hand records into the filters, page arithmetic and
 * texts that HistoryPage shows. Nothing is kept between calls, so a result follows from the
 * arguments alone. The item order built by picker_items is a contract: filters and marks_keep read
 * the same positions as numbers, so reordering items in one place changes what the others select.
 * The page functions share zero-based page numbers and PAGE_SIZE, and only the status text counts
 * pages from one.
 */
#include "ui/history_rules.h"

#include <algorithm>
#include <cstdio>

#include "poker/history.h"
#include "poker/local_time.h"
#include "poker/money.h"
#include "poker/store_io.h"
#include "poker/training_store.h"

namespace qm::HistoryRules {

namespace {

using nlohmann::json;
using Store::field;
using Store::integer_value;
using Store::is_integer;

// Patterns may use only %lld, because the four values are passed as long long; values the pattern
// does not name are ignored. Text beyond 255 bytes is cut.
std::string format(const char* pattern, long long a, long long b, long long c = 0, long long d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, a, b, c, d);
  return text;
}

}  // namespace

std::vector<std::string> picker_items(Picker picker) {
  switch (picker) {
    case Picker::Players: {
      std::vector<std::string> items = {"人数：全部"};
      for (int seats = 2; seats <= 9; ++seats) items.push_back(std::to_string(seats) + " 人桌");
      return items;
    }
    case Picker::Result: return {"结果：全部", "净赢", "净输", "不输不赢"};
    case Picker::Days: return {"时间：全部", "今天", "近 7 天", "近 30 天"};
    case Picker::Ending: return {"结束：全部", "有摊牌", "无摊牌"};
    case Picker::Action: return {"我的行动：全部", "我曾全押", "我曾加注"};
    case Picker::Sort: return {"排序：最近", "底池最大（BB）", "亏损最多（BB）"};
    case Picker::Saved: return {"标记：全部", "已收藏", "待复习"};
    case Picker::Tag: {
      std::vector<std::string> items = {"标签：全部"};
      for (std::string_view tag : TrainingStore::TAGS) items.emplace_back(tag);
      return items;
    }
  }
  return {};
}

// Saved and Tag are not carried into the result; HistoryPage::apply_filter applies them through
// marks_keep before it selects. A negative index, which a combo box gives when nothing is
// selected, counts as item 0.
HistoryFilter::Filters filters(const std::string& query, const Choices& choices) {
  const auto item = [&choices](Picker picker) { return std::max(0, choices[static_cast<std::size_t>(picker)]); };
  static constexpr int DAYS[] = {0, 1, 7, 30};
  HistoryFilter::Filters f;
  f.query = query;
  // Item 1 is the two-seat table, so seats are the index plus one: item 5 gives 6, and the cap at
  // 8 gives 9.
  f.players = item(Picker::Players) > 0 ? std::min(item(Picker::Players), 8) + 1 : 0;
  f.result = std::min(item(Picker::Result), 3);
  f.days = DAYS[std::min(item(Picker::Days), 3)];
  f.ending = std::min(item(Picker::Ending), 2);
  f.action = std::min(item(Picker::Action), 2);
  f.sort = std::min(item(Picker::Sort), 2);
  return f;
}

// Sort counts as active too once it leaves its first item; the search text does not.
std::string filter_label(const Choices& choices) {
  const auto active = std::count_if(choices.begin(), choices.end(), [](int item) { return item > 0; });
  if (active == 0) return FILTER;
  return std::string(FILTER) + " · " + std::to_string(active);
}

// The star or pending choice and the tag must both hold. A hand without a mark arrives as a null
// document, so it passes only when neither asks for anything.
bool marks_keep(const nlohmann::ordered_json& mark, int saved_item, int tag_item) {
  static const nlohmann::ordered_json none;
  const auto lookup = [&mark](const char* key) -> const nlohmann::ordered_json& {
    if (!mark.is_object()) return none;
    const auto found = mark.find(key);
    return found == mark.end() ? none : *found;
  };
  const auto flag = [&lookup](const char* key) {
    const auto& value = lookup(key);
    return value.is_boolean() && value.get<bool>();
  };
  if (saved_item == 1 && !flag("star")) return false;
  if (saved_item == 2 && !flag("pending")) return false;
  if (tag_item > 0 && tag_item <= static_cast<int>(TrainingStore::TAGS.size())) {
    // Item 0 means all tags, so item 1 is TAGS[0].
    const std::string_view tag = TrainingStore::TAGS[static_cast<std::size_t>(tag_item - 1)];
    const auto& tags = lookup("tags");
    if (!tags.is_array()) return false;
    const bool listed = std::any_of(tags.begin(), tags.end(), [tag](const auto& t) {
      return t.is_string() && t.template get_ref<const std::string&>() == tag;
    });
    if (!listed) return false;
  }
  return true;
}

// Rounds up: with 25 to a page, 51 hands give (51 + 24) / 25 = 3 pages, and no hands give 0.
int page_count(std::size_t count) { return static_cast<int>((count + PAGE_SIZE - 1) / PAGE_SIZE); }

// The inner max keeps the upper bound at 0 for an empty result, since std::clamp needs bounds in
// order.
int clamp_page(int page, std::size_t count) { return std::clamp(page, 0, std::max(0, page_count(count) - 1)); }

// Half-open range: page 2 of 60 hands is 50 to 60. A page past the end gives an empty range.
std::pair<std::size_t, std::size_t> page_range(int page, std::size_t count) {
  const std::size_t first = std::min(count, static_cast<std::size_t>(std::max(page, 0)) * PAGE_SIZE);
  return {first, std::min(count, first + PAGE_SIZE)};
}

bool previous_enabled(int page) { return page > 0; }

// Strictly less, so 50 hands end at page 1: 2 * 25 is not below 50.
bool next_enabled(int page, std::size_t count) {
  return static_cast<std::size_t>(std::max(page, 0) + 1) * PAGE_SIZE < count;
}

std::string status(std::size_t passing, std::size_t files, int page) {
  if (passing > 0) {
    return format("找到 %lld / %lld 手 · 第 %lld / %lld 页", static_cast<long long>(passing),
                  static_cast<long long>(files), page + 1LL, static_cast<long long>(page_count(passing)));
  }
  return files > 0 ? NONE_PASSING : EMPTY;
}

std::string scanning_status(int cursor, std::size_t files) {
  return format("正在整理记录 %lld / %lld…", cursor, static_cast<long long>(files));
}

// In portrait the line breaks and the starts of the net and ID lines matter: look_of in
// history_page.cpp picks size and colour from them.
std::string record_label(const json& record, const std::string& filename, bool portrait, bool use_bb, bool starred,
                         bool pending) {
  // 1. Not even a list of seats: the file name and a warning, nothing more.
  const json& stacks = field(record, "starting_stacks");
  if (!stacks.is_array()) return filename + " · 格式待校验";
  const char* apart = portrait ? "\n" : "    ·    ";
  // 2. The date: the saved time, else the file name's Unix time, else the file name itself.
  std::string date = Store::clean_text(field(record, "saved_at"), 30);
  if (date.empty()) {
    if (const auto moment = HistoryFilter::file_time(filename)) date = LocalTime::date_time(*moment);
  }
  if (date.empty()) date = Store::clean_text(std::string_view(filename), 35);
  // 3–4. Seats and hand number.
  const json& hand = field(record, "hand");
  const std::string number = is_integer(hand, 1, 100000000) ? std::to_string(integer_value(hand)) : "?";
  std::string label = date + apart + std::to_string(stacks.size()) + " 人桌 · 第 " + number + " 手";
  // 5. Seat 0's net change, when the result is well formed.
  const json& result = field(record, "result");
  const json& payouts = field(result, "payouts");
  const json& contributions = field(result, "contributions");
  const json& big_blind = field(record, "big_blind");
  if (payouts.is_object() && contributions.is_array() && !contributions.empty()) {
    const json& stored = field(payouts, "0");
    // A null payout counts as 0, so a seat that contributed 300 shows a loss of 300.
    const json payout = stored.is_null() ? json(0) : stored;
    if (is_integer(payout, 0, 900000000) && is_integer(contributions.front(), 0, 100000000) &&
        is_integer(big_blind, 1, 1000000)) {
      // The range checks above keep the difference between -100000000 and 900000000, which fits an
      // int.
      const auto net = static_cast<int>(integer_value(payout) - integer_value(contributions.front()));
      label += portrait ? "\n净变化 " : "    ·    净变化 ";
      if (net > 0) label += "+";
      label += UI::money(net, static_cast<int>(integer_value(big_blind)), use_bb);
    }
  }
  // 6. The hand id.
  label += portrait ? "\n" : " · ";
  label += "ID " + History::hand_id(record);
  // 7. The training marks.
  if (starred || pending) {
    label += " · ";
    if (starred) label += "★ 收藏 ";
    if (pending) label += "待复习";
  }
  return label;
}

// The suffix must stay last, as look_of finds it with endsWith to colour the card.
std::string unreadable_label(const std::string& filename) { return filename + UNREADABLE; }

std::string open_error(const std::string& error) {
  return "无法打开这手牌：" + error + "。可以选择其他记录继续练习。";
}

}  // namespace qm::HistoryRules
