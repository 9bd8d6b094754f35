// The training store on real files: loading and the whole-file refusal (a refused file is never
// written again), atomic saves under SIGKILL, the count and size limits every adder keeps, marks,
// attempts, decisions worth discussing, the report, and mutated files that must give a message.
#include "poker/training_store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "poker/history.h"
#include "poker/rng.h"
#include "poker/table.h"

namespace qm {
namespace {

using Document = TrainingStore::Document;
using nlohmann::json;
namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string k_date = "2025-01-02T03:04:05";

// A document with an entry in every section, each field at a legal value.
Document rich_document() {
  Document d = TrainingStore::new_document();
  d["marks"]["QM-AAAA000000000001"] = {{"star", true},
                                       {"tags", Document::array({"跟注犹豫", "河牌判断"})},
                                       {"note", "河牌前先想清楚"}};
  d["marks"]["QM-AAAA000000000002"] = {{"seen", true}};
  for (int i = 0; i < 2; ++i) {
    d["attempts"].push_back({{"id", "0123456789abcdef0123456789abcde" + std::to_string(i)},
                             {"hand", "QM-AAAA000000000001"},
                             {"point", 3 + i},
                             {"topic", "翻前入池"},
                             {"action", "raise"},
                             {"amount", 30},
                             {"feedback", "不同选择"},
                             {"date", k_date},
                             {"unclear", i == 0}});
  }
  d["branches"]["fedcba9876543210fedcba9876543210"] = {{"record", {{"hand", 1}, {"events", Document::array()}}},
                                                       {"source", "QM-AAAA000000000001"},
                                                       {"point", 3},
                                                       {"mode", "sampled"},
                                                       {"date", k_date}};
  d["session"] = {{"queue", Document::array({Document{{"record", {{"hand", 1}}}, {"point", 3}, {"topic", "翻前入池"}}})},
                  {"cursor", 0},
                  {"answer", {{"action", "call"}, {"amount", 0}, {"attempt", "0123"}}},
                  {"mode", 1},
                  {"playing", true},
                  {"branch_id", ""},
                  {"branch_record", {{"hand", 1}}},
                  {"opponents", Document::array()}};
  d["decisions"]["QM-AAAA000000000001:3"] = {{"hand", "QM-AAAA000000000001"}, {"point", 3},
                                             {"topic", "翻前入池"},          {"verdict", "待讨论"},
                                             {"scored", false},              {"reason", "值得回看"},
                                             {"date", k_date}};
  d["academy"]["start:0"] = {{"correct", true}, {"tries", 2}, {"date", k_date}};
  d["academy"]["tools:2"] = {{"correct", false}, {"tries", 1}, {"date", k_date}};
  return d;
}

class TrainingStoreFiles : public testing::Test {
 protected:
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("qm_training_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    profile = dir / "training" / "profile.json";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // A fresh store reading the file again: what the next start of the app would find.
  TrainingStore reopened() const { return TrainingStore(profile); }

  fs::path dir;
  fs::path profile;
};

TEST_F(TrainingStoreFiles, MissingFileGivesTheNewDocumentAndTheFirstChangeCreatesTheFile) {
  TrainingStore store(profile);
  EXPECT_FALSE(store.load_failed);
  EXPECT_EQ(store.error, "");
  EXPECT_EQ(store.data, TrainingStore::new_document());
  EXPECT_FALSE(fs::exists(profile));
  store.seen("QM-0000000000000001");
  ASSERT_TRUE(fs::exists(profile));
  const TrainingStore again = reopened();
  EXPECT_FALSE(again.load_failed);
  EXPECT_EQ(again.mark("QM-0000000000000001")["seen"], true);
  // Compact JSON, as every store writes.
  EXPECT_EQ(read_bytes(profile).find('\n'), std::string::npos);
}

TEST_F(TrainingStoreFiles, EveryFieldComesBackInItsOrderAfterAReload) {
  TrainingStore store(profile);
  store.data = rich_document();
  ASSERT_TRUE(store.save()) << store.error;
  // Insertion order, not key order: later keys that sort first stay last.
  store.set_mark("QM-0000000000000000", Document{{"star", true}});
  store.remember_decision("QM-0000000000000000", 1, "河牌判断", "不同选择", true, "理由");
  const TrainingStore again = reopened();
  ASSERT_FALSE(again.load_failed) << again.error;
  EXPECT_EQ(again.data, store.data);
  EXPECT_EQ(again.data["marks"].items().begin().key(), "QM-AAAA000000000001");
  EXPECT_EQ(again.suggested_decisions()[0]["hand"], "QM-0000000000000000");
  EXPECT_EQ(again.suggested_decisions()[1]["hand"], "QM-AAAA000000000001");
}

TEST(TrainingStoreCheck, AcceptsTheRichDocumentAndOptionalSections) {
  EXPECT_TRUE(TrainingStore::valid(rich_document()));
  EXPECT_TRUE(TrainingStore::valid(json(rich_document())));
  Document without = rich_document();
  without.erase("decisions");
  without.erase("academy");
  EXPECT_TRUE(TrainingStore::valid(without));
  Document numbers_as_doubles = rich_document();
  numbers_as_doubles["schema"] = 1.0;
  numbers_as_doubles["attempts"][0]["amount"] = 30.0;
  EXPECT_TRUE(TrainingStore::valid(numbers_as_doubles));
}

// Heads-up, seat 0 on the button: it calls 5 preflop, then calls bets of 30 (flop), 100 (turn)
// and 20 (river). Its decisions are action events 0, 3, 5 and 7.
json calling_hand() {
  Table table({1000, 1000}, 5, 10, 12);
  EXPECT_EQ(table.start_hand(0), "");
  for (const auto& [seat, action, to] : std::vector<std::tuple<int, const char*, int>>{
           {0, "call", 0}, {1, "check", 0}, {1, "raise", 30}, {0, "call", 0}, {1, "raise", 100}, {0, "call", 0},
           {1, "raise", 20}, {0, "call", 0}}) {
    EXPECT_EQ(table.act(seat, action, to), "");
  }
  return table.completed_record();
}

// A file that is not JSON, or fails any rule of the check.
struct Damage {
  const char* name;
  std::function<void(Document&)> edit;
  std::string text;  // used instead of the edited document when not empty
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

Document nested(int depth) {
  Document value = Document::array();
  for (int i = 0; i < depth; ++i) value = Document::array({value});
  return value;
}

const std::vector<Damage> k_damages = {
    {"TagOutsideTheFive", [](Document& d) { d["marks"]["QM-AAAA000000000001"]["tags"].push_back("好牌"); }, ""},
    {"AttemptAmountOfOneAndAHalf", [](Document& d) { d["attempts"][0]["amount"] = 1.5; }, ""},
    {"SuspendedDrillOfSixCases",
     [](Document& d) {
       for (int i = 0; i < 5; ++i) d["session"]["queue"].push_back(d["session"]["queue"][0]);
     },
     ""},
    {"SchemaTwo", [](Document& d) { d["schema"] = 2; }, ""},
    {"SchemaAsText", [](Document& d) { d["schema"] = "1"; }, ""},
    {"MarksAsAList", [](Document& d) { d["marks"] = Document::array(); }, ""},
    {"AttemptsMissing", [](Document& d) { d.erase("attempts"); }, ""},
    {"NoteOf2001Characters", [](Document& d) { d["marks"]["QM-AAAA000000000002"]["note"] = repeat("河", 2001); }, ""},
    {"MarkKeyOf81Characters", [](Document& d) { d["marks"][std::string(81, 'Q')] = Document::object(); }, ""},
    {"StarAsNumber", [](Document& d) { d["marks"]["QM-AAAA000000000002"]["star"] = 1; }, ""},
    {"AttemptPointOf1001", [](Document& d) { d["attempts"][1]["point"] = 1001; }, ""},
    {"AttemptUnclearAsText", [](Document& d) { d["attempts"][1]["unclear"] = "yes"; }, ""},
    {"AttemptTopicOf1001Characters", [](Document& d) { d["attempts"][1]["topic"] = std::string(1001, 'x'); }, ""},
    {"BranchPointBelowZero",
     [](Document& d) { d["branches"]["fedcba9876543210fedcba9876543210"]["point"] = -1; }, ""},
    {"BranchRecordAsText",
     [](Document& d) { d["branches"]["fedcba9876543210fedcba9876543210"]["record"] = "record"; }, ""},
    {"DecisionWithoutScored", [](Document& d) { d["decisions"]["QM-AAAA000000000001:3"].erase("scored"); }, ""},
    {"DecisionKeyOf121Characters",
     [](Document& d) { d["decisions"][std::string(121, 'k')] = d["decisions"]["QM-AAAA000000000001:3"]; }, ""},
    {"DecisionReasonOf501Characters",
     [](Document& d) { d["decisions"]["QM-AAAA000000000001:3"]["reason"] = repeat("因", 501); }, ""},
    {"SessionCursorPastTheQueue", [](Document& d) { d["session"]["cursor"] = 1; }, ""},
    {"SessionPlayingWithoutItsRecord", [](Document& d) { d["session"].erase("branch_record"); }, ""},
    {"SessionAnswerWithAnUnknownAction", [](Document& d) { d["session"]["answer"]["action"] = "all_in"; }, ""},
    {"SessionModeTwo", [](Document& d) { d["session"]["mode"] = 2; }, ""},
    {"AcademyKeyThatIsNoQuestion", [](Document& d) { d["academy"]["start:3"] = d["academy"]["start:0"]; }, ""},
    {"AcademyTriesZero", [](Document& d) { d["academy"]["start:0"]["tries"] = 0; }, ""},
    {"AcademyDateOf41Characters", [](Document& d) { d["academy"]["start:0"]["date"] = std::string(41, '1'); }, ""},
    {"RecordNestedPastTheLimit",
     [](Document& d) { d["branches"]["fedcba9876543210fedcba9876543210"]["record"]["deep"] = nested(70); }, ""},
    {"NotJson", nullptr, "{\"schema\": 1, \"marks\": {"},
    {"TopLevelList", nullptr, "[1]"},
    {"RepeatedKey", nullptr,
     R"({"schema":1,"marks":{"QM-1":{"star":true},"QM-1":{"star":false}},"attempts":[],"branches":{},"session":{}})"},
    {"PointTooLargeForADouble", nullptr,
     R"({"schema":1,"marks":{},"attempts":[{"id":"a","hand":"h","point":1e400,"topic":"t","action":"call","amount":0,"feedback":"f","date":"d"}],"branches":{},"session":{}})"},
    {"TextThatIsNotUtf8", nullptr, "{\"schema\":1,\"marks\":{\"QM-\xff\":{}},\"attempts\":[],\"branches\":{},\"session\":{}}"},
    {"EmptyFile", nullptr, " "},
};

class TrainingStoreDamaged : public TrainingStoreFiles, public testing::WithParamInterface<Damage> {};

TEST_P(TrainingStoreDamaged, IsRefusedWholeAndNeverWrittenAgain) {
  std::string text = GetParam().text;
  if (text.empty()) {
    Document d = rich_document();
    GetParam().edit(d);
    EXPECT_FALSE(TrainingStore::valid(d));
    text = d.dump();
  }
  write_bytes(profile, text);
  TrainingStore store(profile);
  EXPECT_TRUE(store.load_failed);
  EXPECT_EQ(store.error, TrainingStore::DAMAGED);
  // It keeps working in memory with the new document...
  EXPECT_EQ(store.data, TrainingStore::new_document());
  store.seen("QM-BBBB000000000001");
  EXPECT_EQ(store.mark("QM-BBBB000000000001")["seen"], true);
  EXPECT_FALSE(store.set_mark("QM-BBBB000000000002", Document{{"star", true}}));
  store.add_attempt("QM-BBBB000000000001", 1, "翻前入池", "call", 0, "一致");
  store.save_branch(json{{"hand", 1}}, "QM-BBBB000000000001", 1, "original");
  store.remember_decision("QM-BBBB000000000001", 1, "翻前入池", "一致", true, "理由");
  store.suggest_hand(calling_hand());
  EXPECT_FALSE(store.save());
  // ...but the damaged file stays byte for byte, and the load's message stays.
  EXPECT_EQ(store.error, TrainingStore::DAMAGED);
  EXPECT_EQ(read_bytes(profile), text);
}

INSTANTIATE_TEST_SUITE_P(TrainingStore, TrainingStoreDamaged, testing::ValuesIn(k_damages),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(TrainingStoreFiles, UnreadableOrOversizedFilesAreKeptUntouched) {
  // A directory where the file should be.
  fs::create_directories(profile);
  TrainingStore blocked(profile);
  EXPECT_TRUE(blocked.load_failed);
  EXPECT_EQ(blocked.error, TrainingStore::UNREADABLE);
  EXPECT_FALSE(blocked.save());
  fs::remove(profile);

  // One byte over the cap (a sparse file), then exactly at the cap: a valid document padded with spaces.
  write_bytes(profile, "{}");
  fs::resize_file(profile, TrainingStore::MAX_BYTES + 1);
  TrainingStore oversized(profile);
  EXPECT_TRUE(oversized.load_failed);
  EXPECT_EQ(oversized.error, TrainingStore::UNREADABLE);
  oversized.seen("QM-1");
  EXPECT_EQ(fs::file_size(profile), TrainingStore::MAX_BYTES + 1);

  std::string text = rich_document().dump();
  text.resize(TrainingStore::MAX_BYTES, ' ');
  write_bytes(profile, text);
  const TrainingStore at_cap(profile);
  EXPECT_FALSE(at_cap.load_failed) << at_cap.error;
  EXPECT_EQ(at_cap.data, rich_document());
}

TEST_F(TrainingStoreFiles, AFailedWriteKeepsTheChangeInMemoryAndTheNextSaveMendsIt) {
  TrainingStore store(profile);
  // A file where the directory should be.
  write_bytes(dir / "training", "x");
  EXPECT_FALSE(store.set_mark("QM-1", Document{{"star", true}}));
  EXPECT_EQ(store.error, TrainingStore::WRITE_FAILED);
  EXPECT_EQ(store.mark("QM-1")["star"], true);
  fs::remove(dir / "training");
  EXPECT_TRUE(store.save());
  EXPECT_EQ(store.error, "");
  EXPECT_EQ(reopened().mark("QM-1")["star"], true);
}

TEST_F(TrainingStoreFiles, SaveRefusesADocumentItCouldNotReadBack) {
  TrainingStore store(profile);
  store.seen("QM-1");
  const std::string before = read_bytes(profile);
  // The training screen writes the suspended drill directly; six cases break the check.
  Document queue = Document::array();
  for (int i = 0; i < 6; ++i) queue.push_back({{"record", Document::object()}, {"point", 0}, {"topic", "翻前入池"}});
  store.data["session"] = {{"queue", queue}, {"cursor", 0}, {"answer", Document::object()}, {"mode", 0},
                           {"playing", false}, {"branch_id", ""}};
  EXPECT_FALSE(store.save());
  EXPECT_EQ(store.error, TrainingStore::INVALID);
  EXPECT_EQ(read_bytes(profile), before);
  store.data["session"]["queue"].erase(5);
  EXPECT_TRUE(store.save());
  EXPECT_FALSE(reopened().load_failed);
  // A section replaced with the wrong type: the adders refuse instead of throwing.
  const std::string good = read_bytes(profile);
  store.data["marks"] = Document::array();
  store.data["attempts"] = Document::object();
  store.data["branches"] = "none";
  store.data["decisions"] = 5;
  EXPECT_FALSE(store.set_mark("QM-2", Document{{"star", true}}));
  store.seen("QM-3");
  EXPECT_EQ(store.add_attempt("QM-2", 1, "t", "call", 0, "f"), "");
  store.set_unclear("x", true);
  EXPECT_EQ(store.save_branch(json{{"hand", 1}}, "QM-2", 1, "original"), "");
  store.remember_decision("QM-2", 1, "t", "一致", true, "r");
  store.suggest_hand(calling_hand());
  EXPECT_EQ(store.error, TrainingStore::INVALID);
  EXPECT_EQ(read_bytes(profile), good);
}

TEST(TrainingStoreMarks, DefaultsFillWhatTheStoredMarkLacksAndCopiesAreIndependent) {
  TrainingStore store;
  const Document defaults{{"star", false}, {"pending", false}, {"seen", false}, {"tags", Document::array()}, {"note", ""}};
  EXPECT_EQ(store.mark("QM-none"), defaults);
  store.data["marks"]["QM-star"] = {{"star", true}};
  Document expected = defaults;
  expected["star"] = true;
  EXPECT_EQ(store.mark("QM-star"), expected);
  Document copy = store.mark("QM-star");
  copy["note"] = "changed";
  EXPECT_EQ(store.mark("QM-star")["note"], "");
}

TEST(TrainingStoreMarks, InputIsCheckedAndCutToWhatTheFileMayHold) {
  TrainingStore store;
  EXPECT_FALSE(store.set_mark(std::string(81, 'Q'), Document{{"star", true}}));
  EXPECT_EQ(store.error, TrainingStore::BAD_INPUT);
  EXPECT_FALSE(store.set_mark("QM-1", Document::array()));
  EXPECT_TRUE(store.set_mark(std::string(80, 'Q'), Document{{"star", true}}));
  EXPECT_TRUE(store.set_mark("QM-2", Document{{"star", "yes"},
                                              {"tags", Document::array({"加注尺度", "好牌", 3, "河牌判断"})},
                                              {"note", repeat("备", 2500) + "\xff"},
                                              {"extra", Document::array()}}));
  const Document mark = store.mark("QM-2");
  EXPECT_EQ(mark["star"], false);
  EXPECT_EQ(mark["tags"], Document::array({"加注尺度", "河牌判断"}));
  EXPECT_EQ(mark["note"], repeat("备", 2000));
  EXPECT_FALSE(mark.contains("extra"));
  EXPECT_TRUE(TrainingStore::valid(store.data));
}

TEST_F(TrainingStoreFiles, SeenWritesOnlyTheFirstTime) {
  TrainingStore store(profile);
  store.seen("QM-1");
  ASSERT_TRUE(fs::exists(profile));
  // Replace the file behind the store's back: a second seen must not write it.
  const std::string planted = rich_document().dump();
  write_bytes(profile, planted);
  store.seen("QM-1");
  EXPECT_EQ(read_bytes(profile), planted);
  store.seen("QM-2");
  EXPECT_NE(read_bytes(profile), planted);
}

TEST(TrainingStoreAttempts, UnclearAnswersKeepTheirHandPendingUntilTheLastIsCleared) {
  TrainingStore store;
  const std::string first = store.add_attempt("QM-H", 3, "翻前入池", "call", 0, "一致");
  const std::string second = store.add_attempt("QM-H", 5, "河牌判断", "raise", 120, "不同选择");
  const std::string other = store.add_attempt("QM-O", 1, "翻前入池", "fold", 0, "一致");
  ASSERT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}")));
  EXPECT_NE(first, second);
  EXPECT_EQ(store.data["attempts"][1]["amount"], 120);
  EXPECT_EQ(store.data["attempts"][1]["unclear"], false);
  EXPECT_TRUE(std::regex_match(store.data["attempts"][1]["date"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  store.set_unclear(first, true);
  store.set_unclear(second, true);
  EXPECT_EQ(store.mark("QM-H")["pending"], true);
  store.set_unclear(first, false);
  EXPECT_EQ(store.mark("QM-H")["pending"], true);
  store.set_unclear(second, false);
  EXPECT_EQ(store.mark("QM-H")["pending"], false);
  EXPECT_EQ(store.mark("QM-O")["pending"], false);
  store.set_unclear("no such id", true);
  EXPECT_EQ(store.error, "");
  // Out of range: refused, nothing appended.
  EXPECT_EQ(store.add_attempt("QM-H", 1001, "t", "call", 0, "f"), "");
  EXPECT_EQ(store.add_attempt("QM-H", 1, "t", "raise", 900000001, "f"), "");
  EXPECT_EQ(store.data["attempts"].size(), 3u);
  EXPECT_EQ(other.size(), 32u);
}

TEST(TrainingStoreReport, CountsByTopicAndSuggestsTheHeaviest) {
  TrainingStore empty;
  EXPECT_EQ(empty.report(), (Document{{"attempts", 0}, {"positions", 0}, {"topics", Document::object()},
                                      {"suggested", "翻前入池"}}));
  TrainingStore store;
  store.add_attempt("QM-A", 2, "加注尺度", "raise", 40, "不同选择");
  const std::string river = store.add_attempt("QM-B", 7, "河牌判断", "call", 0, "一致");
  store.add_attempt("QM-A", 2, "加注尺度", "raise", 60, "不同选择");
  store.set_unclear(river, true);
  const Document report = store.report();
  EXPECT_EQ(report["attempts"], 3);
  EXPECT_EQ(report["positions"], 2);
  EXPECT_EQ(report["topics"], (Document{{"加注尺度", {{"total", 2}, {"unclear", 0}, {"different", 2}}},
                                        {"河牌判断", {{"total", 1}, {"unclear", 1}, {"different", 0}}}}));
  EXPECT_EQ(report["suggested"], "河牌判断");  // weight 3 beats 2
  // Equal weights: the topic met first.
  TrainingStore tie;
  tie.add_attempt("QM-A", 1, "面对下注", "call", 0, "不同选择");
  tie.add_attempt("QM-B", 1, "加注尺度", "call", 0, "不同选择");
  EXPECT_EQ(tie.report()["suggested"], "面对下注");
}

TEST(TrainingStoreDecisions, PendingNeverReplacesAVerdictAndAVerdictReplacesInPlace) {
  TrainingStore store;
  store.remember_decision("QM-A", 1, "翻前入池", "待讨论", false, "值得回看");
  store.remember_decision("QM-B", 2, "河牌判断", "一致", true, "好");
  store.remember_decision("QM-B", 2, "河牌判断", "待讨论", false, "不该覆盖");
  EXPECT_EQ(store.data["decisions"]["QM-B:2"]["verdict"], "一致");
  store.remember_decision("QM-A", 1, "翻前入池", "不同选择", true, repeat("长", 600));
  const Document newest_first = store.suggested_decisions();
  ASSERT_EQ(newest_first.size(), 2u);
  EXPECT_EQ(newest_first[0]["hand"], "QM-B");  // A kept its place although replaced last
  EXPECT_EQ(newest_first[1]["verdict"], "不同选择");
  EXPECT_EQ(newest_first[1]["scored"], true);
  EXPECT_EQ(newest_first[1]["reason"], repeat("长", 500));
}

TEST(TrainingStoreDecisions, AtTheLimitANewKeyEvictsTheFirstInsertedAndAnOldKeyNothing) {
  TrainingStore store;
  for (int i = 0; i < 5000; ++i) store.data["decisions"]["QM-" + std::to_string(i) + ":0"] = {
      {"hand", "QM-" + std::to_string(i)}, {"point", 0}, {"topic", "t"}, {"verdict", "待讨论"},
      {"scored", false}, {"reason", ""}, {"date", k_date}};
  store.remember_decision("QM-2500", 0, "t", "一致", true, "");
  EXPECT_EQ(store.data["decisions"].size(), 5000u);
  EXPECT_TRUE(store.data["decisions"].contains("QM-0:0"));
  store.remember_decision("QM-new", 0, "t", "一致", true, "");
  EXPECT_EQ(store.data["decisions"].size(), 5000u);
  EXPECT_FALSE(store.data["decisions"].contains("QM-0:0"));
  EXPECT_EQ(store.data["decisions"].items().begin().key(), "QM-1:0");
  EXPECT_EQ(store.suggested_decisions()[0]["hand"], "QM-new");
}

TEST(TrainingStoreDecisions, SuggestedDecisionsAreTheTwelveNewestFirst) {
  TrainingStore store;
  for (int i = 0; i < 20; ++i) store.remember_decision("QM-" + std::to_string(i), i, "t", "待讨论", false, "r");
  const Document shown = store.suggested_decisions();
  ASSERT_EQ(shown.size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(shown[i]["point"], 19 - i);
}

TEST(TrainingStoreDecisions, ASavedHandSeedsItsThreeLargestCallsForDiscussion) {
  TrainingStore store;
  const json record = calling_hand();
  const std::string id = History::hand_id(record);
  store.suggest_hand(record);
  const Document& decisions = store.data["decisions"];
  std::vector<std::string> keys;
  for (auto it = decisions.begin(); it != decisions.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{id + ":5", id + ":3", id + ":7"}));
  EXPECT_EQ(decisions[id + ":5"]["verdict"], "待讨论");
  EXPECT_EQ(decisions[id + ":5"]["topic"], "面对下注");
  EXPECT_EQ(decisions[id + ":7"]["topic"], "河牌判断");
  EXPECT_EQ(decisions[id + ":5"]["scored"], false);
  EXPECT_EQ(decisions[id + ":5"]["reason"], "较大跟注或关键行动，值得回看；尚未评价好坏。");
  // A real assessment replaces one; seeding the hand again changes nothing.
  store.remember_decision(id, 3, "面对下注", "一致", true, "看过了");
  store.suggest_hand(record);
  EXPECT_EQ(store.data["decisions"][id + ":3"]["verdict"], "一致");
  EXPECT_EQ(store.data["decisions"].size(), 3u);
  // A record that does not replay seeds nothing.
  json broken = record;
  broken["result"]["pot"] = 1;
  TrainingStore other;
  other.suggest_hand(broken);
  EXPECT_TRUE(other.data["decisions"].empty());
}

// ---- Limits: no adder can grow the document past what the loader accepts ----------------------

Document plain_attempt(int i) {
  return {{"id", "a" + std::to_string(i)}, {"hand", "QM-A"}, {"point", 1}, {"topic", "翻前入池"},
          {"action", "call"}, {"amount", 0}, {"feedback", "一致"}, {"date", k_date}, {"unclear", false}};
}

TEST_F(TrainingStoreFiles, MarksPastTheLimitEvictTheOldestPlainMarkFirst) {
  TrainingStore store(profile);
  Document& marks = store.data["marks"];
  marks["QM-starred"] = {{"star", true}, {"note", "重要"}};
  for (std::size_t i = 1; i < TrainingStore::MAX_MARKS; ++i) marks["QM-" + std::to_string(i)] = {{"seen", true}};
  ASSERT_TRUE(store.save());
  EXPECT_TRUE(store.set_mark("QM-new", Document{{"star", true}}));
  EXPECT_EQ(marks.size(), TrainingStore::MAX_MARKS);
  EXPECT_TRUE(marks.contains("QM-starred"));
  EXPECT_FALSE(marks.contains("QM-1"));
  // An old hand changes in place and evicts nothing.
  EXPECT_TRUE(store.set_mark("QM-2", Document{{"tags", Document::array({"诈唬判断"})}}));
  EXPECT_TRUE(marks.contains("QM-3"));
  TrainingStore again = reopened();
  ASSERT_FALSE(again.load_failed) << again.error;
  EXPECT_EQ(again.data["marks"].size(), TrainingStore::MAX_MARKS);

  // When every mark carries something the user wrote, the oldest goes.
  for (auto it = again.data["marks"].begin(); it != again.data["marks"].end(); ++it) it.value()["star"] = true;
  again.seen("QM-newer");
  EXPECT_FALSE(again.data["marks"].contains("QM-starred"));
  EXPECT_EQ(again.data["marks"].size(), TrainingStore::MAX_MARKS);
  EXPECT_FALSE(reopened().load_failed);
}

TEST_F(TrainingStoreFiles, AttemptsPastTheLimitDropTheOldest) {
  TrainingStore store(profile);
  auto& attempts = store.data["attempts"];
  for (std::size_t i = 0; i < TrainingStore::MAX_ATTEMPTS; ++i) attempts.push_back(plain_attempt(static_cast<int>(i)));
  const std::string id = store.add_attempt("QM-B", 2, "河牌判断", "check", 0, "一致");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(store.error, "");
  EXPECT_EQ(attempts.size(), TrainingStore::MAX_ATTEMPTS);
  EXPECT_EQ(attempts.front()["id"], "a1");
  EXPECT_EQ(attempts.back()["id"], id);
  const TrainingStore again = reopened();
  ASSERT_FALSE(again.load_failed) << again.error;
  EXPECT_EQ(again.data["attempts"].size(), TrainingStore::MAX_ATTEMPTS);
}

TEST_F(TrainingStoreFiles, ABranchPastTheLimitIsRefusedWithAMessage) {
  TrainingStore store(profile);
  for (std::size_t i = 0; i < TrainingStore::MAX_BRANCHES; ++i) {
    store.data["branches"]["b" + std::to_string(i)] = {
        {"record", {{"hand", 1}}}, {"source", "QM-A"}, {"point", 1}, {"mode", "original"}, {"date", k_date}};
  }
  ASSERT_TRUE(store.save());
  EXPECT_EQ(store.save_branch(json{{"hand", 2}}, "QM-A", 1, "sampled"), "");
  EXPECT_EQ(store.error, TrainingStore::BRANCHES_FULL);
  EXPECT_EQ(store.data["branches"].size(), TrainingStore::MAX_BRANCHES);
  EXPECT_FALSE(reopened().load_failed);
  // Below the limit a branch is kept with its details.
  store.data["branches"].erase("b0");
  const std::string id = store.save_branch(json{{"hand", 2}}, "QM-A", 4, "sampled");
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(store.data["branches"][id]["record"], (Document{{"hand", 2}}));
  EXPECT_EQ(store.data["branches"][id]["mode"], "sampled");
  EXPECT_EQ(reopened().data["branches"][id]["point"], 4);
}

TEST_F(TrainingStoreFiles, ChangesThatWouldOutgrowTheReadCapAreTakenBackOrMakeRoom) {
  TrainingStore store(profile);
  for (int i = 0; i < 50; ++i) store.data["attempts"].push_back(plain_attempt(i));
  // One large branch brings the document to just under the cap.
  Document& branch = store.data["branches"]["big"] = {
      {"record", {{"pad", ""}}}, {"source", "QM-A"}, {"point", 1}, {"mode", "original"}, {"date", k_date}};
  const std::size_t base = store.data.dump().size();
  branch["record"]["pad"] = std::string(TrainingStore::MAX_BYTES - 1000 - base, 'p');
  ASSERT_TRUE(store.save()) << store.error;
  const std::string before = read_bytes(profile);

  // A mark with a long note would not fit: taken back, the file untouched.
  EXPECT_FALSE(store.set_mark("QM-note", Document{{"note", repeat("长", 2000)}}));
  EXPECT_EQ(store.error, TrainingStore::TOO_LARGE);
  EXPECT_FALSE(store.data["marks"].contains("QM-note"));
  // So would another branch.
  EXPECT_EQ(store.save_branch(json{{"pad", std::string(5000, 'q')}}, "QM-A", 1, "original"), "");
  EXPECT_EQ(store.data["branches"].size(), 1u);
  EXPECT_EQ(read_bytes(profile), before);

  // An answer makes room by dropping the oldest answers, like the count limit.
  const std::string id = store.add_attempt("QM-A", 1, repeat("题", 1000), "call", 0, repeat("答", 1000));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(store.error, "");
  EXPECT_LT(store.data["attempts"].size(), 51u);
  EXPECT_EQ(store.data["attempts"].back()["id"], id);
  EXPECT_LE(fs::file_size(profile), TrainingStore::MAX_BYTES);
  EXPECT_FALSE(reopened().load_failed);
}

// ---- Atomic saves under SIGKILL ---------------------------------------------------------------

// A child saves in a loop (each save a counter one higher, in a document of a few hundred KB) and
// is killed at a random moment; the file must always load and the counter never go back.
TEST_F(TrainingStoreFiles, AKillDuringASaveLeavesTheOldOrTheNewDocument) {
  {
    TrainingStore seed(profile);
    for (int i = 0; i < 1500; ++i) seed.data["attempts"].push_back(plain_attempt(i));
    ASSERT_TRUE(seed.set_mark("QM-counter", Document{{"note", "0"}}));
  }
  Rng rng(31);
  long last = 0;
  for (int round = 0; round < 24; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      TrainingStore store(profile);
      if (store.load_failed) ::_exit(3);
      long counter = std::stol(store.mark("QM-counter")["note"].get<std::string>());
      for (bool told = false;; told = true) {
        Document mark = store.mark("QM-counter");
        mark["note"] = std::to_string(++counter);
        if (!store.set_mark("QM-counter", mark)) ::_exit(4);
        // The parent waits for the first save, so every kill lands inside the saving loop.
        if (!told && ::write(ready[1], "s", 1) != 1) ::_exit(5);
      }
    }
    ::close(ready[1]);
    char signal_byte = 0;
    ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1) << "the child did not save";
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng.below(15000)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself: " << WEXITSTATUS(status);
    const TrainingStore after = reopened();
    ASSERT_FALSE(after.load_failed) << "round " << round << ": " << after.error;
    const long counter = std::stol(after.mark("QM-counter")["note"].get<std::string>());
    EXPECT_GT(counter, last) << "round " << round;
    last = counter;
    EXPECT_EQ(after.data["attempts"].size(), 1500u);
  }
}

// ---- Mutated files ----------------------------------------------------------------------------

// Loads the text; every outcome must be a loaded document that passes the check and survives a
// save and reload unchanged, or the damaged-format message with the file untouched.
void expect_message_or_document(const fs::path& profile, const std::string& text, const std::string& what) {
  write_bytes(profile, text);
  TrainingStore store(profile);
  if (store.load_failed) {
    EXPECT_EQ(store.error, TrainingStore::DAMAGED) << what;
    EXPECT_EQ(read_bytes(profile), text) << what;
    return;
  }
  EXPECT_TRUE(TrainingStore::valid(store.data)) << what;
  ASSERT_TRUE(store.save()) << what << ": " << store.error;
  EXPECT_EQ(TrainingStore(profile).data, store.data) << what;
}

TEST_F(TrainingStoreFiles, MutatedFilesGiveAMessageNeverACrash) {
  const std::string text = rich_document().dump();
  // Every cut of a JSON object is incomplete.
  for (std::size_t length = 0; length < text.size(); length += 3) {
    write_bytes(profile, text.substr(0, length));
    const TrainingStore store(profile);
    EXPECT_TRUE(store.load_failed) << "cut at " << length;
    EXPECT_EQ(store.error, TrainingStore::DAMAGED);
  }
  // Flipped bits anywhere.
  Rng rng(2024);
  for (int round = 0; round < 300; ++round) {
    std::string flipped = text;
    for (int bits = 1 + rng.below(3); bits > 0; --bits) {
      flipped[static_cast<std::size_t>(rng.below(static_cast<int>(flipped.size())))] ^=
          static_cast<char>(1 << rng.below(8));
    }
    expect_message_or_document(profile, flipped, "flip round " + std::to_string(round));
  }
  // Every value of the document replaced by values of every other type, huge numbers included.
  const std::vector<std::string> replacements = {
      "null", "true", "0", "-1", "1.5", "\"x\"", "[]", "{}", "1e308", "1e999", "-1e999",
      "18446744073709551616", "-9223372036854775809", "123456789012345678901234567890", "[[[[[[[[1]]]]]]]]"};
  const std::regex value(R"(:("[^"]*"|-?[0-9.eE+]+|true|false|null|\[\]|\{\}))");
  std::vector<std::pair<std::size_t, std::size_t>> spots;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), value); it != std::sregex_iterator(); ++it) {
    spots.emplace_back(static_cast<std::size_t>(it->position(1)), static_cast<std::size_t>(it->length(1)));
  }
  ASSERT_GT(spots.size(), 40u);
  int refused = 0;
  for (const auto& [at, length] : spots) {
    for (const std::string& replacement : replacements) {
      const std::string mutated = text.substr(0, at) + replacement + text.substr(at + length);
      write_bytes(profile, mutated);
      const TrainingStore store(profile);
      refused += store.load_failed ? 1 : 0;
      if (store.load_failed) EXPECT_EQ(store.error, TrainingStore::DAMAGED);
      else EXPECT_TRUE(TrainingStore::valid(store.data)) << mutated;
    }
  }
  EXPECT_GT(refused, static_cast<int>(spots.size()) * 5);
  // Deep nesting, as an object and as a list, far past any stack: refused quickly.
  for (const std::string& open : {std::string("["), std::string("{\"a\":")}) {
    std::string deep = R"({"schema":1,"marks":{},"attempts":[],"session":{},"branches":{"b":{"record":)";
    deep += repeat(open, 200000);
    expect_message_or_document(profile, deep, "deep " + open);
  }
}

TEST(TrainingStoreIds, AreThirtyTwoLowercaseHexDigitsAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = TrainingStore::uid();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{32}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace qm
