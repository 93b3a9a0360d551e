// The reference tables screen driven offscreen on a real company: adding,
// changing and deleting rows, the checks before writing, codes clients use,
// other users' changes, closing with entries, and both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <sqlite3.h>

#include "company_fixture.h"
#include "eventually.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/HelpTopic.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "reft/module_state.h"
#include "reft/reft_dm.h"
#include "reft/reft_frm.h"
#include "screen_link.h"

using norvane::NavigateBtn;
using norvane::db::DataSetState;
using norvane::db::Value;
using norvane::reft::RefKind;
namespace msg = norvane::reft::msg;

// Each test gets its own temporary company with the screen already open in English. Close and Open
// can be called again within a test to restart the screen on the same data, which is how the
// closing and French tests work.
class RefScreen : public ::testing::Test {
protected:
    void SetUp() override { Open(1, "EN"); }
    void TearDown() override { Close(); }

    void Open(int language, const char* suffix) {
        LinkScreenToCompany(co.root, language, suffix);

        // The form keeps working on *dm, so the data module is made first and, in Close, released
        // last. The error form is registered before the screen exists so that it is there during
        // start-up.
        dm = std::make_unique<norvane::reft::Treft_dm>();
        errorForm = std::make_unique<norvane::frame::TErrorForm>();
        norvane::reft::ErrorForm() = errorForm.get();
        frm = new norvane::reft::Treft_frm(*dm);
        // The handler reads the frm member when it runs and does not capture its value, so it also
        // works for a form made by a later Open and does nothing after Close has set frm to null.
        previous = norvane::App().SetOnException([this](std::exception_ptr e) {
            if (frm) frm->OnAppException(e);
        });
        frm->show();
        frm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm));
        // Being visible is not enough: the screen finishes its start-up later, from the event
        // loop, and the tests need its tables open.
        ASSERT_TRUE(norvane::testing_support::Eventually([this] { return frm->Started(); }));
        QApplication::processEvents();
    }

    void Close() {
        // The form goes before the data module it uses. Deleting a null pointer does nothing, so
        // TearDown can call Close after a test has already done so.
        delete frm;
        frm = nullptr;
        dm.reset();
        norvane::reft::ErrorForm() = nullptr;
        errorForm.reset();
        norvane::App().SetOnException(previous);
        // This flag is shared by the whole program; it is cleared so that an exception in one test
        // is not still marked as seen in the next.
        norvane::frame::ExceptionSeen() = false;
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }
    void Key(int key) {
        QWidget* target = Focused();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::processEvents();
    }
    // Puts the focus in `box` and types `text` there, as a clerk does.
    void TypeIn(QWidget* box, const QString& text) {
        box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        for (QChar c : text) {
            const int key = c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            // The focus is read again for every key, so if the screen moves it in the middle of
            // the text, the remaining letters follow it.
            QApplication::sendEvent(Focused(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Focused(), &release);
        }
        QApplication::processEvents();
    }
    // Besides returning the page, this brings its tab to the front, which typing and focus need.
    // frm->PageOf alone leaves the current tab as it is.
    norvane::reft::Treft_frm::Page& PageOf(RefKind k) {
        frm->PageControl1->setCurrentIndex(static_cast<int>(k));
        return frm->PageOf(k);
    }
    void Press(RefKind k, NavigateBtn b) {
        PageOf(k).navigator->Button(b)->click();
        QApplication::processEvents();
    }
    // Adds a row through the page: its code (when the page takes one), name and days.
    void AddRow(RefKind k, const QString& code, const QString& name, const QString& days = {}) {
        auto& p = PageOf(k);
        Press(k, NavigateBtn::nbInsert);
        // The code box stays disabled on the invoice format page even while inserting, so that
        // page's code argument is ignored.
        if (p.code->isEnabled()) TypeIn(p.code, code);
        TypeIn(p.name, name);
        // The days box is null on pages without one; of the pages here, terms has it.
        if (p.days) TypeIn(p.days, days);
        // The post may be refused. AddRow does not check, so the caller looks at the table's state
        // and the last box.
        Press(k, NavigateBtn::nbPost);
    }
    DataSetState State(RefKind k) { return dm->TableOf(k).State(); }
    std::string Message(int line) const { return frm->Message(line); }
    std::string LastBox() const { return boxes.count() ? boxes.boxes().back().text.toStdString() : ""; }
    // Stored value of a field of the row whose key is `key`, by a cursor of its own.
    std::string Stored(const std::string& dir, const char* table, const char* keyField, const Value& key,
                       const char* field) {
        // A separate table object reads what has really been stored, not the entries still pending
        // in the screen's own record.
        norvane::db::Table t("stored");
        t.SetDatabaseName(dir);
        t.SetTableName(table);
        t.Open();
        const std::string v = t.Locate({keyField}, {key}) ? t.FieldByName(field).AsString() : "<none>";
        t.Close();
        return v;
    }

    // Declared first and so destroyed last: the company's folder outlives every object that has
    // its tables open.
    TempCompany co;
    std::unique_ptr<norvane::reft::Treft_dm> dm;
    std::unique_ptr<norvane::frame::TErrorForm> errorForm;
    norvane::reft::Treft_frm* frm = nullptr;
    norvane::ui::ScriptedBoxes boxes;
    // Filled by Open with the handler it replaced, and given back by Close.
    norvane::ExceptionHandler previous;
};

TEST_F(RefScreen, AddsChangesAndDeletesTheRowsOfEveryTable) {
    struct Case {
        RefKind kind;
        QString code, name, days;
        std::string dir;
        const char* table;
        const char* keyField;
        Value key;
        const char* nameField;
    };
    // Sales reps, accounts and invoice formats are stored per company, while terms and territories
    // lie in the shared folder; dir tells Stored where to look.
    const Case cases[] = {
        {RefKind::SalesReps, "R2", "Maison", "", co.company(), "slsm.db", "Slsm_code", "R2", "Slsm_name"},
        {RefKind::Terms, "60", "Net 60", "60", co.shared(), "arterms.db", "Arterms_code", 60, "Arterms_desc"},
        {RefKind::Territories, "OUE", "Ouest", "", co.shared(), "arterr.db", "Arterr_code", "OUE", "Arterr_desc"},
        {RefKind::Accounts, "4100", "Ventes export", "", co.company(), "glm.db", "Glm_account", 4100,
         "Glm_description"},
        {RefKind::InvoiceFormats, "", "Résumé", "", co.company(), "Fafrm1.db", "Name", "Résumé", "Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        AddRow(c.kind, c.code, c.name, c.days);
        // If the post was refused, the last box is printed to say why.
        EXPECT_EQ(State(c.kind), DataSetState::Browse) << LastBox();
        EXPECT_EQ(Stored(c.dir, c.table, c.keyField, c.key, c.nameField), c.name.toStdString());
        // The page's list shows the new row.
        auto& p = PageOf(c.kind);
        EXPECT_FALSE(p.grid->findItems(c.name, Qt::MatchExactly).isEmpty());
        if (c.kind == RefKind::Terms) {
            EXPECT_EQ(Stored(c.dir, c.table, c.keyField, c.key, "Arterms_days"), "60");
        }

        // Changed by typing into the name box (the code box stays shut).
        EXPECT_FALSE(p.code->isEnabled());
        // Selecting everything makes the first key replace the old name, so "Maison" becomes
        // "Maison 2" and not "MaisonMaison 2".
        p.name->selectAll();
        TypeIn(p.name, c.name + " 2");
        Press(c.kind, NavigateBtn::nbPost);
        // An invoice format is looked up by its name, so after the change the row is found under
        // "Résumé 2". The other tables keep their code as key.
        const Value key = c.kind == RefKind::InvoiceFormats ? Value(c.name.toStdString() + " 2") : c.key;
        EXPECT_EQ(Stored(c.dir, c.table, c.keyField, key, c.nameField), c.name.toStdString() + " 2");

        // Nobody uses it: it goes (after the navigator's question, answered Yes).
        boxes.answer(norvane::ui::Yes);
        Press(c.kind, NavigateBtn::nbDelete);
        EXPECT_EQ(Stored(c.dir, c.table, c.keyField, key, c.nameField), "<none>");
    }
    EXPECT_EQ(errorForm->isVisible(), false);
}

TEST_F(RefScreen, ACodeAClientUsesCannotBeDeletedAndTheClientIsNamed) {
    co.AddClient("C1", "Alpha");  // rep R1, terms 30
    // The account and the format are put in the numbered fields Cli_accnt2 and Cli_format3, so a
    // check that looked at just the first field of each kind would miss this client.
    co.Add(co.company(), "cli.DB",
           {{"Cli_code", "C2"}, {"Cli_name", "Béta"}, {"Cli_accnt2", 4000}, {"Cli_format3", "Détaillé"}});
    // Territories are shared: a client of company 2 uses EST.
    norvane::data::CreateTables(co.root + "2", norvane::data::Place::Company, true);
    // The shared company table lists both companies. The message expected for EST gives the
    // company's number, 2, and not its name.
    co.Add(co.shared(), "comp.DB", {{"Comp_Code", 1}, {"Comp_Name", "Un"}});
    co.Add(co.shared(), "comp.DB", {{"Comp_Code", 2}, {"Comp_Name", "Deux"}});
    co.Add(co.root + "2", "cli.DB", {{"Cli_code", "Z9"}, {"Cli_name", "Zèbre"}, {"Cli_terr", "EST"}});
    // Formats are shown in table order: "Détaillé" is the second.
    struct Case {
        RefKind kind;
        int row;
        std::string said;
    };
    // The rows count from 0 in the page's grid. A client of the open company is named without a
    // company; only the territory, used elsewhere, adds "of company 2".
    const Case cases[] = {
        {RefKind::SalesReps, 0, "R1 is used by client C1 (Alpha) and cannot be deleted."},
        {RefKind::Terms, 0, "30 is used by client C1 (Alpha) and cannot be deleted."},
        {RefKind::Territories, 0, "EST is used by client Z9 (Zèbre) of company 2 and cannot be deleted."},
        {RefKind::Accounts, 0, "4000 is used by client C2 (Béta) and cannot be deleted."},
        {RefKind::InvoiceFormats, 1, "Détaillé is used by client C2 (Béta) and cannot be deleted."},
    };
    for (const Case& c : cases) {
        auto& p = PageOf(c.kind);
        // The grid's current row decides which record the navigator deletes.
        p.grid->setCurrentCell(c.row, 0);
        const int rows = p.grid->rowCount();
        boxes.clear();
        // Yes answers the navigator's question. The refusal comes after it and is therefore the
        // last box.
        boxes.answer(norvane::ui::Yes);
        Press(c.kind, NavigateBtn::nbDelete);
        EXPECT_EQ(LastBox(), c.said);
        EXPECT_EQ(p.grid->rowCount(), rows);
        // The grid and the table are counted separately, so a row that vanished from only one of
        // them would show.
        EXPECT_EQ(dm->TableOf(c.kind).RecordCount(), rows);
        // A refused deletion has to end its transaction; one left open would still be there for
        // the next case.
        EXPECT_FALSE(dm->DatabaseOf(c.kind).InTransaction());
    }
    // A format a client uses keeps its name too.
    auto& formats = PageOf(RefKind::InvoiceFormats);
    formats.grid->setCurrentCell(1, 0);
    formats.name->selectAll();
    TypeIn(formats.name, "Abrégé");
    boxes.clear();
    Press(RefKind::InvoiceFormats, NavigateBtn::nbPost);
    EXPECT_EQ(LastBox(), "Invoice format Détaillé is used by client C2 (Béta): its name cannot be changed.");
    // The refusal leaves the record in Edit with the new name still in its box, so it has to be
    // cancelled before the stored name is checked.
    EXPECT_EQ(State(RefKind::InvoiceFormats), DataSetState::Edit);
    Press(RefKind::InvoiceFormats, NavigateBtn::nbCancel);
    // The lookup is by the refused name itself: no row may carry it.
    EXPECT_EQ(Stored(co.company(), "Fafrm1.db", "Name", "Abrégé", "Name"), "<none>");
}

TEST_F(RefScreen, ARowTheClientScreenCouldNotUseIsRefusedWithTheEntriesKept) {
    struct Case {
        RefKind kind;
        QString code, name, days;
        int line;
        const char* focus;  // box given the focus
    };
    // The object names end in the page's number, counted from 1: Code2 is on the terms page, Name5
    // on the invoice formats. That last page takes no code, so a refusal there goes to the name
    // box.
    const Case cases[] = {
        {RefKind::SalesReps, "", "Sans code", "", msg::kCodeMissing, "Code1"},
        {RefKind::SalesReps, " R5", "Espace", "", msg::kCodeLeadingSpace, "Code1"},
        {RefKind::SalesReps, "R1", "Encore", "", msg::kCodeExists, "Code1"},
        {RefKind::Terms, "0", "Comptant", "0", msg::kCodeNotANumber, "Code2"},
        {RefKind::Terms, "15", "Net 15", "1000", msg::kDaysOutOfRange, "Days2"},
        {RefKind::Terms, "30", "Net 30 bis", "30", msg::kCodeExists, "Code2"},
        {RefKind::Accounts, "-5", "Négatif", "", msg::kCodeNotANumber, "Code4"},
        {RefKind::InvoiceFormats, "", "Standard", "", msg::kFormatNameExists, "Name5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Counted before the insert, so that after the cancel the same number proves the refused
        // row left nothing behind.
        const int rows = dm->TableOf(c.kind).RecordCount();
        boxes.clear();
        AddRow(c.kind, c.code, c.name, c.days);
        EXPECT_EQ(LastBox(), Message(c.line));
        // Still in Insert: the clerk can correct the entry and post again without retyping the
        // row.
        EXPECT_EQ(State(c.kind), DataSetState::Insert);
        EXPECT_EQ(PageOf(c.kind).name->text(), c.name);
        EXPECT_EQ(Focused() ? Focused()->objectName().toStdString() : "", c.focus);
        Press(c.kind, NavigateBtn::nbCancel);
        EXPECT_EQ(dm->TableOf(c.kind).RecordCount(), rows);
    }
    // Letters in a box of numbers are told, not dropped in silence.
    auto& terms = PageOf(RefKind::Terms);
    Press(RefKind::Terms, NavigateBtn::nbInsert);
    boxes.clear();
    TypeIn(terms.code, "abc");
    TypeIn(terms.name, "x");
    // Checked after the focus has moved on to the name box, so the message counts whether it comes
    // on a key or on leaving the code box.
    EXPECT_EQ(LastBox(), Message(msg::kWholeNumber));
    Press(RefKind::Terms, NavigateBtn::nbCancel);
}

TEST_F(RefScreen, AnotherUsersChangeIsNeitherEnteredNorOverwritten) {
    // Another user (a cursor of its own) is changing R1: it can be looked at only.
    {
        norvane::db::Table other("other");
        other.SetDatabaseName(co.company());
        other.SetTableName("slsm.db");
        other.Open();
        ASSERT_TRUE(other.FindKey({Value("R1")}));
        // Edit takes the engine's hold on R1 and keeps it until the Cancel below, so the screen's
        // first key finds the row held.
        other.Edit();
        auto& reps = PageOf(RefKind::SalesReps);
        boxes.clear();
        TypeIn(reps.name, "x");
        EXPECT_EQ(LastBox(), Message(msg::kRowHeld));
        // The key did not open a change: the table never left Browse.
        EXPECT_EQ(State(RefKind::SalesReps), DataSetState::Browse);
        other.Cancel();
        other.Close();
    }
    // A program writes R1 after this screen's change began, past the
    // engine's record locks: saving now would undo its change.
    auto& reps = PageOf(RefKind::SalesReps);
    // The other table has let go of R1 by now, so this change can begin.
    reps.name->selectAll();
    TypeIn(reps.name, "Mine");
    // The conflict exists only if this change starts before the outside write. Were the table
    // still in Browse, there would be no older copy of the row to protect.
    ASSERT_EQ(State(RefKind::SalesReps), DataSetState::Edit);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((co.company() + "/" + norvane::db::kDataFileName).c_str(), &raw), SQLITE_OK);
    // If the database is locked, SQLite retries for up to 2 seconds before it reports it busy.
    sqlite3_busy_timeout(raw, 2000);
    std::string table;
    sqlite3_stmt* st = nullptr;
    // The SQLite name of the table need not be "slsm.db", so it is looked up by its beginning. If
    // none matched, the name would stay empty and the UPDATE below would fail its assertion.
    sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type='table' AND lower(name) LIKE 'slsm%'", -1, &st,
                       nullptr);
    // The text belongs to the statement, so it is copied into the string before the statement is
    // finalized.
    if (sqlite3_step(st) == SQLITE_ROW) table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    const std::string sql = "UPDATE \"" + table + "\" SET Slsm_name = 'Theirs' WHERE Slsm_code = 'R1'";
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    boxes.clear();
    Press(RefKind::SalesReps, NavigateBtn::nbPost);
    EXPECT_EQ(LastBox(), Message(msg::kRowChangedMeanwhile));
    // The clerk's entry is kept, not thrown away; only the Cancel below gives it up, and the other
    // program's value stays stored.
    EXPECT_EQ(State(RefKind::SalesReps), DataSetState::Edit);
    Press(RefKind::SalesReps, NavigateBtn::nbCancel);
    EXPECT_EQ(Stored(co.company(), "slsm.db", "Slsm_code", "R1", "Slsm_name"), "Theirs");

    // A row another user adds shows when the page comes to the front again.
    co.Add(co.company(), "slsm.db", {{"Slsm_code", "R7"}, {"Slsm_name", "Nouveau"}});
    EXPECT_TRUE(reps.grid->findItems("R7", Qt::MatchExactly).isEmpty());
    // Selecting the tab that is already current changes nothing, so the test goes to another page
    // and back to make the sales reps page come forward anew.
    PageOf(RefKind::Terms);
    PageOf(RefKind::SalesReps);
    EXPECT_FALSE(reps.grid->findItems("R7", Qt::MatchExactly).isEmpty());
}

TEST_F(RefScreen, ClosingWithARowChangedAsksFirst) {
    enum class How { ExitButton, TitleBar };
    struct Case {
        How how;
        norvane::ui::Button answer;
        bool closes;
        const char* stored;
    };
    // The cases share one company, so their order matters: the one that saves is last, because the
    // first two expect "Rep One" to be still stored.
    const Case cases[] = {
        {How::ExitButton, norvane::ui::Cancel, false, "Rep One"},
        {How::ExitButton, norvane::ui::No, true, "Rep One"},
        {How::TitleBar, norvane::ui::Yes, true, "Représentant un"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        // n was already raised inside the trace line, so it is 1 in the first case, which uses the
        // screen SetUp opened. The later cases start a new one.
        if (n > 1) {
            Close();
            Open(1, "EN");
        }
        auto& reps = PageOf(RefKind::SalesReps);
        reps.name->selectAll();
        TypeIn(reps.name, "Représentant un");
        boxes.clear();
        boxes.answer(c.answer);
        if (c.how == How::ExitButton) {
            frm->Exit_btn->click();
        } else {
            // Sending the event straight to the form runs its close handler without
            // QWidget::close(), which would hide the window by itself. The visibility check below
            // therefore tests what the form does.
            QCloseEvent close;
            QApplication::sendEvent(frm, &close);
        }
        QApplication::processEvents();
        // Exactly one box: neither way of closing may ask twice.
        EXPECT_EQ(boxes.count(), 1);
        EXPECT_EQ(LastBox(), Message(msg::kSaveBeforeClosing));
        // Cancel keeps the window open; No and Yes both close it, and they differ only in what is
        // stored.
        EXPECT_EQ(frm->isVisible(), !c.closes);
        if (c.closes) dm->CloseAll();
        EXPECT_EQ(Stored(co.company(), "slsm.db", "Slsm_code", "R1", "Slsm_name"), c.stored);
    }
}

TEST_F(RefScreen, FrenchTextsCarryTheirAccents) {
    // SetUp has opened the screen in English, so it is closed and started again in French on the
    // same company.
    Close();
    Open(2, "FR");
    EXPECT_EQ(frm->windowTitle().toStdString(), "Tables de référence");
    EXPECT_EQ(frm->PageControl1->tabText(0).toStdString(), "Représentants");
    // Header columns count from 0, so 2 is the third column of the terms page, after the code and
    // the name.
    EXPECT_EQ(frm->PageOf(RefKind::Terms).grid->horizontalHeaderItem(2)->text().toStdString(),
              "Jours avant l'échéance");
    EXPECT_EQ(frm->PageOf(RefKind::SalesReps).navigator->Hint(NavigateBtn::nbInsert), "Insérer une fiche");
    EXPECT_EQ(frm->PageOf(RefKind::InvoiceFormats).navigator->Hint(NavigateBtn::nbInsert), "Insérer une fiche");
    co.AddClient("C1", "Alpha");
    auto& reps = PageOf(RefKind::SalesReps);
    reps.grid->setCurrentCell(0, 0);
    boxes.answer(norvane::ui::Yes);
    Press(RefKind::SalesReps, NavigateBtn::nbDelete);
    EXPECT_EQ(LastBox(), "R1 est utilisé par le client C1 (Alpha) et ne peut pas être supprimé.");
    // F1 opens the screen's help page, in French.
    const auto previousProbe = norvane::frame::SetHtmlViewerProbe([] { return false; });
    // F1 is sent to whatever has the focus, so a widget inside the screen has to hold it.
    reps.grid->setFocus(Qt::OtherFocusReason);
    boxes.clear();
    Key(Qt::Key_F1);
    QWidget* help = norvane::frame::HelpWindow();
    ASSERT_NE(help, nullptr) << LastBox();
    auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    // Only the end of the path is compared, because the folder before it depends on where the
    // resources are.
    EXPECT_TRUE(browser->source().toLocalFile().endsWith(QStringLiteral("HelpFR/210.html")))
        << browser->source().toString().toStdString();
    help->close();
    norvane::frame::SetHtmlViewerProbe(previousProbe);
}
