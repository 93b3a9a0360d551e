// Start-up, the runs and the small handlers of the statements screen.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <charconv>

#include "docoutput/Exportunit.h"
#include "docoutput/Statusboxunit.h"
#include "email_run.h"
#include "norvane/data/connections.h"
#include "norvane/data/date_index.h"
#include "norvane/db/session.h"
#include "norvane/edit/accessible.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/guard.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/edit/translate.h"
#include "norvane/frame/CurrencyUnit.h"
#include "norvane/frame/HelpTopic.h"
#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/Translations.h"
#include "norvane/frame/linku.h"
#include "norvane/pickers/pickers.h"
#include "norvane/report/report_error.h"
#include "norvane/report/report_output.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "sttm_dm_u.h"
#include "sttm_frm_u.h"
#include "sttm_globals.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::sttm {

namespace {

// Read afresh at each call; 1 selects the English texts below and any other value the French ones.
int LinkLanguage() { return frame::LinkSection().get().Language; }

// The host's printer number, a decimal text in the link record.
int HostPrinterIndex() {
    const std::string text = frame::LinkSection().str(&TLinkSection::PrinterIndex);
    int value = 0;
    // The whole text has to be one decimal number: "3" gives 3, while "", " 3" and "3a" throw
    // EConvertError, the last because parsing stops before the end of the text.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        throw EConvertError("'" + text + "' is not a valid printer number");
    return value;
}

// Sets the buttons back on when a run ends, however it ends.
class ButtonsOff {
public:
    explicit ButtonsOff(Tsttm_frm& form) : form_(form) { form_.SetButtonsEnabled(false); }
    ~ButtonsOff() { form_.SetButtonsEnabled(true); }

private:
    Tsttm_frm& form_;
};

// The wait for the transaction table while another program holds it: the lock
// message once, then short pauses that keep the screen painted; every
// half-minute the user may give the wait up.
class ScreenLockWait final : public data::LockWaitPrompt {
public:
    ScreenLockWait(QWidget* parent, int language) : parent_(parent), language_(language) {}
    void ShowLockMessage(const std::string& text) override {
        ui::MessageBox(parent_, QString::fromStdString(text), QString::fromStdString(App().Title()),
                       ui::Icon::Information);
        // Started only after the message box returns, so the time spent reading it does not count
        // towards the half-minute.
        clock_.start();
    }
    bool WaitBeforeRetry(std::chrono::milliseconds pause) override {
        // A nested event loop instead of a sleep: paint events still get through, while clicks and
        // keys are held back until the wait is over, so they cannot start a handler of the form in
        // the middle of it.
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(pause.count()), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The clock is invalid until ShowLockMessage has run, so the question cannot come before
        // the message. With pauses of 1000 ms it comes after about thirty of them; Yes starts
        // another half-minute and any other answer ends the wait with false.
        if (clock_.isValid() && clock_.elapsed() > 30000) {
            const bool english = language_ == 1;
            const auto answer = ui::MessageBox(
                parent_,
                english ? QStringLiteral("The transaction table is still in use by another program. Keep waiting?")
                        : QStringLiteral("La table des transactions est toujours utilisée par un autre programme. "
                                         "Continuer d'attendre ?"),
                QString::fromStdString(App().Title()), ui::Icon::Question, ui::Yes | ui::No);
            if (answer != ui::Yes) return false;
            clock_.restart();
        }
        return true;
    }

private:
    QWidget* parent_;
    int language_;
    QElapsedTimer clock_;
};

}  // namespace

// Runs after buildControls, because it connects to the controls made there.
void Tsttm_frm::wire() {
    keyPreview_ = new KeyPreview(this, [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
    auto click = [this](QAbstractButton* b, void (Tsttm_frm::*handler)()) {
        ui::GuardedConnect(b, &QAbstractButton::clicked, this, [this, handler](bool) { (this->*handler)(); });
    };
    click(Button1, &Tsttm_frm::Button1Click);
    click(Button2, &Tsttm_frm::Button2Click);
    click(ExportButton, &Tsttm_frm::ExportButtonClick);
    click(SpeedButton1, &Tsttm_frm::SpeedButton1Click);
    click(BitBtn2, &Tsttm_frm::BitBtn2Click);
    click(Exit_btn, &Tsttm_frm::Exit_btnClick);
    click(Help_btn, &Tsttm_frm::Help_btnClick);
    click(Search_btn, &Tsttm_frm::Search_btnClick);
    click(BitBtn1, &Tsttm_frm::BitBtn1Click);
    click(BitBtn3, &Tsttm_frm::BitBtn3Click);
    From_client->OnKeyDown = [this](QWidget*, int& key, Qt::KeyboardModifiers) { From_clientKeyDown(key); };
    To_Client->OnKeyDown = [this](QWidget*, int& key, Qt::KeyboardModifiers) { To_ClientKeyDown(key); };
    Territory->OnKeyDown = [this](QWidget*, int& key, Qt::KeyboardModifiers) { TerritoryKeyDown(key); };
}

// One-time start-up, called by event() on window activation. The order matters: the form is
// translated first, the databases are set up next, and only then can Table1 be opened and its
// currency fields read.
void Tsttm_frm::FormActivate() {
    // A connected Database1 also counts as started; the flag is then set so that event() stops
    // calling.
    if (startedUp_ || sttm_dm->Database1.Connected()) {
        startedUp_ = true;
        return;
    }
    LinkSectionCopy& link = frame::LinkSection();
    // Done before settings, date and currency names go into the controls, so the language table
    // meets the designed texts and not the company's data.
    TranslateForm(this, LanguageTableName("sttm", LinkSuffix(link.get())));
    NameControlsForAssistiveTools(this);
    dialogTexts_ = frame::InstallDialogTexts(LanguageTableName("sttm", LinkSuffix(link.get())));
    Get_User_Email_info();
    frame::ApplyCompanyDefaults(link);
    frame::InitStatusBar(*StatusBar1, link.get());
    frame::SetHelpFile(link.get());

    // Table1 is opened by alias, so the databases have to be set up before it.
    data::SetupSttmDatabases(sttm_dm->Database1, sttm_dm->Database2, link.get());
    sttm_dm->Table1.Open();
    // The currency names, rates and signs below all come from this first record.
    sttm_dm->Table1.First();

    Print_date->SetText(DateToStr(Today()));
    From_client->setFocus();

    buildCurrencyLists();

    auto& ctrl = sttm_dm->Table1;
    auto rate = [&ctrl](int k) {
        return static_cast<float>(ctrl.FieldByName("Ctrl_curr" + std::to_string(k) + "_rate").AsFloat());
    };
    auto sign = [&ctrl](int k) { return ctrl.FieldByName("Ctrl_curr" + std::to_string(k) + "_sign").AsString(); };
    // The leading 1.0 is fixed; the other four rates come from Ctrl_curr1_rate to Ctrl_curr4_rate.
    frame::set_currency_rates(1.0f, rate(1), rate(2), rate(3), rate(4));
    frame::read_currency_settings(sign(1), sign(2), sign(3), sign(4));

    startedUp_ = true;  // later activations (after a picker, a preview) repeat nothing
    cbxSortOrder->setCurrentIndex(0);
    // Comes after startedUp_ is set: the lock message and the question are windows of their own,
    // and closing one activates this form again, which would otherwise enter start-up a second
    // time.
    CheckDateIndex();
}

// Adds the company's currency names behind the two fixed items of each list, so the first name
// lands at index 2, then selects index 0: all currencies, no conversion. Needs Table1 open and
// must run once, as a second call would add the names again.
void Tsttm_frm::buildCurrencyLists() {
    auto& ctrl = sttm_dm->Table1;
    QStringList names;
    for (int k = 1; k <= 4; ++k) {
        const std::string name = ctrl.FieldByName("Ctrl_curr" + std::to_string(k) + "_name").AsString();
        if (!name.empty()) names << QString::fromStdString(name);
    }
    ComboBox1->addItems(names);
    ComboBox2->addItems(names);
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
}

// Fills the boxes that SttmEmailScreen::SenderFields reads back when an e-mail run starts. What
// the user types over the subject or message therefore counts for the run, but is not written to
// the settings here.
void Tsttm_frm::Get_User_Email_info() {
    const EmailSenderSettings s = ReadEmailSenderSettings(SettingsStore::Open());
    email_user->SetText(s.user);
    email_host->SetText(s.host);
    email_return->SetText(s.returnAddress);
    email_subject->SetText(s.subject);
    email_message->setPlainText(QString::fromStdString(s.message));
}

// The lock wait prompt lives only for this call; it supplies the messages and pauses if the
// transaction table is held elsewhere.
void Tsttm_frm::CheckDateIndex() {
    ScreenLockWait prompt(this, LinkLanguage());
    data::CheckDateIndex(sttm_dm->tblCar, sttm_dm->Database1, LinkLanguage(), prompt);
}

// Options, formats and converter are passed as pointers to members of this form, so the form has
// to outlive the report. The options read the controls when asked, not when the context is made.
ReportFormContext Tsttm_frm::reportContext() {
    ReportFormContext ctx;
    ctx.options = &options_;
    ctx.formats = &formats_;
    ctx.converter = &converter_;
    const TLinkSection& link = frame::LinkSection().get();
    ctx.companyCode = StrGet(link.CompanyCode);
    ctx.language = link.Language;
    ctx.companyDir = data::CompanyDirectory(link);
    ctx.sessionId = link.SessionId;
    // The field maps as the screen holds them (a language table may have changed them).
    ctx.fieldMap.tables.clear();
    ctx.fieldMap.fields.clear();
    // Blank lines stay in as empty entries, so each entry keeps its position; an empty memo gives
    // one empty entry, not an empty list.
    for (const QString& l : Memo1->toPlainText().split('\n')) ctx.fieldMap.tables.push_back(l.toStdString());
    for (const QString& l : Memo2->toPlainText().split('\n')) ctx.fieldMap.fields.push_back(l.toStdString());
    return ctx;
}

// The new report is built before an earlier one held in report_ is destroyed. The masks belong to
// the report, so they can be adjusted only once it exists.
void Tsttm_frm::PrepareReport() {
    report_ = std::make_unique<Tsttm_qrfrm1>(reportContext());
    auto masks = report_->ReportMasks();
    frame::AdjustReportMasks(masks);
}

void Tsttm_frm::FreeReport() { report_.reset(); }

void Tsttm_frm::Button1Click() {
    if (!CheckParameters()) return;
    // The company as it stood when the run began: a payment and its
    // counterpart posted by another clerk meanwhile are both in it, or neither.
    db::ReadSnapshot moment(sttm_dm->Database1);
    // The locals unwind in reverse order on every way out, the early return included: the report
    // is freed first, then the buttons come back on, and the snapshot ends last, so the report
    // does not outlive its view of the data.
    ButtonsOff off(*this);
    struct Free {
        Tsttm_frm& f;
        ~Free() { f.FreeReport(); }
    } free{*this};
    // The steps of PrepareReport, with the choice of printer set between building the report and
    // adjusting its masks. A change to one belongs in the other too.
    report_ = std::make_unique<Tsttm_qrfrm1>(reportContext());
    const int statementPrinter = StatementPrinterIndex();
    // -1 means that no statement printer is set or that its name is not in the list; only then is
    // the host's number parsed, so a bad host text does no harm while a statement printer is
    // found.
    report_->QuickRep1.printer.printerIndex = statementPrinter == -1 ? HostPrinterIndex() : statementPrinter;
    // Cancel in the printer dialog is the user's no: nothing is printed.
    if (PrintDialog->isChecked() && !report::PrinterSetup(report_->QuickRep1, this)) return;
    // Set after the printer dialog, so that a file name given in PrintToFile replaces any output
    // file left there.
    if (!PrintToFile.empty()) report_->QuickRep1.printer.outputFile = PrintToFile;
    auto masks = report_->ReportMasks();
    frame::AdjustReportMasks(masks);
    report::PrintReport(report_->QuickRep1);
}

void Tsttm_frm::Button2Click() {
    if (!CheckParameters()) return;
    db::ReadSnapshot moment(sttm_dm->Database1);
    ButtonsOff off(*this);
    struct Free {
        Tsttm_frm& f;
        ~Free() { f.FreeReport(); }
    } free{*this};
    // The tick is cleared on the screen itself, so a later Print goes without the dialog until the
    // user ticks it again.
    PrintDialog->setChecked(false);
    PrepareReport();
    // The preview takes the host's printer even when a statement printer is set.
    report_->QuickRep1.printer.printerIndex = HostPrinterIndex();
    report::PreviewModal(report_->QuickRep1, this);
}

void Tsttm_frm::ExportButtonClick() {
    if (!CheckParameters()) return;
    db::ReadSnapshot moment(sttm_dm->Database1);
    PrepareReport();
    int result = 0;
    {
        // This block ends before the result is looked at: the dialog, the status box and the
        // report are gone and the buttons are on again when close() runs.
        ButtonsOff off(*this);
        struct Free {
            Tsttm_frm& f;
            ~Free() {
                // The dialog goes first because it was given both the status box and the report.
                // The pointers are cleared because these globals outlive the handler.
                delete ::ExportDialog;
                ::ExportDialog = nullptr;
                delete ::StatusBox;
                ::StatusBox = nullptr;
                f.FreeReport();
            }
        } free{*this};
        ::StatusBox = new docoutput::TStatusBox(this);
        ::ExportDialog = new docoutput::TExportDialog(this, report_->QuickRep1, ::StatusBox);
        result = ::ExportDialog->ShowModal();
    }
    // Only a result of 1 closes the screen; after any other the user can go on from the same
    // settings.
    if (result == 1) close();
}

void Tsttm_frm::SpeedButton1Click() {
    // A picture of the screen on the default printer.
    std::unique_ptr<QPrinter> printer;
    try {
        // Only ReportError is turned into the message below; any other exception passes on to the
        // caller.
        printer = report::MakePrinter(report::PrinterSettings{});
    } catch (const report::ReportError&) {
        ui::MessageBox(this,
                       LinkLanguage() == 1
                           ? QStringLiteral("No printer is installed: the screen cannot be printed.")
                           : QStringLiteral("Aucune imprimante n'est installée : l'écran ne peut pas être imprimé."),
                       QString::fromStdString(App().Title()), ui::Icon::Warning);
        return;
    }
    const QPixmap picture = grab();
    QPainter painter(printer.get());
    const QRect page = painter.viewport();
    // The largest size that fits the page without distortion: a picture of 800 by 600 on a page of
    // 4000 by 6000 becomes 4000 by 3000.
    const QSize size = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    // With the window equal to the picture's rectangle, drawing at 0,0 in picture pixels fills
    // exactly the viewport set above.
    painter.setWindow(picture.rect());
    painter.drawPixmap(0, 0, picture);
}

// The table closes before the database it reads through, and the form last.
void Tsttm_frm::Exit_btnClick() {
    sttm_dm->Table1.Close();
    sttm_dm->Database1.Close();
    sttm_dm->Database2.Close();
    close();
}

namespace {
// Runs a picker with the module's link record; a code chosen goes into the box,
// which gets the focus either way.
void PickInto(TNorvaneMaskEdit* box, StrHandle (*picker)(TLinkSection)) {
    const PooledString code = PooledString::Adopt(picker(frame::LinkSection().get()));
    // An empty code means nothing was chosen, and the text already in the box stays.
    if (!code.str().empty()) box->SetText(code.str());
    box->setFocus();
}
}  // namespace

// These three also serve the F2 key of their boxes, so mouse and keyboard take the same path.
void Tsttm_frm::Search_btnClick() { PickInto(From_client, &SelCustomer); }
void Tsttm_frm::BitBtn1Click() { PickInto(To_Client, &SelCustomer); }
void Tsttm_frm::BitBtn3Click() { PickInto(Territory, &SelZone); }

void Tsttm_frm::Help_btnClick() { frame::ShowHelpTopic(HelpContext, LinkLanguage(), this); }

}  // namespace norvane::sttm
