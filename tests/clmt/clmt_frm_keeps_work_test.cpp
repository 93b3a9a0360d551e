// The client screen keeps a clerk's entries and stays open: other users' locks
// met on saving, deleting and starting a change (held by real second
// processes), Escape, Alt+F4, the title bar and the Exit button in every mode, the quick
// navigation to the real statements module and back, and the small traps of
// the coded boxes.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "screen_fixture.h"

using norvane::NavigateBtn;
using norvane::db::DataSetState;
using norvane::testing_support::EventuallyEq;

namespace {

// A second process holding a lock on the test's company (lock_holder.cpp).
class Holder {
public:
    Holder(const QStringList& args) {
        process_.start(QStringLiteral(LOCK_HOLDER), args);
        ready_ = process_.waitForReadyRead(10000) && process_.readLine().startsWith("ready");
    }
    ~Holder() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool Ready() const { return ready_; }
    bool Finished() { return process_.state() == QProcess::NotRunning || process_.waitForFinished(10000); }

private:
    QProcess process_;
    bool ready_ = false;
};

// Stored value of one client field, read by a cursor of its own.
std::string Stored(TempCompany& co, const std::string& code, const char* field) {
    norvane::db::Table t("stored");
    t.SetDatabaseName(co.company());
    t.SetTableName("cli.DB");
    t.Open();
    const std::string v = t.FindKey({code}) ? t.FieldByName(field).AsString() : "<none>";
    t.Close();
    return v;
}

}  // namespace

class ClientScreenKeepsWork : public ClientScreen {
protected:
    // The wait box runs its real loop (so it can close itself); `stopAfterMs`
    // presses "Stop waiting" that long after it shows, -1 never.
    void WaitBoxes(int stopAfterMs) {
        boxes.onDialog = [this, stopAfterMs](QDialog& d) -> std::optional<int> {
            if (d.objectName() != "LockWait_dlg") return QDialog::Rejected;
            ++waitBoxes;
            QTimer::singleShot(20000, &d, &QDialog::reject);  // safety net
            QTimer::singleShot(100, &d, [&d] { d.grab().save(QStringLiteral("clmt_lock_wait.png")); });
            if (stopAfterMs >= 0) {
                QTimer::singleShot(stopAfterMs, &d, [&d] { d.findChild<QPushButton*>("Stop_btn")->click(); });
            }
            return std::nullopt;
        };
    }
    // Starts adding a client with everything a save needs.
    void TypeNewClient(const QString& code = QStringLiteral("NEW")) {
        frm->DBNavigator1->BtnClick(NavigateBtn::nbInsert);
        Type(code);
        Key(Qt::Key_Tab);
        Type("Nouvelle Entreprise");
        Key(Qt::Key_Return);
        Type("12 rue des Érables");
        auto& t = dm->Table1;
        t.FieldByName("Cli_postal_code").SetAsString("H2X 1Y4");
        t.FieldByName("Cli_salesrep").SetAsString("R1");
        t.FieldByName("Cli_terms").SetAsInteger(30);
    }
    void ClickPost() { frm->DBNavigator1->Button(NavigateBtn::nbPost)->click(); }
    QString Status() const { return frm->StatusBar1->Panel(1)->text(); }

    int waitBoxes = 0;
};

TEST_F(ClientScreenKeepsWork, ASaveWaitsForAnotherProgramsWriteAndThenGoesThrough) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    frm->Edit_desc->selectAll();
    Type("Alpha modifié");
    WaitBoxes(-1);
    Holder writer({"write", QString::fromStdString(co.company()), "2500"});
    ASSERT_TRUE(writer.Ready());

    ClickPost();
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_EQ(Stored(co, "C1", "Cli_name"), "Alpha modifié");
    EXPECT_EQ(waitBoxes, 1);  // shown while the writer held on, closed by itself after
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(frm->isVisible());
    EXPECT_FALSE(dm->Database1.InTransaction());
    EXPECT_EQ(Status(), "Client C1 saved");
    EXPECT_TRUE(writer.Finished());
}

TEST_F(ClientScreenKeepsWork, AClerkWhoStopsWaitingKeepsTheEntriesAndCanSaveLater) {
    TypeNewClient();
    WaitBoxes(300);
    {
        Holder writer({"write", QString::fromStdString(co.company()), "60000"});
        ASSERT_TRUE(writer.Ready());
        ClickPost();
        EXPECT_EQ(waitBoxes, 1);
        EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(14));
        EXPECT_TRUE(frm->isVisible());
        EXPECT_EQ(State(), DataSetState::Insert);
        EXPECT_TRUE(frm->Edit_account->isEnabled());  // still adding
        EXPECT_EQ(Field("Cli_code"), "NEW");
        EXPECT_EQ(Field("Cli_name"), "Nouvelle Entreprise");
        EXPECT_EQ(frm->NorvaneDBEdit1->text(), "12 rue des Érables");
        EXPECT_EQ(co.Count("cli.DB", "Cli_code", "NEW"), 0);
    }  // the other program lets go
    ClickPost();
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_EQ(Stored(co, "NEW", "Cli_adr1"), "12 rue des Érables");
    EXPECT_EQ(Status(), "Client NEW saved");
}

TEST_F(ClientScreenKeepsWork, AClientAnotherSessionIsChangingCanBeLookedAtNotChanged) {
    Holder clerk({"edit", QString::fromStdString(co.company()), "C1", "60000"});
    ASSERT_TRUE(clerk.Ready());

    // Typing into the code box would start a change of C1.
    frm->Edit_account->selectAll();
    Type("C");
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(13));
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_EQ(Field("Cli_code"), "C1");
    EXPECT_FALSE(dm->Database1.InTransaction());
    EXPECT_FALSE(norvane::frame::ExceptionSeen());

    // So would the navigator's edit button; the screen stays browsing.
    boxes.clear();
    frm->DBNavigator1->Button(NavigateBtn::nbEdit)->click();
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_FALSE(frm->Edit_desc->isEnabled());

    // Deleting it waits for the other clerk; stopping the wait deletes nothing.
    boxes.clear();
    WaitBoxes(200);
    boxes.answer(norvane::ui::Yes);
    frm->DBNavigator1->Button(NavigateBtn::nbDelete)->click();
    EXPECT_EQ(waitBoxes, 1);
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(15));
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C1"), 1);
    EXPECT_FALSE(dm->Database1.InTransaction());

    // The other clients are free.
    frm->activateWindow();  // back from the wait box
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm));
    Focus(frm->Edit_account);
    Key(Qt::Key_Down);
    EXPECT_EQ(Field("Cli_code"), "C2");
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    EXPECT_EQ(State(), DataSetState::Edit);
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
}

// Escape, Alt+F4 and the title bar, in each mode, with each answer to the
// question about unsaved entries.
TEST_F(ClientScreenKeepsWork, EscapeNeverClosesAndClosingAsksAboutEntries) {
    enum class Mode { Browsing, Adding, Changing };
    enum class How { Escape, AltF4, TitleBar, ExitButton };
    struct Case {
        Mode mode;
        How how;
        norvane::ui::Button answer;  // to the question, when one comes
        bool closes;
        const char* stored;  // name stored afterwards for the client changed
    };
    const Case cases[] = {
        {Mode::Browsing, How::Escape, norvane::ui::NoButton, false, "Alpha"},
        {Mode::Adding, How::Escape, norvane::ui::NoButton, false, "<none>"},
        {Mode::Changing, How::Escape, norvane::ui::NoButton, false, "Alpha"},
        {Mode::Browsing, How::AltF4, norvane::ui::NoButton, true, "Alpha"},
        {Mode::Adding, How::AltF4, norvane::ui::Cancel, false, "<none>"},
        {Mode::Adding, How::AltF4, norvane::ui::Yes, true, "Nouvelle Entreprise"},
        {Mode::Changing, How::AltF4, norvane::ui::No, true, "Alpha"},
        {Mode::Browsing, How::TitleBar, norvane::ui::NoButton, true, "Alpha"},
        {Mode::Adding, How::TitleBar, norvane::ui::No, true, "<none>"},
        {Mode::Changing, How::TitleBar, norvane::ui::Cancel, false, "Alpha"},
        {Mode::Browsing, How::ExitButton, norvane::ui::NoButton, true, "Alpha"},
        {Mode::Adding, How::ExitButton, norvane::ui::Cancel, false, "<none>"},
        {Mode::Adding, How::ExitButton, norvane::ui::Yes, true, "Nouvelle Entreprise"},
        {Mode::Changing, How::ExitButton, norvane::ui::No, true, "Alpha"},
        {Mode::Changing, How::ExitButton, norvane::ui::Cancel, false, "Alpha"},
        // Last: the client keeps the name saved here.
        {Mode::Changing, How::TitleBar, norvane::ui::Yes, true, "Alpha changé"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++));
        if (n > 1) {
            Close();
            Open(1, "EN", "N");
        }
        boxes.clear();
        // The company outlives the screens: each new client has a code of its own.
        const std::string code = c.mode == Mode::Adding ? "N" + std::to_string(n) : "C1";
        if (c.mode == Mode::Adding) TypeNewClient(QString::fromStdString(code));
        if (c.mode == Mode::Changing) {
            frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
            frm->Edit_desc->selectAll();
            Type("Alpha changé");
            Key(Qt::Key_Return);
            Type("1 rue Principale");
        }
        if (c.answer != norvane::ui::NoButton) boxes.answer(c.answer);
        switch (c.how) {
            case How::Escape:
                Key(Qt::Key_Escape);
                Key(Qt::Key_Escape);
                break;
            case How::AltF4: {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
                QApplication::sendEvent(Focused(), &press);
                break;
            }
            case How::TitleBar: {
                // What the window manager sends for the title bar's close button.
                QCloseEvent close;
                QApplication::sendEvent(frm, &close);
                break;
            }
            case How::ExitButton:
                frm->Exit_btn->click();
                break;
        }
        QApplication::processEvents();
        EXPECT_EQ(frm->isVisible(), !c.closes);
        EXPECT_EQ(boxes.count(), c.answer == norvane::ui::NoButton ? 0 : 1);
        if (!c.closes && c.mode != Mode::Browsing) {
            // Nothing typed was lost but the box Escape undid.
            EXPECT_NE(State(), DataSetState::Browse);
            EXPECT_EQ(frm->Edit_desc->text().toStdString(),
                      c.mode == Mode::Adding ? "Nouvelle Entreprise" : "Alpha changé");
        }
        if (c.closes) {
            dm->CloseAll();  // what the module does once the screen is closed
        }
        EXPECT_EQ(Stored(co, code, "Cli_name"), c.stored);
    }
}

TEST_F(ClientScreenKeepsWork, TheCodedBoxesNeitherTrapNorDropWhatIsTyped) {
    // The bill-to button is off while browsing, from the start.
    EXPECT_FALSE(frm->BitBtn4->isEnabled());
    frm->BitBtn4Click();
    EXPECT_EQ(pickerCalls, 0);

    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    EXPECT_TRUE(frm->BitBtn4->isEnabled());
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);

    // Letters in the terms box: message 5, the focus stays, and the next Enter
    // is not swallowed once the box holds a code again.
    Focus(frm->NorvaneDBEdit18);
    frm->NorvaneDBEdit18->selectAll();
    Type("abc");
    Key(Qt::Key_Tab);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(5));
    EXPECT_EQ(FocusName(), "NorvaneDBEdit18");
    EXPECT_FALSE(norvane::frame::ExceptionSeen());
    Type("30");
    Key(Qt::Key_Return);
    EXPECT_EQ(FocusName(), "NorvaneDBEdit15");
    EXPECT_EQ(Field("Cli_du_days"), "45");

    // The territory box holds 4 characters.
    Focus(frm->NorvaneDBEdit14);
    frm->NorvaneDBEdit14->selectAll();
    Type("ESTOUEST");
    EXPECT_EQ(frm->NorvaneDBEdit14->text(), "ESTO");
    frm->NorvaneDBEdit14->selectAll();
    Type("EST");
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);

    // A picker library that cannot be loaded is named in the error dialog; the
    // change goes on.
    QTemporaryDir empty;
    frm->Pickers = norvane::clmt::SuitePickers(empty.path().toStdString());
    QString said;
    boxes.onDialog = [&](QDialog& d) -> std::optional<int> {
        if (&d == errorForm.get()) said = errorForm->ErrMess->toPlainText();
        return QDialog::Accepted;
    };
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);
    frm->BitBtn2->click();
    EXPECT_TRUE(said.contains("libselzone.so")) << said.toStdString();
    EXPECT_TRUE(frm->isVisible());
    EXPECT_EQ(State(), DataSetState::Edit);
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
}

TEST_F(ClientScreenKeepsWork, PostWithAnExistingCodeTypedSaysWhatHappened) {
    frm->Edit_account->selectAll();
    Type("C2");
    ASSERT_EQ(State(), DataSetState::Edit);
    ClickPost();
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(12));
    EXPECT_NE(frm->Message(12), frm->Message(11));
    EXPECT_EQ(Stored(co, "C1", "Cli_name"), "Alpha");
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C2"), 1);
    // Leaving the box then opens the client typed.
    Key(Qt::Key_Tab);
    EXPECT_TRUE(EventuallyEq([&] { return Field("Cli_name"); }, "Beta"));
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
}

TEST_F(ClientScreenKeepsWork, RequiredBoxesAreMarkedAndASaveIsToldInEitherLanguage) {
    for (int language : {1, 2}) {
        SCOPED_TRACE(language);
        if (language == 2) {
            Close();
            Open(2, "FRA", "N");
        }
        for (QLabel* l : {frm->Label1, frm->Label12, frm->Label18, frm->Label29})
            EXPECT_TRUE(l->text().endsWith(" *")) << l->objectName().toStdString();
        EXPECT_FALSE(frm->Label2->text().endsWith(" *"));
        frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
        ClickPost();
        EXPECT_EQ(Status(), language == 1 ? "Client C1 saved" : QString::fromUtf8("Client C1 enregistré"));
        frm->grab().save(QStringLiteral("clmt_saved_%1.png").arg(language == 1 ? "en" : "fr"));
    }
}

// The quick navigation opens the real statements module and comes back to a
// screen that takes clicks and keys, however the statements screen closes.
TEST_F(ClientScreenKeepsWork, HopListToStatementsAndBackLeavesTheScreenWorking) {
    QTemporaryDir program;
    for (const char* lib : {HOPLIST_LIBRARY, STTM_LIBRARY, CLMT_LIBRARY})
        ASSERT_TRUE(QFile::link(lib, program.filePath(QFileInfo(lib).fileName())));
    norvane::frame::LinkSection().set(&norvane::TLinkSection::ProgramDir, program.path().toStdString());
    frm->Pickers.HopList = norvane::clmt::SuitePickers(program.path().toStdString()).HopList;
    // Modal, as the module entry shows it.
    frm->hide();
    frm->setWindowModality(Qt::ApplicationModal);
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frm));

    for (const char* how : {"exit", "export", "error"}) {
        SCOPED_TRACE(how);
        int hopShown = 0;
        bool statementsSeen = false;
        boxes.onDialog = [&](QDialog& d) -> std::optional<int> {
            if (d.objectName() == "hoplist_frm") {
                QTimer::singleShot(15000, &d, &QDialog::reject);  // safety net
                const char* button = hopShown++ == 0 ? "Statements_btn" : "Close_btn";
                QTimer::singleShot(50, &d, [&d, button] { d.findChild<QPushButton*>(button)->click(); });
                return std::nullopt;
            }
            if (d.objectName() == "ExportDialog") return 1;  // as if a document was written
            return QDialog::Accepted;                        // the error dialog's Close
        };
        // Once the statements screen is up, it is closed the way the case says.
        QTimer closer;
        closer.setInterval(100);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "sttm_frm" || !w->isVisible() || statementsSeen) continue;
                statementsSeen = true;
                QTimer::singleShot(200, w, [w, how] {
                    if (std::string(how) == "exit")
                        w->findChild<QPushButton*>("Exit_btn")->click();
                    else if (std::string(how) == "export")
                        w->findChild<QPushButton*>("ExportButton")->click();
                    else
                        norvane::App().Guard(
                            [] { throw norvane::EDBEngineError(norvane::dberr::kKeyViolation, "Key violation."); });
                });
                QTimer::singleShot(15000, w, [w] { w->close(); });  // safety net
            }
        });
        closer.start();
        frm->SpeedButton3->click();
        closer.stop();

        EXPECT_TRUE(statementsSeen);
        EXPECT_EQ(hopShown, 2);  // the hop list came back after the statements screen
        EXPECT_EQ(QApplication::activeModalWidget(), frm);
        EXPECT_TRUE(frm->isVisible());
        // The screen takes clicks again: a click through the window system, which
        // drops the clicks of a window a modal one still blocks.
        QTest::mouseClick(frm->DBNavigator1->Button(NavigateBtn::nbNext), Qt::LeftButton);
        EXPECT_EQ(Field("Cli_code"), "C2");
        QTest::mouseClick(frm->DBNavigator1->Button(NavigateBtn::nbFirst), Qt::LeftButton);
        EXPECT_EQ(Field("Cli_code"), "C1");
    }
}
