// TrainingStore: the one place the user's learning data lives — per-hand marks (starred, pending
// review, seen, tags, a note), every answered drill (attempts), finished replay branches, the
// suspended drill, the decisions worth discussing and the lesson answers. It is one JSON document
// (training/profile.json in the per-user data directory), held whole in memory and written whole,
// compactly and atomically, after every change.
//
// Guarantees:
//  - Loading rejects a file whole (unreadable, larger than MAX_BYTES, not JSON, nested deeper than
//    MAX_DEPTH, a repeated key, or any field failing `valid`) and then never writes it again: the
//    damaged file stays byte for byte as it was until a backup import replaces the document.
//  - The document never holds what `valid` would refuse: every adder checks and cuts its input,
//    keeps the count limits (the oldest mark or attempt makes way; a branch beyond the limit is
//    refused), and `save` refuses a document that fails the check or whose text would exceed the
//    read cap, so a written profile can always be read back.
//  - A kill at any moment leaves either the previous or the new file (Store::write_atomically).
//  - Maps keep their insertion order in memory and on disk (ordered_json), so "first inserted"
//    and "newest first" survive a restart.
// Single thread; every operation completes synchronously, including the write. Nothing throws.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm {

class TrainingStore {
 public:
  using Document = nlohmann::ordered_json;

  // The five training tags, in the order they are shown.
  static constexpr std::array<std::string_view, 5> TAGS = {"跟注犹豫", "加注尺度", "诈唬判断", "翻前入池", "河牌判断"};
  // The lesson ids whose questions ("id:0" … "id:2") may appear under "academy".
  static constexpr std::array<std::string_view, 8> LESSONS = {"start", "position", "price", "sizing",
                                                              "draw",  "range",    "review", "tools"};

  static constexpr int SCHEMA = 1;
  // Files longer than this are refused before parsing; a document whose text would be longer is never written.
  static constexpr std::uintmax_t MAX_BYTES = 64ull * 1024 * 1024;
  static constexpr int MAX_DEPTH = 64;
  static constexpr std::size_t MAX_MARKS = 20000;
  static constexpr std::size_t MAX_ATTEMPTS = 100000;
  static constexpr std::size_t MAX_BRANCHES = 10000;
  static constexpr std::size_t MAX_DECISIONS = 5000;
  static constexpr std::size_t MAX_ACADEMY = 24;
  static constexpr std::size_t SUGGESTED = 12;

  // Texts shown to the user.
  static constexpr std::string_view UNREADABLE = "训练档案无法读取，原文件已保留。";
  static constexpr std::string_view DAMAGED = "训练档案格式损坏，原文件已保留；请从备份恢复。";
  static constexpr std::string_view WRITE_FAILED = "训练保存失败，请检查存储空间；当前内容仍在内存中。";
  static constexpr std::string_view TOO_LARGE = "训练档案已接近 64 MiB 上限，本次改动未保存；请清理旧分支或备注。";
  static constexpr std::string_view INVALID = "训练档案内容无效，本次未写入；当前内容仍在内存中。";
  static constexpr std::string_view BRANCHES_FULL = "重打分支已达 10000 个上限，本次分支未保存；请先清理旧分支。";
  static constexpr std::string_view BAD_INPUT = "训练记录数据无效，本次未保存。";
  static constexpr std::string_view PENDING_VERDICT = "待讨论";
  static constexpr std::string_view SUGGEST_REASON = "较大跟注或关键行动，值得回看；尚未评价好坏。";

  // A store on `path` (loaded at once); an empty path gives a store that never touches the disk.
  explicit TrainingStore(std::filesystem::path path = {});

  // The complete document check (also used by the backup import).
  static bool valid(const Document& value);
  static bool valid(const nlohmann::json& value);
  // The check of an "academy" map: at most 24 entries keyed by question ids, each with "correct"
  // a boolean, "tries" a whole number 1 … 100000 and "date" a text of at most 40 characters.
  static bool valid_academy(const Document& value);
  static Document new_document();

  // Writes the document; false (with `error` set) when refused or when the write failed.
  bool save();

  // The hand's mark with every default filled in, as an independent copy.
  Document mark(const std::string& id) const;
  // Replaces the hand's mark (its known fields, checked and cut: unknown tags are dropped, the
  // note is cut to 2000 characters) and saves. A key longer than 80 characters, or a value that
  // is not a map, is refused. At MAX_MARKS a new hand makes way for the oldest mark that holds
  // nothing but "seen", else for the oldest mark.
  bool set_mark(const std::string& id, const Document& value);
  // Marks the hand as seen (no write when it already is).
  void seen(const std::string& id);

  // 32 lowercase hexadecimal digits from the secure random source.
  static std::string uid();

  // Appends an answered drill and saves; returns its id, "" when the input is out of range
  // (point 0 … 1000, amount 0 … 900000000). At MAX_ATTEMPTS the oldest attempt makes way.
  std::string add_attempt(const std::string& hand, int point, const std::string& topic, const std::string& action,
                          std::int64_t amount, const std::string& feedback);
  // Sets "unclear" on the first attempt with that id; the hand's "pending" follows whether any of
  // its attempts is unclear. Saves also when no attempt matched.
  void set_unclear(const std::string& id, bool value);

  // Stores a finished branch under a new id and saves; "" when refused (MAX_BRANCHES reached,
  // a record that is not a map, a point out of range, or a document that would outgrow MAX_BYTES).
  std::string save_branch(const nlohmann::json& record, const std::string& source, int point, const std::string& mode);

  // {"attempts", "positions", "topics": {topic: {"total", "unclear", "different"}}, "suggested"}.
  Document report() const;

  // Seeds up to three decisions worth discussing from a saved hand (the largest calls first).
  void suggest_hand(const nlohmann::json& record);
  // Remembers a decision under hand + ":" + point; a "待讨论" verdict never replaces an entry.
  void remember_decision(const std::string& hand, int point, const std::string& topic, const std::string& verdict,
                         bool scored, const std::string& reason);
  // Copies of the last 12 entries, newest first.
  Document suggested_decisions() const;

  // The local date and time now, "YYYY-MM-DDTHH:MM:SS".
  static std::string now_text();

  Document data;
  std::string error;
  bool load_failed = false;
  std::filesystem::path path;

 private:
  enum class Saved { Ok, Refused, Invalid, TooLarge, Failed };
  Saved write();
  void load();
  // Whether data[key] is a list (list) or a map; sets `error` when it is not.
  bool holds(std::string_view key, bool list);
  // What a change of "decisions" replaced: key and earlier value (null for a key it added).
  using Undo = std::vector<std::pair<std::string, Document>>;
  bool remember_entry(const std::string& hand, int point, const std::string& topic, const std::string& verdict,
                      bool scored, const std::string& reason, Undo& undo);
  void take_back(Undo& undo);
};

}  // namespace qm
