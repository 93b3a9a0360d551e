// The account statements screen on a small demo company: start-up, the checks
// before a run, keyboard navigation, pickers, the printer choice and the runs'
// effect on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "accessible_tree.h"
#include "command_output.h"
#include "eventually.h"
#include "norvane/admin/demo.h"
#include "norvane/db/db.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/edit/translate.h"
#include "norvane/frame/HelpTopic.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/Translations.h"
#include "norvane/frame/linku.h"
#include "norvane/report/preview_window.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "norvane/rtl/settings.h"
#include "statements_run.h"
#include "sttm_dm_u.h"
#include "sttm_frm_u.h"
#include "sttm_globals.h"

using namespace norvane;
using namespace norvane::sttm;
using norvane::testing_support::Eventually;
using norvane::testing_support::EventuallyEq;
namespace fs = std::filesystem;

namespace norvane::sttm {
// Drives the statements form against a demo company built once per process in a temporary folder.
// The fixture fills the link section, builds the data module and then the form, and publishes both
// through the global pointers defined here. A test shows the window, waits until it has started
// up, then sets fields, presses keys and clicks buttons as a clerk would. Message boxes and
// dialogs such as the picker and the export are answered by the scripted boxes, while timers close
// the preview and the printer dialog. Exceptions pass through a handler that keeps their text
// before the normal handling.
Tsttm_frm* sttm_frm = nullptr;
Tsttm_dm* sttm_dm = nullptr;
Tsendmail_frm* sendmail_frm = nullptr;
TSendMailDlg* SendMailDlg = nullptr;
}  // namespace norvane::sttm

namespace {

// Builds the demo company and points NORVANE_SETTINGS at its norvane.ini, replacing a value
// inherited from the shell. The temporary folder belongs to this object and is removed by its
// destructor, so the object has to outlive the tests that read the tables.
class DemoInstallation {
public:
    DemoInstallation() {
        admin::DemoOptions o;
        o.directory = (fs::path(dir_.path().toStdString()) / "demo").string();
        o.programDir = dir_.path().toStdString();
        o.resourceDir = NORVANE_RESOURCE_DIR;
        o.clients = 25;
        admin::BuildDemo(o);
        root_ = o.directory;
        setenv("NORVANE_SETTINGS", (fs::path(root_) / "norvane.ini").c_str(), 1);
    }
    const std::string& root() const { return root_; }
    std::string dataRoot() const { return root_ + "/data/"; }

private:
    QTemporaryDir dir_;
    std::string root_;
};

// Built on the first call and then shared by the tests of the process. The object is not deleted,
// so its folder stays in place until exit. Since the data is shared, a test that changes a demo
// file must put it back or leave a state later tests can live with.
DemoInstallation& Demo() {
    static DemoInstallation* demo = new DemoInstallation;
    return *demo;
}

// A link record for the demo company, as a host builds it.
TLinkSection DemoLink(int language = 1, const char* suffix = "ENG") {
    TLinkSection r;
    // The record is a plain local with no initial values. Zeroing it first makes the fields not
    // filled below read as null or zero, also when LinkReleaseAll goes through the record later.
    std::memset(&r, 0, sizeof r);
    r.CompanyCode = StrNew("1");
    r.CompanyName = StrNew("Démo");
    r.Language = language;
    SetLinkSuffix(r, suffix);
    r.PrinterIndex = StrNew("0");
    // The data root ends in a slash and the company's own tables lie below it in a folder named
    // after the company code: here data/ followed by 1.
    r.DataRoot = StrNew(Demo().dataRoot());
    r.ProgramDir = StrNew(Demo().root());
    r.SessionId = 7;
    return r;
}

class SttmScreen : public ::testing::Test {
protected:
    // The demo comes first, so that the settings variable and the tables exist before the data
    // module and the form are built.
    void SetUp() override {
        Demo();
        Start(DemoLink());
    }
    // The screen and its data module on `link` (owned and released here).
    void Start(TLinkSection link) {
        // The section takes over the record before its strings are released, and it is filled
        // before the module and the form are constructed. A test that changes the language later
        // repeats the same two calls in the same order.
        frame::LinkSection().Assign(link);
        LinkReleaseAll(link);
        // The data module is built and published before the form, so the global is already set
        // while the form's constructor runs.
        dm = new Tsttm_dm;
        sttm_dm = dm;
        form = new Tsttm_frm;
        sttm_frm = form;
        // The handler notes the message and then goes on to the application's own handling, so a
        // test sees both the text and its effect on the screen. It captures the fixture, which is
        // why TearDown has to put the previous handler back.
        previous = App().SetOnException([this](std::exception_ptr e) {
            lastError = ExceptionMessage(e);
            frame::OnAppException(e, errorForm, form, form->keyPreview());
        });
    }
    // Undoes Start in reverse: first the handler that uses the form, then the form, then the data
    // module. The members are left ready for another Start, which the two-language test relies on
    // when it restarts the screen within one test.
    void TearDown() override {
        App().SetOnException(previous);
        delete form;
        delete dm;
        sttm_frm = nullptr;
        sttm_dm = nullptr;
        db::Session::Default().DropTemporaryDatabases();
    }
    // Start-up work follows the window's activation, so being active is not enough: the wait ends
    // when the form reports that it has started up. A failed ASSERT only leaves this helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop their own test too.
    void ShowAndActivate() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        ASSERT_TRUE(Eventually([&] { return form->startedUp(); }));
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    // The key goes to whichever widget has the focus at that moment, so a series of calls follows
    // the focus from field to field.
    void Key(int key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key)); }

    ui::ScriptedBoxes boxes;
    frame::TErrorForm errorForm;
    Tsttm_dm* dm = nullptr;
    Tsttm_frm* form = nullptr;
    ExceptionHandler previous;
    // Text of the latest exception that reached the application handler. It starts empty for each
    // test, so an empty value after a run means that none arrived.
    std::string lastError;
};

TEST_F(SttmScreen, StartUpRunsOnceAndFillsTheScreen) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    EXPECT_TRUE(dm->Database1.Connected());
    EXPECT_EQ(Focused(), form->From_client);
    EXPECT_EQ(DateToStr(Today()), form->Print_date->Text());
    EXPECT_EQ(0, form->cbxSortOrder->currentIndex());
    EXPECT_EQ(0, form->ComboBox1->currentIndex());
    EXPECT_EQ("All", form->ComboBox2->itemText(0).toStdString());
    EXPECT_EQ(3, form->StatusBar1->PanelCount());
    // The first panel joins the link record's company code and name with a hyphen: 1 and Démo give
    // 1-Démo.
    EXPECT_EQ("1-Démo", form->StatusBar1->PanelText(0));
    // The demo's trxDate index is in place after the start.
    bool hasDateIndex = false;
    for (const auto& n : dm->tblCar.GetIndexNames())
        hasDateIndex |= (n == "trxDate" || n == "TRXDATE" || n == "trxdate");
    EXPECT_TRUE(hasDateIndex);

    // A second activation (after another window) repeats nothing.
    const int items = form->ComboBox1->count();
    // Start-up writes today's date here, so a different date reveals a repeat: a second start-up
    // would overwrite it, and filling the currency list again would change its count.
    form->Print_date->SetText("01/01/2020");
    QDialog other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.close();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    EXPECT_EQ(items, form->ComboBox1->count());
    EXPECT_EQ("01/01/2020", form->Print_date->Text());
}

TEST_F(SttmScreen, CurrencyListsPlaceANameAtItsCurrencysPosition) {
    // Currencies 1, 2 and 4 named, 3 unnamed: the fourth name stands at position 4.
    {
        // SetUp has already built the form, but the lists are filled during start-up, so an edit
        // made before ShowAndActivate still reaches them.
        db::Table ctrl("ctrl");
        ctrl.SetDatabaseName(Demo().dataRoot() + "1");
        ctrl.SetTableName("ctrl.DB");
        ctrl.Open();
        ctrl.First();
        ctrl.Edit();
        ctrl.FieldByName("Ctrl_curr1_name").SetAsString("US dollar");
        ctrl.FieldByName("Ctrl_curr2_name").SetAsString("Euro");
        ctrl.FieldByName("Ctrl_curr3_name").SetAsString("");
        ctrl.FieldByName("Ctrl_curr4_name").SetAsString("Yen");
        // The names are stored in the shared demo company and stay there for the tests that run
        // later in the same process.
        ctrl.Post();
        ctrl.Close();
        db::Session::Default().DropTemporaryDatabases();
    }
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    // Two fixed entries come first and the unnamed currency gets no blank line: positions 0 and 1
    // are fixed, then US dollar at 2, Euro at 3 and Yen at 4.
    QStringList expected{"No conversion", "Default", "US dollar", "Euro", "Yen"};
    ASSERT_EQ(expected.size(), form->ComboBox1->count());
    for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], form->ComboBox1->itemText(i));
    EXPECT_EQ("Yen", form->ComboBox2->itemText(4));
    form->ComboBox2->setCurrentIndex(4);
    EXPECT_EQ(4, form->runOptions().printCurrency());  // position 4: currency number 3
}

// A rate that is no number only takes the focus back; a number out of range
// also says why, in the user's language. Either way no run starts.
TEST_F(SttmScreen, InterestRateThatIsNoNumberOrOutOfRangeStopsAtTheBox) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    struct Case {
        const char* rate;
        int language;
        const char* says;  // nullptr: no message
    };
    // The cases sit on both sides of the two checks. An empty box and abc do not parse, so they
    // are silent; 1e308 does parse and is therefore out of range, not malformed. 1001 is just over
    // the upper limit, -1 is below zero, and 2000 repeats the upper case in French.
    for (const Case c : {Case{"", 1, nullptr}, Case{"abc", 1, nullptr}, Case{"1e308", 1, "is out of range"},
                         Case{"1001", 1, "from 0 to 1000 a year"}, Case{"-1", 1, "is out of range"},
                         Case{"2000", 2, "est hors limites"}}) {
        SCOPED_TRACE(c.rate);
        TLinkSection link = DemoLink(c.language, c.language == 1 ? "ENG" : "FRA");
        // The screen started in English and is not restarted here, so the French case also shows
        // that the message takes its language from the link section at the time of the click.
        frame::LinkSection().Assign(link);
        LinkReleaseAll(link);
        form->InterestRate->SetText(c.rate);
        form->PrintDialog->setChecked(true);
        boxes.clear();
        for (QPushButton* run : {form->Button1, form->Button2, form->ExportButton}) {
            // The focus is moved away before each click, so finding it in the rate box afterwards
            // proves that this button's check put it there.
            form->From_client->setFocus();
            run->click();
            EXPECT_EQ(Focused(), form->InterestRate);
            EXPECT_TRUE(form->Button1->isEnabled());
        }
        EXPECT_TRUE(form->PrintDialog->isChecked()) << "Preview stopped before clearing the box";
        EXPECT_TRUE(boxes.dialogs().empty());
        EXPECT_TRUE(form->isVisible());
        if (!c.says) {
            EXPECT_EQ(0, boxes.count());
            continue;
        }
        // One box for each of the three buttons, because each click runs the check anew.
        ASSERT_EQ(3, boxes.count());
        for (const auto& box : boxes.boxes()) {
            EXPECT_TRUE(box.text.contains(c.says)) << box.text.toStdString();
            // The message repeats the rate as typed, so 1e308 must appear in that form and not as
            // a long row of digits.
            EXPECT_TRUE(box.text.contains(c.rate)) << box.text.toStdString();
            EXPECT_EQ(box.icon, ui::Icon::Warning);
        }
    }
}

// The minimum balance box holding only blanks looks empty, and is: Print
// gives the statements it gives with the box empty, with no error.
TEST_F(SttmScreen, AMinimumBalanceOfBlanksIsNoMinimum) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    QTemporaryDir out;
    form->From_client->SetText("C0010");
    form->To_Client->SetText("C0014");
    std::vector<std::string> texts;
    for (const char* minimum : {"", "   "}) {
        form->Min_bal->SetText(minimum);
        // With PrintToFile set, Print writes a PDF to that path. The number of texts gathered so
        // far names the file, giving min0.pdf for the empty box and min1.pdf for the blanks, so
        // the second run cannot be compared with the first run's file.
        form->PrintToFile =
            (fs::path(out.path().toStdString()) / ("min" + std::to_string(texts.size()) + ".pdf")).string();
        form->Button1->click();
        EXPECT_EQ("", lastError) << "minimum \"" << minimum << "\"";
        texts.push_back(
            norvane::testing_support::CommandOutput("pdftotext -layout '" + form->PrintToFile + "' - 2>/dev/null"));
    }
    // Without this check two failed runs would both give empty text and compare as equal.
    ASSERT_FALSE(texts[0].empty());
    EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(SttmScreen, EnterUpAndDownCycleThroughTheTextFields) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    struct Step {
        int key;
        QWidget* expected;
    };
    // The steps start from From_client, where start-up puts the focus. Return and Down go forward,
    // Up goes back, and the ring closes at both ends: Return in email_subject leads to
    // From_client, and Up from there leads back to email_subject.
    const Step steps[] = {
        {Qt::Key_Return, form->To_Client},    {Qt::Key_Return, form->Territory},
        {Qt::Key_Up, form->To_Client},        {Qt::Key_Down, form->Territory},
        {Qt::Key_Return, form->Print_date},   {Qt::Key_Return, form->Min_bal},
        {Qt::Key_Return, form->InterestRate}, {Qt::Key_Return, form->email_subject},
        {Qt::Key_Return, form->From_client},  {Qt::Key_Up, form->email_subject},
    };
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(Focused(), s.expected) << "key " << s.key;
    }
    // A drop-down list keeps its selection: Down moves on to the next text field.
    form->ComboBox1->setFocus();
    ASSERT_TRUE(EventuallyEq([&] { return Focused(); }, static_cast<QWidget*>(form->ComboBox1)));
    // An ordinary drop-down list would answer Down by selecting its next entry. Here the index has
    // to stay 0 while the focus moves on.
    Key(Qt::Key_Down);
    EXPECT_EQ(0, form->ComboBox1->currentIndex());
    EXPECT_EQ(Focused(), form->email_subject);
}

TEST_F(SttmScreen, TheKeyAfterAnErrorMovesNothing) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    App().HandleException(std::make_exception_ptr(EConvertError("'x' is not a valid number")));
    EXPECT_EQ(0, boxes.count());  // conversion errors show nothing
    // The first Return after the error is swallowed and the focus stays. The second one moves on,
    // which shows that the block lasts for a single key.
    Key(Qt::Key_Return);
    EXPECT_EQ(Focused(), form->From_client);
    Key(Qt::Key_Return);
    EXPECT_EQ(Focused(), form->To_Client);
}

TEST_F(SttmScreen, F2InTerritoryOpensThePickerAndCancelKeepsTheField) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    form->Territory->setFocus();
    form->Territory->SetText("QC");
    int pickers = 0;
    // Rejected stands for Cancel. Counting the calls shows that F2 opened exactly one dialog, not
    // none and not a second one after the first was cancelled.
    boxes.onDialog = [&](QDialog&) -> std::optional<int> {
        ++pickers;
        return QDialog::Rejected;
    };
    Key(Qt::Key_F2);
    EXPECT_EQ(1, pickers);
    EXPECT_EQ("QC", form->Territory->Text());
    EXPECT_EQ(Focused(), form->Territory);
}

TEST_F(SttmScreen, F1FromAnyBoxOpensTheScreensHelpPage) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    // With the probe answering false, the help opens in the application's own window, where the
    // test can read its page. The probe is a process-wide setting, so the previous one is kept and
    // put back at the end.
    const frame::HtmlViewerProbe previousProbe = frame::SetHtmlViewerProbe([] { return false; });
    App().SetHelpFile(NORVANE_RESOURCE_DIR "/help/Help");  // the demo has no help pages of its own
    form->Territory->setFocus();
    Key(Qt::Key_F1);
    QWidget* help = frame::HelpWindow();
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    // The folder before the page name depends on where the resources lie, so only the end of the
    // path is compared.
    EXPECT_TRUE(browser->source().toLocalFile().endsWith(QStringLiteral("/208.html")))
        << browser->source().toString().toStdString();
    EXPECT_EQ(0, boxes.count());
    help->close();
    frame::SetHtmlViewerProbe(previousProbe);
}

TEST_F(SttmScreen, PreviewClearsThePrintDialogBox) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    form->PrintDialog->setChecked(true);
    form->From_client->SetText("C0010");
    form->To_Client->SetText("C0010");
    // The preview window is modal: close it as soon as it shows.
    QTimer closer;
    // The click on Button2 does not return while the preview is open, so the window has to be
    // closed from a timer that fires inside its event loop. The timer repeats because the preview
    // may take longer than 100 ms to appear; a tick that finds no modal window does nothing.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closer.start(100);
    form->Button2->click();
    closer.stop();
    EXPECT_FALSE(form->PrintDialog->isChecked());
    EXPECT_TRUE(form->Button1->isEnabled());
    // A finished run leaves no report behind, and the same holds after a cancel or a failure.
    EXPECT_EQ(nullptr, form->Report());
}

TEST_F(SttmScreen, ExportOkClosesTheScreenCancelKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    form->From_client->SetText("C0001");
    form->To_Client->SetText("C0010");
    boxes.onDialog = [](QDialog&) -> std::optional<int> { return 2; };  // Cancel
    form->ExportButton->click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->ExportButton->isEnabled());
    EXPECT_EQ(nullptr, form->Report());

    boxes.onDialog = [](QDialog&) -> std::optional<int> { return 1; };  // OK
    // The second click depends on the first one having ended properly: after the cancel the button
    // must be enabled again, or this click would do nothing.
    form->ExportButton->click();
    EXPECT_FALSE(form->isVisible());
}

// Every failure of a run reaches the user: the error dialog shows its message,
// the screen stays open and its buttons work again.
class SttmFailures : public SttmScreen {
protected:
    void SetUp() override {
        SttmScreen::SetUp();
        // Accepts the dialogs that pass through here, but records the text of the error dialog
        // alone, told apart by its address. The error text is read while that dialog is being
        // opened, when its message is already in place.
        boxes.onDialog = [this](QDialog& d) -> std::optional<int> {
            if (&d == &errorForm) shown.push_back(errorForm.ErrMess->toPlainText().toStdString());
            return QDialog::Accepted;
        };
        // A fatal failure in SetUp makes the test framework skip the test body, so no failure test
        // runs on a screen that did not start.
        ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
        form->From_client->SetText("C0010");
        form->To_Client->SetText("C0010");
    }
    // Checks that the run reported its fault once and that the screen recovered. The count is an
    // ASSERT because the next line reads the first element, which does not exist when nothing was
    // shown.
    void ExpectOneFailureShown(const std::string& part) {
        ASSERT_EQ(1u, shown.size()) << lastError;
        EXPECT_NE(std::string::npos, shown[0].find(part)) << shown[0];
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Button1->isEnabled());
        EXPECT_EQ(nullptr, form->Report());
    }
    std::vector<std::string> shown;
};

TEST_F(SttmFailures, PreviewWithAMissingLogoPicture) {
    const std::string pointer = Demo().dataRoot() + "1/arecfrmI.dat";
    std::string saved;
    {
        // The inner block closes the input stream before the same path is opened for writing
        // below.
        std::ifstream in(pointer, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The temporary stream is closed at the end of the statement, so the new content is on disk
    // before Preview reads it.
    std::ofstream(pointer, std::ios::binary | std::ios::trunc) << "\"/no/such/folder/logo.png\"\r\n";
    form->Button2->click();
    // The saved bytes go back before anything is checked, so a failed expectation cannot leave the
    // shared demo with a broken logo path.
    std::ofstream(pointer, std::ios::binary | std::ios::trunc) << saved;
    ExpectOneFailureShown("/no/such/folder/logo.png");
}

TEST_F(SttmFailures, PrintWithNoPrinterInstalled) {
    // No print server to ask: the system lists no printer.
    setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
    form->Button1->click();
    // Removed before the check for the same reason: the variable belongs to the whole process, and
    // a failed expectation must not carry it into the next test.
    unsetenv("CUPS_SERVER");
    ExpectOneFailureShown("No printer is installed");
}

TEST_F(SttmFailures, CancelInThePrinterDialogPrintsNothing) {
    QTemporaryDir out;
    form->PrintToFile = (fs::path(out.path().toStdString()) / "cancelled.pdf").string();
    form->PrintDialog->setChecked(true);
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [] {
        // Only a modal QDialog is rejected; for another kind of window the cast gives null and the
        // tick does nothing. The printer dialog runs its own event loop, so the timer can reach it
        // during the click.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    canceller.start(100);
    form->Button1->click();
    canceller.stop();
    EXPECT_FALSE(fs::exists(form->PrintToFile));
    // Cancelling is not a failure: no error dialog is recorded, no file is written, and the
    // buttons work again.
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(nullptr, form->Report());
}

// In French the dialogs around the screen speak French too: the preview with
// its buttons and page counter, the export dialog with its formats and Qt's
// own standard buttons.
TEST_F(SttmScreen, PreviewAndExportDialogsInFrench) {
    // SetUp has built the form with the English link, but start-up has not run yet, so switching
    // the section here is early enough for the French texts.
    TLinkSection link = DemoLink(2, "FRA");
    frame::LinkSection().Assign(link);
    LinkReleaseAll(link);
    const auto qtTexts = frame::InstallQtTranslations(2);
    ASSERT_NE(nullptr, qtTexts) << "Qt's French texts (Debian qt6-translations-l10n)";
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    form->From_client->SetText("C0010");
    form->To_Client->SetText("C0010");

    QStringList preview;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* w = qobject_cast<report::PreviewWindow*>(QApplication::activeModalWidget());
        if (!w) return;
        // The texts are copied out before the window is closed, because the checks run only after
        // the click has returned and the preview is gone.
        preview = QStringList{w->windowTitle(),
                              w->findChild<QToolButton*>("WholePage")->text(),
                              w->findChild<QToolButton*>("PageWidth")->text(),
                              w->findChild<QLabel*>("PageLabel")->text(),
                              w->findChild<QToolButton*>("PrintButton")->text(),
                              w->findChild<QToolButton*>("CloseButton")->text()};
        w->close();
    });
    reader.start(100);
    form->Button2->click();
    reader.stop();
    // Stops the test when the timer found no preview or a different number of texts, since the
    // lines below index the list directly.
    ASSERT_EQ(6, preview.size()) << lastError;
    EXPECT_TRUE(preview[0].startsWith("Aperçu avant impression — États de compte")) << preview[0].toStdString();
    EXPECT_EQ("Page entière", preview[1]);
    EXPECT_EQ("Largeur de page", preview[2]);
    EXPECT_EQ("Page 1 de 1", preview[3]);
    EXPECT_EQ("Imprimer", preview[4]);
    EXPECT_EQ("Fermer", preview[5]);

    QString title, cancel, browse;
    QStringList formats;
    boxes.onDialog = [&](QDialog& d) -> std::optional<int> {
        // Other dialogs are cancelled unread. The export dialog gets the same answer after its
        // texts are taken, so nothing is exported.
        if (d.objectName() != "ExportDialog") return 2;
        title = d.windowTitle();
        cancel = d.findChild<QPushButton*>("CancelButton")->text();
        browse = d.findChild<QPushButton*>("BrowseButton")->text();
        auto* box = d.findChild<QComboBox*>("FormatBox");
        for (int i = 0; i < box->count(); ++i) formats << box->itemText(i);
        return 2;
    };
    form->ExportButton->click();
    EXPECT_EQ("Exporter", title);
    // Only the word is looked for, because the text comes from Qt's own translation and may carry
    // an ampersand for its Alt letter.
    EXPECT_TRUE(cancel.contains("Annuler")) << cancel.toStdString();
    EXPECT_EQ("&Parcourir...", browse);
    EXPECT_TRUE(formats.contains("Document PDF")) << formats.join(", ").toStdString();
    EXPECT_TRUE(formats.contains("Données des états (CSV)")) << formats.join(", ").toStdString();
}

// Returns the text of a PDF with its page layout kept. Error output is dropped, so a missing file
// or a failed command gives an empty string; callers must check that a text is not empty before
// they compare two of them.
std::string PdfText(const std::string& pdf) {
    return norvane::testing_support::CommandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null");
}

TEST_F(SttmScreen, PrintGivesOneStatementPerClientAndTheSamePagesAsTheBatchRun) {
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    QTemporaryDir out;
    form->From_client->SetText("C0010");
    form->To_Client->SetText("C0040");
    form->InterestRate->SetText("18");
    form->PrintToFile = (fs::path(out.path().toStdString()) / "screen.pdf").string();
    form->Button1->click();
    EXPECT_EQ("", lastError);
    ASSERT_TRUE(fs::exists(form->PrintToFile));
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(nullptr, form->Report());
    EXPECT_EQ(0, boxes.count());

    // The batch run gets the same client range and interest rate as the screen, because the
    // comparison below only means something when both work from equal input.
    statements::BatchOptions batch;
    batch.installation = Demo().root();
    batch.fromClient = "C0010";
    batch.toClient = "C0040";
    batch.interestRate = "18";
    batch.output = (fs::path(out.path().toStdString()) / "batch.pdf").string();
    batch.quiet = true;
    const auto result = statements::RunStatements(batch);
    ASSERT_EQ(1u, result.files.size());

    // The document says what it is and whose.
    const std::string info = norvane::testing_support::CommandOutput("pdfinfo '" + form->PrintToFile + "'");
    EXPECT_NE(std::string::npos, info.find("Statements of account — Boréal Distribution inc.")) << info;
    const std::string batchInfo = norvane::testing_support::CommandOutput("pdfinfo '" + result.files[0] + "'");
    EXPECT_NE(std::string::npos, batchInfo.find("Statements of account — Boréal Distribution inc.")) << batchInfo;

    const std::string screenText = PdfText(form->PrintToFile);
    ASSERT_FALSE(screenText.empty());
    // The extracted text is compared, not the files' bytes, so differences in PDF metadata do not
    // matter.
    EXPECT_EQ(screenText, PdfText(result.files[0]));
    // One statement per selected client: each client's code heads its pages.
    for (const char* code : {"C0010", "C0040"}) EXPECT_NE(std::string::npos, screenText.find(code)) << code;
    EXPECT_EQ(std::string::npos, screenText.find("C0050"));
    EXPECT_EQ(std::string::npos, screenText.find("C0060"));
}

TEST(SttmPrinterChoice, StatementPrinterIsFoundWithoutRegardToCase) {
    const std::vector<std::string> printers{"Office", "Statements-PDF", "Back room"};
    struct Case {
        const char* name;
        int expected;
    } cases[] = {{"statements-pdf", 1}, {"STATEMENTS-PDF", 1}, {"Office", 0}, {"", -1}, {"Removed printer", -1}};
    // The result is a zero-based position: statements-pdf matches the second printer and gives 1.
    // An empty name, an unknown name and an empty printer list all give -1, so callers must test
    // for it before using the value as an index.
    for (const Case& c : cases) EXPECT_EQ(c.expected, PrinterPosition(printers, c.name)) << c.name;
    EXPECT_EQ(-1, PrinterPosition({}, "Office"));
}

TEST(SttmLanguage, TableNameTakesTheModuleCodeAndTwoLettersOfTheSuffix) {
    EXPECT_EQ("sttmEN", LanguageTableName("sttm", "ENG"));
    EXPECT_EQ("sttmFR", LanguageTableName("sttm", "FRA"));
    // An empty suffix adds nothing and leaves the bare module code, where ENG would have added its
    // first two letters.
    EXPECT_EQ("sttm", LanguageTableName("sttm", ""));
}

TEST_F(SttmScreen, WithoutAMessageRecordLineZeroIsTheDesignedTextAndHigherLinesFail) {
    // Before the language table fills it, the memo holds its designed line.
    EXPECT_EQ("IntlStrings1", form->Message(0));
    // The designed memo has one line, so index 1 is already past its end. After start-up index 4
    // must work, which means that the language table supplied at least five lines.
    EXPECT_THROW(form->Message(1), EListError);
    ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
    EXPECT_NE("IntlStrings1", form->Message(0));
    EXPECT_NO_THROW(form->Message(4));
}

}  // namespace

// Every box, list and button of the screen is named as a sighted clerk reads
// it, in both languages, and each worded button has an Alt+letter of its own;
// the message lists and the sender settings it keeps hidden are not in the tree.
TEST_F(SttmScreen, EveryControlIsNamedAsTheClerkReadsItAndButtonsHaveAnAltLetter) {
    for (int language : {1, 2}) {
        SCOPED_TRACE(language == 1 ? "English" : "French");
        if (language == 2) {
            // Restarts the screen in French. TearDown puts the original exception handler back
            // first, so Start saves that one again and not the handler of the screen just deleted.
            // The framework's own TearDown then clears up the second screen.
            TearDown();
            Start(DemoLink(2, "FRA"));
        }
        ASSERT_NO_FATAL_FAILURE(ShowAndActivate());
        // Problems are gathered into one string, so a failure lists all the controls concerned at
        // once instead of stopping at the first.
        std::string problems;
        for (const std::string& p : testing_support::AccessProblemsOnEveryPage(form)) problems += "\n  " + p;
        for (const std::string& p : testing_support::MnemonicProblems(form)) problems += "\n  " + p;
        EXPECT_EQ("", problems);
    }
}
