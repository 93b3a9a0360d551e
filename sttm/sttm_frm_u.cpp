/*
 * Builds the account statements dialog and turns its state into the answers a run asks for. The
 * constructor makes the controls and then wires them; the first window activation, caught in
 * event(), begins the start-up that needs them finished. ScreenRunOptions keeps no copies: each
 * getter reads its control at the moment of the call, so a run sees the boxes as they stand then.
 * CheckParameters is the gate before a run, and the key handlers lead to Help, the pickers and the
 * next box.
 */
#include "sttm_frm_u.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>

#include "norvane/edit/accessible.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/guard.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "norvane/rtl/settings.h"
#include "sttm/interest_rate.h"
#include "sttm/statement_layout.h"

namespace norvane::sttm {

namespace {

// The parent owns the label, and the same holds for the makers below, so the raw pointers kept by
// the form are not deleted by hand.
QLabel* makeLabel(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    return l;
}

// A maxLength of 0 leaves the limit of the box as it is.
TNorvaneMaskEdit* makeEdit(QWidget* parent, const char* name, int maxLength = 0) {
    auto* e = new TNorvaneMaskEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0) e->SetMaxLength(maxLength);
    return e;
}

// Without a focus policy, a click also leaves the focus where it was; PickInto then moves it to
// the box that belongs to the button.
QPushButton* makePickerButton(QWidget* parent, const char* name, const char* hint) {
    auto* b = new QPushButton(QStringLiteral("…"), parent);
    b->setObjectName(name);
    b->setToolTip(QString::fromUtf8(hint));
    b->setFocusPolicy(Qt::NoFocus);  // not a tab stop
    b->setFixedWidth(28);
    return b;
}

// A text store in the form of a control: a language table can replace its text, and the code reads
// it back line by line.
QPlainTextEdit* makeHiddenMemo(QWidget* parent, const char* name, const QString& text) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setPlainText(text);
    HideFromAssistiveTools(m);
    return m;
}

// The lambda takes unsigned char because toupper is undefined for negative values. The work is
// byte by byte, so in the C locale accented letters in UTF-8 stay as they are.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

}  // namespace

// ---- run options read from the controls ------------------------------------

std::string ScreenRunOptions::From_client() const { return form_.From_client->Text(); }
std::string ScreenRunOptions::To_Client() const { return form_.To_Client->Text(); }
std::string ScreenRunOptions::Territory() const { return form_.Territory->Text(); }
std::string ScreenRunOptions::Print_date() const { return form_.Print_date->Text(); }
// Writes to the box itself, so a date changed by a run is also what the user sees and what the
// next read returns.
void ScreenRunOptions::setPrint_date(const std::string& text) { form_.Print_date->SetText(text); }
std::string ScreenRunOptions::Min_bal() const { return form_.Min_bal->Text(); }
// The rate is read as shown, mask characters included.
std::string ScreenRunOptions::InterestRate() const { return form_.InterestRate->EditText(); }
bool ScreenRunOptions::includeLater() const { return form_.Include_sub->isChecked(); }
// The lists are read by position, so translated items keep their meaning. Here 0 is all
// currencies, 1 the default one, and 2 onwards the names added at start-up; in convertTo 0 is no
// conversion, and in sortOrder 0 is invoice number and 1 invoice date.
int ScreenRunOptions::printCurrency() const { return form_.ComboBox2->currentIndex(); }
int ScreenRunOptions::convertTo() const { return form_.ComboBox1->currentIndex(); }
int ScreenRunOptions::sortOrder() const { return form_.cbxSortOrder->currentIndex(); }

// Compares without regard to ASCII case and returns the first match: in "Laser", "Label" the name
// "LABEL" gives 1. An empty or unknown name gives -1. The caller uses the result as a printer
// number, so the list has to be passed in the system's own order.
int PrinterPosition(const std::vector<std::string>& printers, const std::string& name) {
    if (name.empty()) return -1;
    const std::string wanted = upper(name);
    for (std::size_t i = 0; i < printers.size(); ++i)
        if (upper(printers[i]) == wanted) return static_cast<int>(i);
    return -1;
}

// ---- the form ----------------------------------------------------------------

Tsttm_frm::Tsttm_frm(QWidget* owner) : QDialog(owner), options_(*this) {
    setObjectName("sttm_frm");
    setWindowTitle(QStringLiteral("Account statements"));
    // A fixed dialog border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    PrepareForAssistiveTools(this);
    // wire() uses the pointers that buildControls fills, so the two cannot change places. The
    // databases are left alone here; they wait for the first activation.
    buildControls();
    wire();
}

Tsttm_frm::~Tsttm_frm() = default;

// Creates the controls from top to bottom and places them in nested layouts. A control that is
// created but added to no layout, such as the memos and the sender boxes, is there only to hold
// text.
void Tsttm_frm::buildControls() {
    auto* outer = new QVBoxLayout(this);

    // Client range and territory, above the page.
    auto* top = new QGridLayout;
    Label1 = makeLabel(this, "Label1", "From client");
    From_client = makeEdit(this, "From_client", 10);
    Search_btn = makePickerButton(this, "Search_btn", "List of clients");
    Label2 = makeLabel(this, "Label2", "To client");
    To_Client = makeEdit(this, "To_Client", 10);
    BitBtn1 = makePickerButton(this, "BitBtn1", "List of clients");
    Label3 = makeLabel(this, "Label3", "Which territory");
    Territory = makeEdit(this, "Territory", 3);
    BitBtn3 = makePickerButton(this, "BitBtn3", "List of territories");
    Label1->setBuddy(From_client);
    Label2->setBuddy(To_Client);
    Label3->setBuddy(Territory);
    top->addWidget(Label1, 0, 0);
    top->addWidget(From_client, 0, 1);
    top->addWidget(Search_btn, 0, 2);
    top->addWidget(Label2, 1, 0);
    top->addWidget(To_Client, 1, 1);
    top->addWidget(BitBtn1, 1, 2);
    top->addWidget(Label3, 2, 0);
    top->addWidget(Territory, 2, 1);
    top->addWidget(BitBtn3, 2, 2);
    // The empty fourth column takes the spare width, which keeps the boxes and their picker
    // buttons together on the left.
    top->setColumnStretch(3, 1);
    outer->addLayout(top);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setFocusPolicy(Qt::NoFocus);
    // Made without a parent; addTab hands it to the tab widget, which owns it from then on.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("General"));
    outer->addWidget(PageControl1, 1);

    auto* page = new QGridLayout(TabSheet1);
    Label4 = makeLabel(TabSheet1, "Label4", "Print date");
    Print_date = makeEdit(TabSheet1, "Print_date");
    Print_date->SetEditMask("!99/99/9999;1; ");
    Label5 = makeLabel(TabSheet1, "Label5", "Minimum balance to print");
    Min_bal = makeEdit(TabSheet1, "Min_bal", 15);
    Label6 = makeLabel(TabSheet1, "Label6", "Annual interest rate");
    InterestRate = makeEdit(TabSheet1, "InterestRate", 8);
    // Gives CheckParameters a number to parse when the user leaves the box alone.
    InterestRate->SetText("0");
    PrintDialog = new QCheckBox(QStringLiteral("Display Print Dialog box"), TabSheet1);
    PrintDialog->setObjectName("PrintDialog");
    Include_sub = new QCheckBox(QStringLiteral("Include subsequent transactions"), TabSheet1);
    Include_sub->setObjectName("Include_sub");
    Label7 = makeLabel(TabSheet1, "Label7", "Print which currency");
    ComboBox2 = new QComboBox(TabSheet1);
    ComboBox2->setObjectName("ComboBox2");
    // The two fixed items have to stay first and in this order, here and in ComboBox1:
    // buildCurrencyLists adds behind them, and the options report only the index.
    ComboBox2->addItems({QStringLiteral("All"), QStringLiteral("Default")});
    Label8 = makeLabel(TabSheet1, "Label8", "Convert to which currency");
    ComboBox1 = new QComboBox(TabSheet1);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({QStringLiteral("No conversion"), QStringLiteral("Default")});
    Label9 = makeLabel(TabSheet1, "Label9", "Order by");
    cbxSortOrder = new QComboBox(TabSheet1);
    cbxSortOrder->setObjectName("cbxSortOrder");
    // The order is part of the meaning, since the sort order is passed on as an index.
    cbxSortOrder->addItems({QStringLiteral("Invoice number"), QStringLiteral("Invoice date")});

    // The lists grow with their texts: translated items and currency names must
    // read in full.
    for (QComboBox* c : {ComboBox2, ComboBox1, cbxSortOrder}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        c->setMinimumContentsLength(14);
    }

    GroupBox1 = new QGroupBox(QStringLiteral("E-mail"), TabSheet1);
    GroupBox1->setObjectName("GroupBox1");
    auto* mail = new QGridLayout(GroupBox1);
    Label10 = makeLabel(GroupBox1, "Label10", "Subject");
    email_subject = makeEdit(GroupBox1, "email_subject", 200);
    Label11 = makeLabel(GroupBox1, "Label11", "Message");
    email_message = new QPlainTextEdit(GroupBox1);
    email_message->setObjectName("email_message");
    // Otherwise Tab would type a tab character into the message, and the keyboard could not leave
    // the box with it.
    email_message->setTabChangesFocus(true);
    email_message->setMinimumHeight(70);
    // Sender settings: held on the screen for the e-mail run, never shown.
    Label12 = makeLabel(GroupBox1, "Label12", "User");
    email_user = makeEdit(GroupBox1, "email_user");
    Label13 = makeLabel(GroupBox1, "Label13", "Host");
    email_host = makeEdit(GroupBox1, "email_host");
    Label14 = makeLabel(GroupBox1, "Label14", "Return address");
    email_return = makeEdit(GroupBox1, "email_return");
    // None of these six is added to the mail grid below; SttmEmailScreen::SenderFields reads the
    // three boxes when a run starts. The list type is spelled out because labels and edits are
    // different pointer types and would not deduce to one.
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label12, email_user, Label13, email_host, Label14, email_return}) {
        HideFromAssistiveTools(w);
    }
    Label10->setBuddy(email_subject);
    Label11->setBuddy(email_message);
    mail->addWidget(Label10, 0, 0);
    mail->addWidget(email_subject, 0, 1);
    mail->addWidget(Label11, 1, 0, Qt::AlignTop);
    mail->addWidget(email_message, 1, 1);

    Label4->setBuddy(Print_date);
    Label5->setBuddy(Min_bal);
    Label6->setBuddy(InterestRate);
    Label7->setBuddy(ComboBox2);
    Label8->setBuddy(ComboBox1);
    Label9->setBuddy(cbxSortOrder);
    page->addWidget(Label4, 0, 0);
    page->addWidget(Print_date, 0, 1);
    page->addWidget(Label5, 1, 0);
    page->addWidget(Min_bal, 1, 1);
    page->addWidget(Label6, 2, 0);
    page->addWidget(InterestRate, 2, 1);
    page->addWidget(PrintDialog, 0, 2);
    page->addWidget(Include_sub, 1, 2);
    page->addWidget(Label7, 3, 0);
    page->addWidget(ComboBox2, 3, 1);
    page->addWidget(Label8, 4, 0);
    page->addWidget(ComboBox1, 4, 1);
    page->addWidget(Label9, 5, 0);
    page->addWidget(cbxSortOrder, 5, 1);
    // Covers rows 2 to 5 of the third column, beside the interest rate, both currency lists and
    // the sort order. A row added on the left within that range needs the span changed.
    page->addWidget(GroupBox1, 2, 2, 4, 1);
    page->setColumnStretch(2, 1);
    // Row 6 is empty and takes the spare height, so the rows above stay close together.
    page->setRowStretch(6, 1);

    // Starts with a single line, so until its text is replaced Message(0) returns "IntlStrings1"
    // and Message(1) throws.
    IntlStrings1 = makeHiddenMemo(this, "IntlStrings1", QStringLiteral("IntlStrings1"));
    Memo1 = makeHiddenMemo(this, "Memo1", {});
    Memo2 = makeHiddenMemo(this, "Memo2", {});
    Memo3 = makeHiddenMemo(this, "Memo3", {});
    {
        // The designed field map goes into the memos one entry to a line, where a language table
        // may change it. reportContext splits the text at line breaks again, so an entry must not
        // contain one.
        const FieldMap designed = FieldMap::Designed();
        QStringList tables, fields;
        for (const auto& t : designed.tables) tables << QString::fromStdString(t);
        for (const auto& f : designed.fields) fields << QString::fromStdString(f);
        Memo1->setPlainText(tables.join('\n'));
        Memo2->setPlainText(fields.join('\n'));
    }

    // Button bar.
    auto* bar = new QHBoxLayout;
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setToolTip(QStringLiteral("Print screen"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(SpeedButton1);
    bar->addStretch(1);
    // Takes the member pointer by reference, so that the button made here is stored in the form.
    auto button = [this, bar](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        // In a dialog an auto-default button answers Enter with a click; here Enter is the key
        // that moves to the next box, and must not start a print.
        b->setAutoDefault(false);
        bar->addWidget(b);
    };
    button(Button1, "Button1", "Print");
    button(Button2, "Button2", "Preview");
    button(ExportButton, "ExportButton", "Export");
    button(BitBtn2, "BitBtn2", "E-mail");
    button(Exit_btn, "Exit_btn", "Exit");
    button(Help_btn, "Help_btn", "Help");
    outer->addLayout(bar);

    StatusBar1 = frame::MakeMainStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    outer->addWidget(StatusBar1);

    // Tab order as designed; the picker buttons and hidden controls take no focus.
    QWidget* order[] = {From_client, To_Client,    Territory, Print_date,    Min_bal,       InterestRate, PrintDialog,
                        Include_sub, ComboBox2,    ComboBox1, email_subject, email_message, cbxSortOrder, Button1,
                        Button2,     ExportButton, Exit_btn,  Help_btn,      BitBtn2};
    // Each call links one neighbouring pair, so the 19 controls take 18 calls, made from front to
    // back. A new control that takes focus needs its place in the array.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

// Lines count from 0 and are split at each call, so a text replaced by translation is found at
// once. A negative number or one past the last line throws EListError.
std::string Tsttm_frm::Message(int n) const {
    const QStringList lines = IntlStrings1->toPlainText().split('\n');
    if (n < 0 || n >= lines.size()) throw EListError("List index out of bounds (" + std::to_string(n) + ")");
    return lines[n].toStdString();
}

// Reaches every push button under the form, the pickers, Help and Exit included. SpeedButton1 is a
// tool button and is not matched, so it stays as it was. Switching on does not restore earlier
// states: a button disabled for another reason comes on too.
void Tsttm_frm::SetButtonsEnabled(bool enabled) {
    for (QPushButton* b : findChildren<QPushButton*>()) b->setEnabled(enabled);
}

bool Tsttm_frm::CheckParameters() {
    // The same text that ScreenRunOptions::InterestRate returns, mask characters included, so what
    // is checked here is what the run reads.
    const std::string rate = InterestRate->EditText();
    const std::optional<double> value = TryStrToFloat(rate);
    if (const auto problem = InterestRateProblem(rate, value, frame::LinkSection().get().Language)) {
        // Text that is no number only takes the focus back, as it always has;
        // a number is refused only for being out of range, which is not
        // obvious from the box, so the user is told.
        if (value)
            ui::MessageBox(this, QString::fromStdString(*problem), QString::fromStdString(App().Title()),
                           ui::Icon::Warning);
        // Both kinds of refusal bring the user back to the box, and false makes the caller stop
        // before it opens a snapshot or builds a report.
        InterestRate->setFocus();
        return false;
    }
    return true;
}

// The setting and the printer list are read at each call, so a change to either counts for the
// next print without a restart. The result is a position in the list as Qt gives it, or -1, on
// which Button1Click falls back to the host's printer.
int Tsttm_frm::StatementPrinterIndex() const {
    const std::string name = SettingsStore::Open().ReadString(setting::kStatementPrinter, "");
    std::vector<std::string> printers;
    for (const QString& p : QPrinterInfo::availablePrinterNames()) printers.push_back(p.toStdString());
    return PrinterPosition(printers, name);
}

void Tsttm_frm::FormKeyDown(int& key, Qt::KeyboardModifiers) {
    // F1 is the Help button's key, from any box.
    if (key == Qt::Key_F1) {
        // Zero marks the key as used. F2 is not handled in this method, because the handlers of
        // the boxes need it.
        key = 0;
        Help_btnClick();
        return;
    }
    // A reference, so clearing it below resets the shared flag itself. F1 is tested earlier, so
    // Help opens even right after an error and leaves the flag for the next key. The key that
    // clears the flag is not zeroed and still reaches the box.
    bool& seen = frame::ExceptionSeen();
    if (seen) {  // the key after an error moves nothing
        seen = false;
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_Up) {
        // Up goes backwards, and Enter, Return and Down forwards. The test passed along limits the
        // stops to the widgets IsTextEntry accepts.
        FocusNextControl(this, key != Qt::Key_Up, [](QWidget* w) { return IsTextEntry(w); });
        key = 0;
    }
}

// F2 is the keyboard's way to the pickers, whose buttons cannot take the focus.
void Tsttm_frm::From_clientKeyDown(int& key) {
    if (key == Qt::Key_F2) Search_btnClick();
}
void Tsttm_frm::To_ClientKeyDown(int& key) {
    if (key == Qt::Key_F2) BitBtn1Click();
}
void Tsttm_frm::TerritoryKeyDown(int& key) {
    if (key == Qt::Key_F2) BitBtn3Click();
}

bool Tsttm_frm::event(QEvent* e) {
    // Start-up runs inside a guard because Qt does not support exceptions that leave an event
    // handler. If it throws before startedUp_ is set, the next activation comes here again. The
    // base class gets the event in either case, so Qt's own handling is not lost.
    if (e->type() == QEvent::WindowActivate && !startedUp_) {
        ui::Guard([this] { FormActivate(); });
    }
    return QDialog::event(e);
}

}  // namespace norvane::sttm
