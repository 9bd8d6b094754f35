// The hand-notes sheet on a real training store in a temporary directory: loading a mark into
// the controls, saving through real clicks and typing (tags in the store's order, "seen" kept,
// the note limit counted in characters), saves that fail and keep the sheet open, and closing
// without saving. The sheet at 540 × 960 is written to $QM_SCREENSHOT_DIR when that is set.
#include "ui/hand_notes.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>

#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "poker/training_store.h"
#include "qt_app.h"
#include "ui/settings_screen.h"
#include "ui/style.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using Document = TrainingStore::Document;

const std::string k_hand = "QM-0123456789ABCDEF";

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::size_t tag_index(std::string_view tag) {
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) {
    if (TrainingStore::TAGS[i] == tag) return i;
  }
  return TrainingStore::TAGS.size();
}

// A 540 × 960 host with the sheet, and a store on training/profile.json in a fresh directory.
class HandNotesTest : public ::testing::Test, protected test::AppFirst {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    host.resize(540, 960);
    sheet = new HandNotes(&host);
    host.show();
    QCoreApplication::processEvents();
  }
  fs::path root() const { return fs::path(temp.path().toStdString()); }
  fs::path profile() const { return root() / "training" / "profile.json"; }
  // What a fresh store reads from the disk.
  Document stored_mark(const std::string& id = k_hand) const { return TrainingStore(profile()).mark(id); }
  void click(QPushButton* button) {
    sheet->scroll_area()->ensureWidgetVisible(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QTemporaryDir temp;
  QWidget host;
  HandNotes* sheet = nullptr;
};

TEST_F(HandNotesTest, AHandWithoutAMarkOpensWithEverythingOff) {
  TrainingStore store(profile());
  sheet->edit(&store, k_hand);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->heading(), QStringLiteral("收藏与备注"));
  EXPECT_EQ(sheet->status()->text(), QStringLiteral("ID QM-0123456789ABCDEF"));
  for (QPushButton* s : {sheet->star_switch(), sheet->pending_switch()}) {
    EXPECT_FALSE(s->isChecked());
    EXPECT_EQ(s->text(), SettingsRules::toggle_text(false));
  }
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) {
    EXPECT_FALSE(sheet->tag_button(i)->isChecked());
    EXPECT_EQ(sheet->tag_button(i)->text(), q(TrainingStore::TAGS[i]));
  }
  EXPECT_EQ(sheet->note_field()->toPlainText(), QString());
  EXPECT_EQ(sheet->note_field()->placeholderText(), QStringLiteral("当时为什么犹豫？下次想观察什么？（最多 2000 字）"));
  EXPECT_EQ(sheet->note_field()->height(), 140);
  EXPECT_EQ(sheet->save_button()->text(), QStringLiteral("保存标记与备注"));
  // Tags stand in two columns, in the store's order row by row.
  for (std::size_t i = 0; i + 1 < TrainingStore::TAGS.size(); ++i) {
    const QRect a = sheet->tag_button(i)->geometry();
    const QRect b = sheet->tag_button(i + 1)->geometry();
    if (i % 2 == 0) {
      EXPECT_EQ(a.top(), b.top()) << i;
      EXPECT_LT(a.right(), b.left()) << i;
    } else {
      EXPECT_LT(a.bottom(), b.top()) << i;
      EXPECT_EQ(b.left(), sheet->tag_button(0)->geometry().left()) << i;
    }
  }
  // Nothing was written by opening.
  EXPECT_FALSE(fs::exists(profile()));
}

TEST_F(HandNotesTest, OpeningLoadsTheStoredMark) {
  TrainingStore store(profile());
  ASSERT_TRUE(store.set_mark(k_hand, Document{{"star", true}, {"pending", false}, {"tags", {"诈唬判断", "河牌判断"}},
                                              {"note", "翻牌圈\n过牌太快"}}));
  sheet->edit(&store, k_hand);
  EXPECT_TRUE(sheet->star_switch()->isChecked());
  EXPECT_EQ(sheet->star_switch()->text(), SettingsRules::toggle_text(true));
  EXPECT_FALSE(sheet->pending_switch()->isChecked());
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) {
    const bool listed = TrainingStore::TAGS[i] == "诈唬判断" || TrainingStore::TAGS[i] == "河牌判断";
    EXPECT_EQ(sheet->tag_button(i)->isChecked(), listed) << i;
  }
  EXPECT_EQ(sheet->note_field()->toPlainText(), QStringLiteral("翻牌圈\n过牌太快"));
  // Another hand opened in the same sheet shows its own (empty) mark.
  sheet->edit(&store, "QM-FFFFFFFFFFFFFFFF");
  EXPECT_FALSE(sheet->star_switch()->isChecked());
  EXPECT_FALSE(sheet->tag_button(tag_index("诈唬判断"))->isChecked());
  EXPECT_EQ(sheet->note_field()->toPlainText(), QString());
}

TEST_F(HandNotesTest, SavingStoresTagsInTheStoresOrderKeepsSeenAndNotifies) {
  TrainingStore store(profile());
  sheet->edit(&store, k_hand);
  // The hand was opened in a replay while the sheet was open.
  store.seen(k_hand);
  QSignalSpy saved(sheet, &HandNotes::saved);
  QSignalSpy closed(sheet, &BottomSheet::closed);
  click(sheet->tag_button(tag_index("河牌判断")));
  click(sheet->tag_button(tag_index("跟注犹豫")));
  click(sheet->star_switch());
  EXPECT_EQ(sheet->star_switch()->text(), SettingsRules::toggle_text(true));
  sheet->note_field()->setFocus();
  QTest::keyClicks(sheet->note_field(), QStringLiteral("river call "));
  // Chinese arrives through the input method, as from a phone's keyboard.
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("太松"));
  QCoreApplication::sendEvent(sheet->note_field(), &composed);
  click(sheet->save_button());
  EXPECT_EQ(saved.count(), 1);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(sheet->isVisible());
  const Document mark = stored_mark();
  EXPECT_EQ(mark["star"], true);
  EXPECT_EQ(mark["pending"], false);
  EXPECT_EQ(mark["seen"], true);
  EXPECT_EQ(mark["tags"], (Document{"跟注犹豫", "河牌判断"}));
  EXPECT_EQ(mark["note"], "river call 太松");
}

struct NoteCase {
  const char* name;
  int count;
  char32_t character;
  bool saves;
  friend void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }
};

class NoteLimit : public HandNotesTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(NoteLimit, NotesUpTo2000CharactersSaveAndLongerOnesAreRefused) {
  const NoteCase& c = GetParam();
  TrainingStore store(profile());
  sheet->edit(&store, k_hand);
  QSignalSpy saved(sheet, &HandNotes::saved);
  const QString note = QString::fromUcs4(std::u32string(static_cast<std::size_t>(c.count), c.character).data(), c.count);
  sheet->note_field()->setPlainText(note);
  click(sheet->star_switch());
  click(sheet->save_button());
  if (c.saves) {
    EXPECT_EQ(saved.count(), 1);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(QString::fromStdString(stored_mark()["note"].get<std::string>()), note);
  } else {
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->status()->text(), QStringLiteral("备注最多 2000 字，请缩短后保存。"));
    // Nothing of the refused save reached the store, in memory or on disk.
    EXPECT_EQ(store.mark(k_hand)["star"], false);
    EXPECT_FALSE(fs::exists(profile()));
  }
}

INSTANTIATE_TEST_SUITE_P(Notes, NoteLimit,
                         testing::Values(NoteCase{"Exactly2000Letters", 2000, U'a', true},
                                         NoteCase{"Letters2001", 2001, U'a', false},
                                         NoteCase{"Exactly2000ChineseCharacters", 2000, U'牌', true},
                                         // Two UTF-16 units each: still 2000 characters.
                                         NoteCase{"Exactly2000CardSymbols", 2000, U'\U0001F0A1', true},
                                         NoteCase{"CardSymbols2001", 2001, U'\U0001F0A1', false}),
                         [](const testing::TestParamInfo<NoteCase>& info) { return std::string(info.param.name); });

TEST_F(HandNotesTest, AFailedSaveShowsTheStoresErrorAndKeepsTheSheetOpen) {
  struct Failure {
    const char* name;
    std::function<void()> prepare;  // before the store loads
    std::function<void()> break_disk;  // after it loaded
    std::string_view message;
    bool kept_in_memory;
  };
  const std::vector<Failure> failures{
      {"the directory became a file", [] {},
       [this] {
         fs::remove_all(root() / "training");
         std::ofstream(root() / "training") << "x";
       },
       TrainingStore::WRITE_FAILED, true},
      {"the profile is damaged",
       [this] {
         fs::create_directories(profile().parent_path());
         std::ofstream(profile()) << "{\"schema\": 1, oops";
       },
       [] {}, TrainingStore::DAMAGED, true},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    fs::remove_all(root() / "training");
    f.prepare();
    TrainingStore store(profile());
    f.break_disk();
    sheet->edit(&store, k_hand);
    QSignalSpy saved(sheet, &HandNotes::saved);
    click(sheet->pending_switch());
    click(sheet->save_button());
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->status()->text(), q(f.message));
    EXPECT_EQ(sheet->status()->text(), QString::fromStdString(store.error));
    // The change is nevertheless in the store's memory.
    EXPECT_EQ(store.mark(k_hand)["pending"], f.kept_in_memory);
    sheet->close_sheet();
  }
}

TEST_F(HandNotesTest, ClosingWithoutSavingDiscardsTheEdits) {
  TrainingStore store(profile());
  ASSERT_TRUE(store.set_mark(k_hand, Document{{"note", "原来的备注"}}));
  const auto written = fs::last_write_time(profile());
  sheet->edit(&store, k_hand);
  QSignalSpy saved(sheet, &HandNotes::saved);
  click(sheet->star_switch());
  click(sheet->tag_button(0));
  sheet->note_field()->setPlainText(QStringLiteral("改过的"));
  click(sheet->close_button());
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(saved.count(), 0);
  EXPECT_EQ(store.mark(k_hand)["star"], false);
  EXPECT_EQ(stored_mark()["note"], "原来的备注");
  EXPECT_EQ(fs::last_write_time(profile()), written);
  // Opening again shows the stored mark, not the abandoned edits; so does the back key.
  sheet->edit(&store, k_hand);
  EXPECT_FALSE(sheet->star_switch()->isChecked());
  EXPECT_FALSE(sheet->tag_button(0)->isChecked());
  EXPECT_EQ(sheet->note_field()->toPlainText(), QStringLiteral("原来的备注"));
  click(sheet->star_switch());
  sheet->back_action();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(store.mark(k_hand)["star"], false);
}

TEST_F(HandNotesTest, SwitchingReviewOffClearsPendingUntilAnAttemptsUnclearFlagChanges) {
  TrainingStore store(profile());
  const std::string attempt = store.add_attempt(k_hand, 3, "河牌判断", "call", 120, "");
  ASSERT_FALSE(attempt.empty());
  store.set_unclear(attempt, true);
  ASSERT_EQ(store.mark(k_hand)["pending"], true);
  sheet->edit(&store, k_hand);
  ASSERT_TRUE(sheet->pending_switch()->isChecked());
  click(sheet->pending_switch());
  click(sheet->save_button());
  EXPECT_EQ(stored_mark()["pending"], false);
  // The next change of the attempt's flag recomputes the mark from the attempts.
  store.set_unclear(attempt, true);
  EXPECT_EQ(stored_mark()["pending"], true);
}

TEST_F(HandNotesTest, TheSheetAt540By960ShowsEveryControlInsideItsPanel) {
  TrainingStore store(profile());
  ASSERT_TRUE(store.set_mark(k_hand, Document{{"star", true}, {"tags", {"加注尺度", "河牌判断"}},
                                              {"note", "转牌下注尺度偏小，对手的跟注范围很宽。下次先想清楚价值还是保护。"}}));
  sheet->edit(&store, k_hand);
  QCoreApplication::processEvents();
  const QRect panel = sheet->panel()->geometry();
  EXPECT_EQ(panel.width(), 540);
  EXPECT_EQ(panel.bottom(), 959);
  EXPECT_EQ(panel.height(), sheet->preferred_height);
  // Each control lies inside the panel's width, and the footer's save button inside the panel.
  std::vector<QWidget*> controls{sheet->star_switch(), sheet->pending_switch(), sheet->note_field(), sheet->status()};
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) controls.push_back(sheet->tag_button(i));
  for (QWidget* w : controls) {
    const QRect r(w->mapTo(sheet->panel(), QPoint(0, 0)), w->size());
    EXPECT_GE(r.left(), 0);
    EXPECT_LE(r.right(), panel.width() - 1);
  }
  const QRect save(sheet->save_button()->mapTo(sheet->panel(), QPoint(0, 0)), sheet->save_button()->size());
  EXPECT_TRUE(QRect(QPoint(0, 0), panel.size()).contains(save));
  // The tag texts fit their buttons.
  for (std::size_t i = 0; i < TrainingStore::TAGS.size(); ++i) {
    QPushButton* b = sheet->tag_button(i);
    EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()), b->width() - 20) << i;
  }
  const QPixmap shot = host.grab();
  if (const QString dir = qEnvironmentVariable("QM_SCREENSHOT_DIR"); !dir.isEmpty()) {
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/hand_notes.png"));
  }
}

}  // namespace
}  // namespace qm
