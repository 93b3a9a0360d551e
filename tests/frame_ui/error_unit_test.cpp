/*
 * Feeds engine errors and ordinary exceptions to the error handlers and checks what was shown,
 * whether the screen closed and what was thrown on. A Screen answers dialogs by script and notes
 * the error form's fields each time it comes up. OnAppException takes an exception as the
 * application's last stop, HandleDbError takes one caught around a database call, and
 * RunWithLockRetry repeats a call for as long as it meets a lock. The ExceptionSeen flag and the
 * box language are shared by the whole process, so tests set them themselves.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "norvane/db/db.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/OpenTable_U.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::frame {
namespace {

// What the error dialog showed each time it came up.
struct Shown {
    QString category, code, message;
};

// A screen holding work it would ask about before closing.
class PendingWorkScreen : public QDialog {
public:
    int asked = 0;

protected:
    // A close caused by an error goes straight through. Any other close is counted and refused, so
    // the window stays visible and a test can tell the two apart.
    void closeEvent(QCloseEvent* e) override {
        if (ClosingOnError(this)) return QDialog::closeEvent(e);
        ++asked;
        e->ignore();
    }
};

// One test's user and screen together. The handler below captures this, so a Screen has to stay
// where it was built.
struct Screen {
    ui::ScriptedBoxes boxes;
    TErrorForm errorForm;
    std::unique_ptr<PendingWorkScreen> main = std::make_unique<PendingWorkScreen>();
    KeyPreview* preview = new KeyPreview(main.get(), [](int&, Qt::KeyboardModifiers) {});
    std::vector<Shown> shown;
    Screen() {
        // The error form is recognised by its address, so other dialogs are answered but not
        // recorded. Its texts are copied at once because the same form is filled again for the
        // next error.
        boxes.onDialog = [this](QDialog& d) -> std::optional<int> {
            if (&d == &errorForm)
                shown.push_back(
                    {errorForm.ErrCat->text(), errorForm.ErrCode->text(), errorForm.ErrMess->toPlainText()});
            return QDialog::Accepted;
        };
        main->show();
        // The flag outlives a single test; without this reset an earlier test could make a later
        // check pass.
        ExceptionSeen() = false;
    }
    // Hands the exception over directly, with no event loop or real throw needed.
    void raise(std::exception_ptr e) { OnAppException(e, errorForm, main.get(), preview); }
};

TEST(OnAppException, EngineErrorShowsCategoryCodeAndMessageThenClosesTheScreen) {
    Screen s;
    // The engine's single code is shown as two decimal numbers: kKeyViolation comes out as
    // category 38, code 1.
    s.raise(std::make_exception_ptr(EDBEngineError(dberr::kKeyViolation, "Key violation.")));
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.shown[0].category, "38");
    EXPECT_EQ(s.shown[0].code, "1");
    EXPECT_EQ(s.shown[0].message, "Key violation.");
    EXPECT_FALSE(s.main->isVisible());  // without asking about its pending work
    EXPECT_EQ(s.main->asked, 0);
    EXPECT_FALSE(s.preview->enabled());
    EXPECT_TRUE(ExceptionSeen());

    // Once closed, the screen asks again when the clerk closes it.
    s.main->show();
    // The pass for closing on an error must end with that close. If ClosingOnError still held
    // here, the window would vanish and asked would stay 0.
    s.main->close();
    EXPECT_TRUE(s.main->isVisible());
    EXPECT_EQ(s.main->asked, 1);
}

TEST(OnAppException, LastEntryOfTheErrorStackCounts) {
    Screen s;
    // Two entries are stacked, general first and busy last. The dialog shows 40 and 3, which
    // belong to kTableBusy, next to the exception's own message.
    s.raise(std::make_exception_ptr(
        EDBEngineError({{dberr::kGeneral, "general"}, {dberr::kTableBusy, "busy"}}, "Table is busy.")));
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.shown[0].category, "40");
    EXPECT_EQ(s.shown[0].code, "3");
}

// At this level a lock is no longer retried: the screen closes as for other engine errors, only
// without the dialog.
TEST(OnAppException, RecordLockedClosesWithoutADialog) {
    Screen s;
    s.raise(std::make_exception_ptr(EDBEngineError(dberr::kRecordLocked, "Record locked by another user.")));
    EXPECT_TRUE(s.shown.empty());
    EXPECT_FALSE(s.main->isVisible());
    EXPECT_TRUE(ExceptionSeen());
}

TEST(OnAppException, OtherFailuresShowTheirMessageAndKeepTheScreen) {
    ui::SetBoxLanguage(1);
    Screen s;
    s.raise(std::make_exception_ptr(EConvertError("'abc' is not a valid floating point value")));
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.shown[0].message, "'abc' is not a valid floating point value");
    EXPECT_EQ(s.shown[0].category, "");  // no engine category or code to show
    // isVisibleTo tells whether the label would show along with its form, so the answer holds even
    // while the form itself is not on screen.
    EXPECT_FALSE(s.errorForm.ErrCat->isVisibleTo(&s.errorForm));
    EXPECT_EQ(s.errorForm.StaticText6->text(), "The action was stopped.");
    EXPECT_TRUE(s.main->isVisible());
    EXPECT_TRUE(s.preview->enabled());
    EXPECT_TRUE(ExceptionSeen());

    // An engine error afterwards gets its full dialog back.
    s.raise(std::make_exception_ptr(EDBEngineError(dberr::kKeyViolation, "Key violation.")));
    // The list keeps growing within one Screen, so the second error is entry 1. The form is
    // reused, and what the plain exception hid or reworded has to be put back.
    ASSERT_EQ(s.shown.size(), 2u);
    EXPECT_EQ(s.shown[1].category, "38");
    EXPECT_TRUE(s.errorForm.ErrCat->isVisibleTo(&s.errorForm));
    EXPECT_EQ(s.errorForm.StaticText6->text(), "Application must be closed.");
}

TEST(OnAppException, SilentAbortsShowNothing) {
    // The silent abort, and the empty exception raised after a dialog already
    // said what went wrong.
    for (auto e : {std::make_exception_ptr(EAbort()), std::make_exception_ptr(Exception(""))}) {
        // A new Screen for each exception clears the flag, so the second pass cannot lean on the
        // first.
        Screen s;
        s.raise(e);
        EXPECT_TRUE(s.shown.empty());
        EXPECT_TRUE(s.main->isVisible());
        EXPECT_TRUE(ExceptionSeen());
    }
}

TEST(OnAppException, FrenchTextsInAFrenchCall) {
    ui::SetBoxLanguage(2);
    Screen s;
    s.raise(std::make_exception_ptr(Exception("Aucune imprimante n'est installée.")));
    // English returns before the first assertion, because a failing ASSERT leaves the test at once
    // and would otherwise leave later tests in French.
    ui::SetBoxLanguage(1);
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.errorForm.windowTitle(), "Erreur");
    EXPECT_EQ(s.errorForm.StaticText6->text(), "L'opération a été interrompue.");
    EXPECT_EQ(s.errorForm.Button1->text(), "Fermer");
}

// An error that is not from the engine has no category or code, so both fields get the
// placeholder. The empty exception thrown afterwards abandons the action, and OnAppException stays
// silent on it, so the user sees one dialog instead of two.
TEST(HandleDbError, NonEngineErrorShowsFiveXsTwiceAndAbandonsSilently) {
    Screen s;
    try {
        HandleDbError(std::make_exception_ptr(std::runtime_error("disk full")), s.errorForm);
        FAIL() << "HandleDbError returned";
    } catch (const EDBEngineError&) {
        FAIL() << "an engine error escaped";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "");
    }
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.shown[0].category, "xxxxx");
    EXPECT_EQ(s.shown[0].code, "xxxxx");
    EXPECT_EQ(s.shown[0].message, "disk full");
}

// For a lock HandleDbError returns instead of throwing, and leaves RetryState at 1 to tell the
// caller to repeat the call. ResetRetry puts it back to 2, the value a new form starts with.
TEST(HandleDbError, LockConflictAsksForARetryWithoutAMessage) {
    Screen s;
    HandleDbError(std::make_exception_ptr(EDBEngineError(dberr::kRecordLocked, "locked")), s.errorForm);
    EXPECT_EQ(s.errorForm.RetryState(), 1);
    EXPECT_TRUE(s.shown.empty());
    s.errorForm.ResetRetry();
    EXPECT_EQ(s.errorForm.RetryState(), 2);
}

TEST(LockRetry, ACommitMeetingALockTwiceIsMadeThreeTimes) {
    Screen s;
    int calls = 0;
    std::vector<long> pauses;
    LockRetryPolicy policy;
    // Notes the pause instead of waiting, so the test takes no real time.
    policy.sleep = [&](std::chrono::milliseconds ms) { pauses.push_back(ms.count()); };
    const int attempts = RunWithLockRetry(
        [&] {
            if (++calls <= 2) throw EDBEngineError(dberr::kRecordLocked, "locked");
        },
        s.errorForm, policy);
    // Calls 1 and 2 throw and call 3 succeeds. The returned count includes the successful attempt,
    // and the two pauses fall between the three.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(pauses.size(), 2u);  // a pause between attempts, never a busy loop
    EXPECT_TRUE(s.shown.empty());
    EXPECT_EQ(s.boxes.count(), 0);
    EXPECT_EQ(s.errorForm.RetryState(), 2);
}

// Only a lock is worth repeating. A key violation is reported after the first call, and the
// exception that follows is what ends the loop.
TEST(LockRetry, AnotherFailureShowsTheDialogAndLeavesTheLoop) {
    Screen s;
    int calls = 0;
    EXPECT_THROW(RunWithLockRetry(
                     [&] {
                         ++calls;
                         throw EDBEngineError(dberr::kKeyViolation, "Key violation.");
                     },
                     s.errorForm),
                 Exception);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(s.shown.size(), 1u);
    EXPECT_EQ(s.shown[0].category, "38");
}

TEST(LockRetry, TheUserMayStopALongWaitAndGetsTheLockErrorBack) {
    Screen s;
    LockRetryPolicy policy;
    policy.language = 2;
    policy.sleep = [](std::chrono::milliseconds) {};
    QString said;
    s.boxes.onDialog = [&](QDialog& d) -> std::optional<int> {
        if (auto* text = d.findChild<QLabel*>("Text")) said = text->text();
        // Rejecting is the only way out here, since the call below meets the lock each time.
        return QDialog::Rejected;  // "Stop waiting" as soon as the box shows
    };
    int calls = 0;
    try {
        RunWithLockRetry([&] { ++calls, throw EDBEngineError(dberr::kRecordLocked, "locked"); }, s.errorForm, policy);
        FAIL() << "no exception after giving up";
    } catch (const EDBEngineError& e) {
        // The caller gets the engine's lock error rather than the empty exception, so it can still
        // tell why the action stopped.
        EXPECT_EQ(e.last().code, dberr::kRecordLocked);
    }
    ASSERT_EQ(s.boxes.dialogs().size(), 1u);
    EXPECT_EQ(s.boxes.dialogs()[0], "LockWait_dlg");
    EXPECT_TRUE(said.contains(QStringLiteral("verrouillé"))) << said.toStdString();
    EXPECT_GT(calls, 2);  // quiet attempts came first
    EXPECT_TRUE(s.shown.empty());
    EXPECT_EQ(s.boxes.count(), 0);
}

TEST(LockRetry, ALockThatGoesAwayWhileTheBoxIsOpenClosesTheBox) {
    Screen s;
    LockRetryPolicy policy;
    // With no quiet period the box comes up early, and the short longest pause keeps attempts
    // going while it is open.
    policy.askAfter = std::chrono::milliseconds(0);
    policy.longestPause = std::chrono::milliseconds(10);
    bool boxRan = false;
    s.boxes.onDialog = [&](QDialog& d) -> std::optional<int> {
        boxRan = true;
        // The dialog is the timer's context object, so the timer is dropped if the dialog is
        // destroyed first.
        QTimer::singleShot(3000, &d, &QDialog::reject);  // safety net: a missed success must not hang
        return std::nullopt;                             // the real modal loop
    };
    int calls = 0;
    const int attempts = RunWithLockRetry(
        [&] {
            if (++calls <= 5) throw EDBEngineError(dberr::kRecordLocked, "locked");
        },
        s.errorForm, policy);
    EXPECT_TRUE(boxRan);
    // Five calls meet the lock and the sixth succeeds; attempts made while the box is open count
    // like the others. Had the timer rejected the box, the lock error would have come out instead
    // of a count.
    EXPECT_EQ(attempts, 6);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(s.errorForm.RetryState(), 2);
}

TEST(OpenTable, MessageFollowsTheLanguageAndTheFormCloses) {
    struct Case {
        int language;
        const char* text;
    };
    // Language 2 alone is French here and 3 falls back to English, unlike the help file name,
    // where 3 counts as French.
    for (Case c : {Case{1, "Error opening table."}, Case{2, "Erreur lors de l'ouverture de la table."},
                   Case{3, "Error opening table."}}) {
        QTemporaryDir dir;
        // The folder is a proper data directory, so the failure comes from the missing table and
        // not from the folder.
        db::Database::CreateDataDirectory(dir.path().toStdString());
        ui::ScriptedBoxes boxes;
        QDialog form;
        form.show();
        db::Table t("Table1");
        t.SetDatabaseName(dir.path().toStdString());
        t.SetTableName("nothere.DB");
        OpenTable(t, c.language, &form);  // does not throw
        EXPECT_FALSE(t.Active());
        ASSERT_EQ(boxes.count(), 1) << c.language;
        EXPECT_EQ(boxes.lastText(), QString::fromUtf8(c.text)) << c.language;
        EXPECT_EQ(boxes.boxes()[0].icon, ui::Icon::Error);
        EXPECT_FALSE(form.isVisible());
        // Lets go of the databases opened on this pass's folder before QTemporaryDir deletes it.
        db::Session::Default().DropTemporaryDatabases();
    }
}

TEST(TErrorForm, DesignedContent) {
    TErrorForm f;
    EXPECT_EQ(f.windowTitle(), "Error");
    EXPECT_EQ(f.size(), QSize(418, 205));
    EXPECT_EQ(f.StaticText6->text(), "Application must be closed.");
    EXPECT_EQ(f.Button1->text(), "Close");
    EXPECT_EQ(f.RetryState(), 2);
    // Looks the parts up by object name, so renaming one breaks this test even if the form looks
    // the same.
    for (const char* name : {"StaticText1", "StaticText6", "StaticText2", "ErrCat", "StaticText3", "ErrCode", "Label1",
                             "ErrMess", "Button1", "BitBtn1"})
        EXPECT_NE(f.findChild<QWidget*>(name), nullptr) << name;
}

}  // namespace
}  // namespace norvane::frame
