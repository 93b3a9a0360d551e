/*
 * Drives data-bound controls against a real table in a temporary folder and checks what reaches
 * the record, and when. Each test builds its own Fixture, which writes three rows, ties the
 * controls to one data source and shows the window. The tests then act by key events, clicks or
 * BtnClick, and read the outcome from the table's state and fields. Text typed into an edit box
 * stays there until the focus leaves or a post comes, so the order of focus moves and checks
 * matters.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "norvane/db/db.h"
#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/db_navigator.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"

namespace norvane {
namespace {

using db::FieldType;

// A client table of three rows in a temp folder, a cursor on it and a window
// with a bound edit box, check box, memo and navigator.
struct Fixture {
    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // table and outlives it.
    QTemporaryDir dir;
    db::Table table{"Table1"};
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    // The form owns these controls as their Qt parent. It must be declared before them, and the
    // raw pointers dangle once it is reset.
    TDataSource* source = new TDataSource(form.get());
    TNorvaneDBEdit* name = new TNorvaneDBEdit(form.get());
    TNorvaneDBEdit* balance = new TNorvaneDBEdit(form.get());
    TDBCheckBox* tax = new TDBCheckBox(form.get());
    TDBMemo* memo = new TDBMemo(form.get());
    TDBNavigator* nav = new TDBNavigator(form.get());
    // Text that went through the assignment handler of Cli_name, oldest first. The typing test
    // expects it empty after the rows are filled, so SetAsString must not pass through that
    // handler.
    std::vector<std::string> typedThrough;

    Fixture() {
        const std::string d = dir.path().toStdString();
        db::Database::CreateDataDirectory(d);
        // The width of 12 for Cli_name is what the test on long text counts on; change both
        // together.
        db::CreateTableIn(d, {"cli.DB",
                              {{"Cli_code", FieldType::String, 10, true},
                               {"Cli_name", FieldType::String, 12},
                               {"Cli_balance", FieldType::Money},
                               {"Cli_tax1", FieldType::Boolean},
                               {"Cli_comments", FieldType::Memo, 40}},
                              {{"", {"Cli_code"}, true}}});
        table.SetDatabaseName(d);
        table.SetTableName("cli.DB");
        // The text assignment of a field: the bound box must go through it.
        table.SetFieldSetup("Cli_name", [this](db::Field& f) {
            f.setTextHandler = [this](db::Field& fld, const std::string& s) {
                typedThrough.push_back(s);
                // The handler takes the place of the plain assignment, so after noting the text it
                // has to store it as well.
                fld.DefaultSetText(s);
            };
        });
        table.Open();
        // Gives "Name A1", "Name B2" and "Name C3". Balance, tax and comments are never set, so
        // the tests meet them as nulls.
        for (const char* code : {"A1", "B2", "C3"}) {
            table.Insert();
            table.FieldByName("Cli_code").SetAsString(code);
            table.FieldByName("Cli_name").SetAsString(std::string("Name ") + code);
            table.Post();
        }
        // The tests start from A1, whatever row the last Post left current.
        table.First();
        source->SetDataSet(&table);
        name->SetDataSource(source);
        name->SetDataField("Cli_name");
        balance->SetDataSource(source);
        balance->SetDataField("Cli_balance");
        balance->move(0, 30);
        tax->SetDataSource(source);
        tax->SetDataField("Cli_tax1");
        tax->move(0, 60);
        memo->SetDataSource(source);
        memo->SetDataField("Cli_comments");
        memo->setGeometry(0, 90, 200, 60);
        nav->SetDataSource(source);
        nav->move(0, 160);
        form->resize(400, 200);
        form->show();
        form->activateWindow();
        // Keys and focus changes need an active window. An ASSERT cannot stand here, since it
        // returns from the function and a constructor does not allow that.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    ~Fixture() {
        // The controls go first, while the table their data source points to is still open; then
        // the table closes, and the folder is removed last, with the members.
        form.reset();
        table.Close();
        db::Session::Default().DropTemporaryDatabases();
    }
    void focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        // Runs the pending events before returning, so whatever leaving the old control sets off
        // has happened when the caller checks.
        QApplication::processEvents();
    }
    // Null when no widget of the application has the focus, so a test focuses a control before it
    // types.
    static QWidget* focused() { return QApplication::focusWidget(); }
    // QTest types ASCII only; accented letters arrive as key events with text.
    static void type(const QString& text) {
        // The key code is 0, so the text alone carries the character. The focus is looked up again
        // for each event, and sendEvent delivers at once, which lets the events live on the stack.
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(focused(), &press);
            QApplication::sendEvent(focused(), &release);
        }
    }
};

TEST(TNorvaneDBEdit, ShowsTheFieldAndFollowsTheCursor) {
    Fixture f;
    EXPECT_EQ(f.name->Text(), "Name A1");
    // No event loop runs between this move and the check, so the box has to follow the cursor
    // within the call itself.
    f.table.Next();
    EXPECT_EQ(f.name->Text(), "Name B2");
    f.nav->BtnClick(NavigateBtn::nbLast);
    EXPECT_EQ(f.name->Text(), "Name C3");
}

TEST(TNorvaneDBEdit, TypingWhileBrowsingStartsAnEditAndWritesThroughTheTextAssignment) {
    Fixture f;
    f.focus(f.name);
    ASSERT_EQ(f.table.State(), db::DataSetState::Browse);
    // With everything selected, the first character replaces the old name instead of adding to it.
    f.name->selectAll();
    Fixture::type(QStringLiteral("Zoé"));
    EXPECT_EQ(f.table.State(), db::DataSetState::Edit);
    // Nothing is written while typing; leaving the box writes it.
    EXPECT_TRUE(f.typedThrough.empty());
    f.focus(f.balance);
    // One entry, not three: the text is assigned once as a whole, not once for each key.
    EXPECT_EQ(f.typedThrough, std::vector<std::string>{"Zoé"});
    EXPECT_EQ(f.table.FieldByName("Cli_name").AsString(), "Zoé");
    f.nav->BtnClick(NavigateBtn::nbPost);
    // Has the record read again, so that the last check does not rest on the value the edit left
    // behind.
    f.table.Refresh();
    EXPECT_EQ(f.table.FieldByName("Cli_name").AsString(), "Zoé");
}

TEST(TNorvaneDBEdit, PostFromTheNavigatorWritesPendingText) {
    Fixture f;
    f.focus(f.name);
    f.name->selectAll();
    QTest::keyClicks(Fixture::focused(), "Pending");
    // The navigator's buttons take no focus: the box still holds the text.
    f.nav->Button(NavigateBtn::nbPost)->click();
    // The state shows that the post went through, the value that the box handed over its text
    // before it.
    EXPECT_EQ(f.table.State(), db::DataSetState::Browse);
    EXPECT_EQ(f.table.FieldByName("Cli_name").AsString(), "Pending");
}

TEST(TNorvaneDBEdit, PastedTextLongerThanTheFieldIsCut) {
    Fixture f;
    f.focus(f.name);
    f.name->selectAll();
    // The field holds 12 characters, so the keys after "A name far t" add nothing: 2 for "A ", 5
    // for "name ", 4 for "far " and 1 for "t".
    QTest::keyClicks(Fixture::focused(), "A name far too long for it");
    EXPECT_EQ(f.name->Text(), "A name far t");
}

TEST(TNorvaneDBEdit, EscapePutsTheFieldBack) {
    Fixture f;
    f.focus(f.name);
    f.name->selectAll();
    QTest::keyClicks(Fixture::focused(), "Typo");
    QTest::keyClick(Fixture::focused(), Qt::Key_Escape);
    EXPECT_EQ(f.name->Text(), "Name A1");
    // No longer modified, the box has nothing left to write when the focus leaves it.
    EXPECT_FALSE(f.name->Modified());
}

TEST(TNorvaneDBEdit, TextThatDoesNotConvertKeepsTheFocusAndReachesTheHandler) {
    Fixture f;
    int handled = 0;
    // The handler refers to a local counter, so the previous one must be back before this test
    // returns.
    auto previous = App().SetOnException([&](std::exception_ptr) { ++handled; });
    f.focus(f.balance);
    // Letters cannot become a money value; the conversion is tried only when the focus is about to
    // leave.
    QTest::keyClicks(Fixture::focused(), "abc");
    // The box the user tried to go to never sees an enter or a leave: its leave
    // check must not run for a box the user never reached.
    int nameEvents = 0;
    f.name->OnEnter = [&](QWidget*) { ++nameEvents; };
    f.name->OnExit = [&](QWidget*) { ++nameEvents; };
    f.focus(f.name);
    App().SetOnException(previous);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(Fixture::focused(), f.balance);
    // The refused text still counts as unsaved, so the user can correct it in place.
    EXPECT_TRUE(f.balance->Modified());
    EXPECT_EQ(nameEvents, 0);
}

TEST(TDBCheckBoxAndMemo, ChangeTheRecord) {
    Fixture f;
    EXPECT_FALSE(f.tax->Checked());
    // The null field shows as unchecked. Unlike an edit box, the check box starts the edit and
    // writes its value within the click, with no need to leave it.
    f.tax->click();
    EXPECT_EQ(f.table.State(), db::DataSetState::Edit);
    EXPECT_TRUE(f.table.FieldByName("Cli_tax1").AsBoolean());
    f.focus(f.memo);
    QTest::keyClicks(Fixture::focused(), "line one");
    QTest::keyClick(Fixture::focused(), Qt::Key_Return);  // a line break, not a move
    QTest::keyClicks(Fixture::focused(), "line two");
    // The memo still has the focus, so posting must first collect its text.
    f.nav->BtnClick(NavigateBtn::nbPost);
    EXPECT_EQ(f.table.FieldByName("Cli_comments").AsString(), "line one\nline two");
    EXPECT_TRUE(f.table.FieldByName("Cli_tax1").AsBoolean());
}

TEST(TDBNavigator, ReportsAButtonOnlyAfterItsActionSucceeded) {
    Fixture f;
    std::vector<NavigateBtn> reported;
    std::vector<db::DataSetState> stateWhenReported;
    f.nav->OnClick = [&](TDBNavigator*, NavigateBtn b) {
        reported.push_back(b);
        // Noting the state at the moment of the report shows that the action was already done by
        // then, not merely asked for.
        stateWhenReported.push_back(f.table.State());
    };
    // An exception from BeforePost refuses the save; here it does so as long as the name is empty.
    f.table.BeforePost = [](db::Table& t) {
        if (t.FieldByName("Cli_name").AsString().empty()) throw EAbort();
    };

    f.nav->BtnClick(NavigateBtn::nbInsert);
    EXPECT_EQ(reported, std::vector<NavigateBtn>{NavigateBtn::nbInsert});
    EXPECT_EQ(stateWhenReported.back(), db::DataSetState::Insert);

    // A rejected save leaves BtnClick by its exception, and no report comes.
    f.table.FieldByName("Cli_code").SetAsString("D4");
    EXPECT_THROW(f.nav->BtnClick(NavigateBtn::nbPost), EAbort);
    EXPECT_EQ(reported.size(), 1u);
    // The refused record stays in insert state with its values, so it can be completed and posted
    // again below.
    EXPECT_EQ(f.table.State(), db::DataSetState::Insert);
    // Clicked with the mouse, the failure goes to the application's guard.
    f.nav->Button(NavigateBtn::nbPost)->click();
    EXPECT_EQ(reported.size(), 1u);

    f.table.FieldByName("Cli_name").SetAsString("Fine");
    f.nav->BtnClick(NavigateBtn::nbPost);
    EXPECT_EQ(reported.back(), NavigateBtn::nbPost);
    EXPECT_EQ(stateWhenReported.back(), db::DataSetState::Browse);
}

TEST(TDBNavigator, DeclinedDeleteIsNoPress) {
    Fixture f;
    ui::ScriptedBoxes boxes;
    int reports = 0;
    f.nav->OnClick = [&](TDBNavigator*, NavigateBtn) { ++reports; };
    boxes.answer(ui::No);
    // Answered with No, the press counts as if it never happened: the row stays and OnClick is not
    // called.
    f.nav->BtnClick(NavigateBtn::nbDelete);
    EXPECT_EQ(f.table.RecordCount(), 3);
    EXPECT_EQ(reports, 0);
    boxes.answer(ui::Yes);
    f.nav->BtnClick(NavigateBtn::nbDelete);
    EXPECT_EQ(f.table.RecordCount(), 2);
    EXPECT_EQ(reports, 1);
    // Both deletes asked first, the declined one and the accepted one.
    EXPECT_EQ(boxes.count(), 2);
}

TEST(TDBNavigator, ButtonsFollowTheStateAndHintsComeInButtonOrder) {
    Fixture f;
    EXPECT_FALSE(f.nav->ButtonEnabled(NavigateBtn::nbPost));
    EXPECT_FALSE(f.nav->ButtonEnabled(NavigateBtn::nbFirst));  // already on the first row
    EXPECT_TRUE(f.nav->ButtonEnabled(NavigateBtn::nbNext));
    f.table.Edit();
    EXPECT_TRUE(f.nav->ButtonEnabled(NavigateBtn::nbPost));
    // Rows do follow, but moving on is off while the record is being edited.
    EXPECT_FALSE(f.nav->ButtonEnabled(NavigateBtn::nbNext));
    f.table.Cancel();

    // Two lines for the first two buttons, in the order First, Prior; a shorter list leaves the
    // other hints alone.
    f.nav->SetHints({"Début du fichier", "Fiche précédente"});
    EXPECT_EQ(f.nav->Hint(NavigateBtn::nbFirst), "Début du fichier");
    EXPECT_EQ(f.nav->Hint(NavigateBtn::nbPrior), "Fiche précédente");
    EXPECT_EQ(f.nav->Hint(NavigateBtn::nbNext), "Next record");  // no line: kept
}

}  // namespace
}  // namespace norvane
