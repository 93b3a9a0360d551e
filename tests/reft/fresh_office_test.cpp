// A new office's first day, on the screens: a freshly set-up installation
// shows the rows setup made in the reference tables screen, takes a territory
// of the office's own there, and the client screen then saves a first client
// with them, nothing added by other means.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>

#include "clmt/clmt_dm.h"
#include "clmt/clmt_frm.h"
#include "clmt/module_state.h"
#include "eventually.h"
#include "norvane/admin/setup.h"
#include "norvane/db/db.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "reft/module_state.h"
#include "reft/reft_dm.h"
#include "reft/reft_frm.h"

using norvane::NavigateBtn;
using norvane::db::DataSetState;
using norvane::reft::RefKind;
using norvane::testing_support::Eventually;

namespace {

// The constructor does the whole setup in a new temporary directory and the destructor removes it,
// so an instance has to outlive each data module and screen that works on its databases. The test
// declares it first for that reason: locals are destroyed in reverse order.
struct FreshOffice {
    std::string root;
    norvane::admin::SetupSummary summary;
    FreshOffice() {
        // mkdtemp writes the generated name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/reft-office-XXXXXX";
        root = mkdtemp(tmpl);
        norvane::admin::SetupOptions o;
        o.directory = root + "/office";
        o.resourceDir = NORVANE_RESOURCE_DIR;
        summary = norvane::admin::SetUpInstallation(o);
        // The last argument makes this replace a value inherited from the environment, so the
        // screens read this installation's settings and not those of the machine.
        setenv("NORVANE_SETTINGS", summary.installationSettings.c_str(), 1);
    }
    ~FreshOffice() {
        // The session's temporary databases go first, while the directory tree still exists.
        norvane::db::Session::Default().DropTemporaryDatabases();
        std::error_code ec;
        // The error_code overload reports a failed removal through ec; an exception leaving a
        // destructor would end the test program.
        std::filesystem::remove_all(root, ec);
    }
    // The link record a host builds for the office's company, in English.
    void Link() const {
        norvane::TLinkSection link{};
        link.Language = 1;
        norvane::SetLinkSuffix(link, "EN");
        // Assign replaces the whole shared record, so values left by an earlier test do not
        // survive; the company's own values are then set one by one on top of it.
        norvane::frame::LinkSection().Assign(link);
        auto& copy = norvane::frame::LinkSection();
        copy.set(&norvane::TLinkSection::CompanyCode, "1");
        copy.set(&norvane::TLinkSection::CompanyName, "Company 1");
        copy.set(&norvane::TLinkSection::DataRoot, summary.dataRoot);
        copy.set(&norvane::TLinkSection::ProgramDir, NORVANE_RESOURCE_DIR "/help");
        norvane::ui::SetBoxLanguage(1);
    }
};

// Shows a screen as the module entry does and waits for its start-up.
template <class Screen>
::testing::AssertionResult ShowAndStart(Screen* s) {
    s->show();
    s->activateWindow();
    // Keyboard focus follows the active window, and TypeIn sends its keys to the focused widget,
    // so nothing may be typed before this succeeds.
    if (!QTest::qWaitForWindowActive(s)) return ::testing::AssertionFailure() << "never active";
    return Eventually([s] { return s->Started(); });
}

// Each key goes to whichever widget has the focus at that moment, not to box itself, so the
// screen's own focus moves take effect as they do for a user.
void TypeIn(QWidget* box, const QString& text) {
    box->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    for (QChar c : text) {
        // For ASCII, Qt's key codes match the upper-case characters: 'e' is sent as key 69 ('E')
        // with the text "e". An accented letter has no such match here and travels in the event's
        // text alone.
        const int key = c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
    QApplication::processEvents();
}

}  // namespace

TEST(FreshOffice, SavesItsFirstClientWithTheRowsSetupMadeAndATerritoryOfItsOwn) {
    FreshOffice office;
    office.Link();
    norvane::ui::ScriptedBoxes boxes;
    norvane::frame::TErrorForm errors;

    // The reference tables: setup's representative and terms are there; the
    // office adds its territory.
    {
        // The inner block ends this module's life before the client screen starts, so the
        // territory reaches that screen through the database and not through a shared object.
        norvane::reft::Treft_dm dm;
        norvane::reft::ErrorForm() = &errors;
        auto* frm = new norvane::reft::Treft_frm(dm);
        // The handler holds a plain pointer to the form, so the previous handler has to be put
        // back once the form is deleted.
        const auto previous = norvane::App().SetOnException([frm](std::exception_ptr e) { frm->OnAppException(e); });
        ASSERT_TRUE(ShowAndStart(frm));
        EXPECT_FALSE(frm->PageOf(RefKind::SalesReps)
                         .grid->findItems(norvane::admin::kHouseSalesRep, Qt::MatchExactly)
                         .isEmpty());
        EXPECT_EQ(frm->PageOf(RefKind::Terms).grid->rowCount(), 1);
        auto& territories = frm->PageOf(RefKind::Territories);
        // A widget on a hidden tab cannot take the focus, so the sheet is brought forward before
        // anything is typed on it.
        frm->PageControl1->setCurrentWidget(territories.sheet);
        territories.navigator->Button(NavigateBtn::nbInsert)->click();
        TypeIn(territories.code, "EST");
        TypeIn(territories.name, "Estrie");
        territories.navigator->Button(NavigateBtn::nbPost)->click();
        // Browse means the row was written; a refused post would leave the table in Insert.
        EXPECT_EQ(dm.TableOf(RefKind::Territories).State(), DataSetState::Browse) << boxes.count();
        frm->Exit_btn->click();
        EXPECT_FALSE(frm->isVisible());
        delete frm;
        norvane::App().SetOnException(previous);
        norvane::reft::ErrorForm() = nullptr;
    }

    // The client screen saves the first client with them.
    norvane::clmt::Tclmt_dm dm;
    norvane::clmt::ErrorForm() = &errors;
    auto* frm = new norvane::clmt::Tclmt_frm(dm);
    const auto previous = norvane::App().SetOnException([frm](std::exception_ptr e) { frm->OnAppException(e); });
    ASSERT_TRUE(ShowAndStart(frm));
    frm->DBNavigator1->BtnClick(NavigateBtn::nbInsert);
    TypeIn(frm->Edit_account, "C1001");
    TypeIn(frm->Edit_desc, "Pharmacie Riverside inc.");
    TypeIn(frm->NorvaneDBEdit6, "J1H 1A1");
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);
    TypeIn(frm->NorvaneDBEdit19, norvane::admin::kHouseSalesRep);
    TypeIn(frm->NorvaneDBEdit14, "EST");
    TypeIn(frm->NorvaneDBEdit18, QString::number(norvane::admin::kFirstTermsCode));
    // Boxes shown while typing are dropped here, so the count below covers the post alone.
    boxes.clear();
    frm->DBNavigator1->Button(NavigateBtn::nbPost)->click();
    QApplication::processEvents();
    // The streamed text is evaluated only when the expectation fails, that is when at least one
    // box exists, so front() is not reached on an empty list.
    EXPECT_EQ(boxes.count(), 0) << boxes.boxes().front().text.toStdString();
    EXPECT_EQ(dm.Table1.State(), DataSetState::Browse);
    ASSERT_TRUE(dm.Table2.FindKey({"C1001"}));
    dm.Table2.Refresh();
    EXPECT_EQ(dm.Table2.FieldByName("Cli_terr").AsString(), "EST");
    // The test types only the terms code. The 30 days have to come from the terms row that setup
    // made.
    EXPECT_EQ(dm.Table2.FieldByName("Cli_du_days").AsInteger(), 30);
    delete frm;
    norvane::App().SetOnException(previous);
    norvane::clmt::ErrorForm() = nullptr;
}
