/*
 * A mail window whose hidden controls serve as the parameters of an SMTP client. Code fills the
 * edit boxes and calls the button methods, which copy the texts into NMSMTP1 and start the work;
 * the client's events come back as status bar texts, list entries or questions. Button1Click
 * connects, Button6Click sends and Button2Click disconnects. The window closes itself as soon as
 * it is activated, and closing aborts the client's work. Quiet suppresses the message and input
 * boxes raised by client events.
 */
#include "sendmail_u.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "norvane/edit/message_box.h"

namespace norvane::sttm {

namespace {

// The parent owns the edit, so the raw pointer needs no delete. The object name lets code find the
// control through Qt's object tree.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text = {}) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

Tsendmail_frm::Tsendmail_frm(QWidget* owner) : QDialog(owner), NMSMTP1(this) {
    setObjectName("sendmail_frm");
    setWindowTitle("Send Mail");
    NMSMTP1.setObjectName("NMSMTP1");
    // Only a starting value: Button1Click replaces it with the port from Edit2, which itself
    // starts as 25.
    NMSMTP1.Port = 25;
    NMSMTP1.ReportLevel = 0;
    NMSMTP1.ClearParams = true;
    NMSMTP1.Charset = "us-ascii";
    NMSMTP1.PostMessage.LocalProgram = "NetMasters SMTP Demo";
    // The controls must exist before wireEvents, which connects the buttons by their pointers.
    buildControls();
    wireEvents();
}

Tsendmail_frm::~Tsendmail_frm() {
    // Set before the abort, because an event raised by it would otherwise write to the status bar
    // of a window that is going away. SetStatus checks this flag.
    destroying_ = true;
    NMSMTP1.Abort();
}

// Builds four pages: connection, sending, verifying a user and expanding a list. The controls hold
// the values that the button methods read, so they are needed although they are hidden at the end.
// Parents and layouts own the widgets, so nothing here is deleted by hand.
void Tsendmail_frm::buildControls() {
    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    outer->addWidget(PageControl1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    outer->addWidget(StatusBar1);

    // Made without a parent; addTab below hands the page to the tab widget, which then owns it.
    // The other three pages work the same way.
    auto* connection = new QWidget;
    auto* cf = new QFormLayout(connection);
    Edit1 = MakeEdit(connection, "Edit1");
    Edit2 = MakeEdit(connection, "Edit2", "25");
    Edit4 = MakeEdit(connection, "Edit4");
    cf->addRow("Host: ", Edit1);
    cf->addRow("Port: ", Edit2);
    cf->addRow("User ID: ", Edit4);
    auto* local = new QGroupBox("Local Information", connection);
    auto* lf = new QFormLayout(local);
    Edit5 = MakeEdit(local, "Edit5");
    Edit6 = MakeEdit(local, "Edit6");
    lf->addRow("Name: ", Edit5);
    lf->addRow("E-Mail Address: ", Edit6);
    cf->addRow(local);
    Button1 = MakeButton(connection, "Button1", "Connect");
    Button2 = MakeButton(connection, "Button2", "Disconnect");
    cf->addRow(Button1, Button2);
    PageControl1->addTab(connection, "Connection");

    auto* sending = new QWidget;
    auto* sf = new QFormLayout(sending);
    Edit7 = MakeEdit(sending, "Edit7");
    Edit8 = MakeEdit(sending, "Edit8");
    Edit9 = MakeEdit(sending, "Edit9");
    Edit10 = MakeEdit(sending, "Edit10");
    Memo1 = new QPlainTextEdit(sending);
    Memo1->setObjectName("Memo1");
    ListBox1 = new QListWidget(sending);
    ListBox1->setObjectName("ListBox1");
    Button4 = MakeButton(sending, "Button4", "Add");
    Button5 = MakeButton(sending, "Button5", "Remove");
    Button6 = MakeButton(sending, "Button6", "Send");
    sf->addRow("To: ", Edit7);
    sf->addRow("CC: ", Edit8);
    sf->addRow("BCC: ", Edit9);
    sf->addRow("Subject: ", Edit10);
    sf->addRow(Memo1);
    sf->addRow("Attachments", ListBox1);
    sf->addRow(Button4, Button5);
    sf->addRow(Button6);
    PageControl1->addTab(sending, "Sending E-Mail");

    auto* verify = new QWidget;
    auto* vf = new QFormLayout(verify);
    Edit3 = MakeEdit(verify, "Edit3");
    Button3 = MakeButton(verify, "Button3", "Verify");
    vf->addRow("UserName to Verify: ", Edit3);
    vf->addRow(Button3);
    PageControl1->addTab(verify, "Verify User");

    auto* expand = new QWidget;
    auto* ef = new QFormLayout(expand);
    Edit11 = MakeEdit(expand, "Edit11");
    Memo2 = new QPlainTextEdit(expand);
    Memo2->setObjectName("Memo2");
    Button7 = MakeButton(expand, "Button7", "Expand List");
    ef->addRow("List to Expand: ", Edit11);
    ef->addRow("Mailing List Members", Memo2);
    ef->addRow(Button7);
    PageControl1->addTab(expand, "Expand Mailing List");

    // Hides each tab as well as the whole tab widget. The status bar is outside it and is not
    // hidden here.
    for (int i = 0; i < PageControl1->count(); ++i) PageControl1->setTabVisible(i, false);
    PageControl1->setVisible(false);
}

void Tsendmail_frm::wireEvents() {
    // The handlers capture this without further care because NMSMTP1 is a member and does not
    // outlive the form.
    NMSMTP1.OnConnect = [this] { NMSMTP1Connect(); };
    NMSMTP1.OnDisconnect = [this] { NMSMTP1Disconnect(); };
    NMSMTP1.OnStatus = [this](const QString& t) { NMSMTP1Status(t); };
    NMSMTP1.OnHostResolved = [this] { NMSMTP1HostResolved(); };
    NMSMTP1.OnInvalidHost = [this](bool& h) { NMSMTP1InvalidHost(h); };
    NMSMTP1.OnConnectionFailed = [this] { NMSMTP1ConnectionFailed(); };
    NMSMTP1.OnConnectionRequired = [this](bool& h) { NMSMTP1ConnectionRequired(h); };
    NMSMTP1.OnSendStart = [this] { NMSMTP1SendStart(); };
    NMSMTP1.OnPacketSent = [this](qint64 s, qint64 t) { NMSMTP1PacketSent(s, t); };
    NMSMTP1.OnSuccess = [this] { NMSMTP1Success(); };
    NMSMTP1.OnFailure = [this] { NMSMTP1Failure(); };
    NMSMTP1.OnEncodeStart = [this](const QString& f) { NMSMTP1EncodeStart(f); };
    NMSMTP1.OnEncodeEnd = [this](const QString& f) { NMSMTP1EncodeEnd(f); };
    NMSMTP1.OnHeaderIncomplete = [this](bool& h) { NMSMTP1HeaderIncomplete(h); };
    NMSMTP1.OnRecipientNotFound = [this](const QString& a) { NMSMTP1RecipientNotFound(a); };
    NMSMTP1.OnMailListReturn = [this](const QString& a) { NMSMTP1MailListReturn(a); };
    // The buttons are never reached by a user (the pages are hidden); they stay
    // wired so that the form works as a plain mail window too.
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Qt does not support exceptions leaving a slot, so a mail error stops here and at the
        // other buttons that talk to the server. Code that calls Button1Click directly still gets
        // the exception and must handle it.
        try {
            Button1Click();
        } catch (const smtp::ESmtpError&) {}
    });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] {
        try {
            Button6Click();
        } catch (const smtp::ESmtpError&) {}
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        try {
            Button3Click();
        } catch (const smtp::ESmtpError&) {}
    });
    connect(Button7, &QPushButton::clicked, this, [this] {
        try {
            Button7Click();
        } catch (const smtp::ESmtpError&) {}
    });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
}

// Reads back the text last given to SetStatus, as long as the status bar still shows it.
QString Tsendmail_frm::StatusText() const { return StatusBar1->currentMessage(); }

void Tsendmail_frm::SetStatus(const QString& text) {
    if (!destroying_) StatusBar1->showMessage(text);
}

// Takes the host, port and user from the edit boxes and connects. Throws ESmtpError on a bad port
// before any connection is tried; by then the host has already been replaced, while the old port
// and user remain.
void Tsendmail_frm::Button1Click() {
    NMSMTP1.Host = Edit1->text().trimmed();
    bool ok = false;
    const int port = Edit2->text().trimmed().toInt(&ok);
    // Text that is not a number, an empty box, 0 and 65536 are all refused; 1 to 65535 is the
    // range of TCP ports.
    if (!ok || port <= 0 || port > 65535) {
        throw smtp::ESmtpError(QStringLiteral("Invalid mail server port: ") + Edit2->text());
    }
    NMSMTP1.Port = port;
    NMSMTP1.UserID = Edit4->text();
    NMSMTP1.Connect();
}

void Tsendmail_frm::Button2Click() { NMSMTP1.Disconnect(); }

// Rebuilds the whole message from the controls and sends it. Sender, subject, recipients,
// attachments and body all come from the boxes as they stand now, so they must be filled before
// the call. Errors from SendMail pass to the caller.
void Tsendmail_frm::Button6Click() {
    smtp::TPostMessage& m = NMSMTP1.PostMessage;
    // PostMessage lives as long as the client, and the lists below are appended to. Without
    // clearing, a mail could also go to the recipients of the one before, with its attachments.
    m.ToAddress.clear();
    m.ToCarbonCopy.clear();
    m.ToBlindCarbonCopy.clear();
    m.Attachments.clear();
    m.FromAddress = Edit6->text();
    m.FromName = Edit5->text();
    m.Subject = Edit10->text();
    // A box with only blanks adds no recipient. Otherwise its whole text becomes one entry, with
    // no splitting at commas or semicolons.
    if (!Edit7->text().trimmed().isEmpty()) m.ToAddress << Edit7->text();
    if (!Edit9->text().trimmed().isEmpty()) m.ToBlindCarbonCopy << Edit9->text();
    if (!Edit8->text().trimmed().isEmpty()) m.ToCarbonCopy << Edit8->text();
    for (int i = 0; i < ListBox1->count(); ++i) m.Attachments << ListBox1->item(i)->text();
    const QString body = Memo1->toPlainText();
    // Splitting an empty string would give one empty line, so an empty text is turned into an
    // empty list instead. "a", a line break and "b" give two lines.
    m.Body = body.isEmpty() ? QStringList{} : body.split('\n');
    NMSMTP1.SendMail();
}

// Unlike most results in this form, this one is shown in a message box even when Quiet is set.
void Tsendmail_frm::Button3Click() {
    const QString name = Edit3->text();
    const bool known = NMSMTP1.Verify(name);
    ui::MessageBox(this, name + (known ? " verified" : " not verified"), windowTitle());
}

// The members do not come back as a result; each arrives through OnMailListReturn and is added to
// Memo2.
void Tsendmail_frm::Button7Click() { NMSMTP1.ExpandList(Edit11->text()); }

void Tsendmail_frm::Button4Click() {
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName("OpenDialog1");
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    // Both tests are needed before first(), which must not be called on an empty list. A cancelled
    // dialog leaves the attachments as they were.
    if (ui::ExecModal(OpenDialog1) == QDialog::Accepted && !OpenDialog1.selectedFiles().isEmpty()) {
        ListBox1->addItem(OpenDialog1.selectedFiles().first());
    }
}

void Tsendmail_frm::Button5Click() {
    const int row = ListBox1->currentRow();
    // takeItem removes the entry and hands over its ownership, so it has to be deleted here. The
    // current row is -1 when nothing is selected.
    if (row >= 0) delete ListBox1->takeItem(row);
}

// Closing on activation keeps the window from staying open in front of a user. The close goes
// through closeEvent and FormCloseQuery, so it also aborts what the client is doing.
void Tsendmail_frm::FormActivate() { close(); }

// Stops the client first, then allows the close without asking.
bool Tsendmail_frm::FormCloseQuery() {
    NMSMTP1.Abort();
    return true;
}

bool Tsendmail_frm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    // The base class still gets the event after the close, so normal activation handling is not
    // lost.
    return QDialog::event(e);
}

void Tsendmail_frm::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery()) {
        e->accept();
    } else {
        e->ignore();
    }
}

void Tsendmail_frm::NMSMTP1Connect() { SetStatus("Connected"); }
void Tsendmail_frm::NMSMTP1Disconnect() { SetStatus("Disconnected"); }
void Tsendmail_frm::NMSMTP1Status(const QString& text) { SetStatus(text); }
void Tsendmail_frm::NMSMTP1HostResolved() { SetStatus("Host Resolved"); }

// Offers a box with the current host for correction. handled becomes true only once a new host is
// stored; when Quiet is set or the box is cancelled it keeps the value the client passed in.
void Tsendmail_frm::NMSMTP1InvalidHost(bool& handled) {
    if (Quiet) return;
    QInputDialog box(this);
    box.setObjectName("InvalidHostBox");
    box.setWindowTitle("Invalid Host!");
    box.setLabelText("Specify a new host:");
    box.setTextValue(NMSMTP1.Host);
    if (ui::ExecModal(box) == QDialog::Accepted) {
        NMSMTP1.Host = box.textValue().trimmed();
        handled = true;
    }
}

void Tsendmail_frm::NMSMTP1ConnectionFailed() {
    if (!Quiet) ui::MessageBox(this, QStringLiteral("Connection Failed"), windowTitle(), ui::Icon::Error);
}

// OK marks the event as handled; Cancel and Quiet both leave the flag alone, so an unattended run
// is never stopped by the question.
void Tsendmail_frm::NMSMTP1ConnectionRequired(bool& handled) {
    if (Quiet) return;
    if (ui::MessageBox(this, QStringLiteral("Connection Required. Connect?"), windowTitle(), ui::Icon::Question,
                       ui::Ok | ui::Cancel) == ui::Ok) {
        handled = true;
    }
}

void Tsendmail_frm::NMSMTP1SendStart() { SetStatus("Sending message"); }

void Tsendmail_frm::NMSMTP1PacketSent(qint64 sent, qint64 total) {
    // The first arg fills %1 and the second %2, giving for example "512 bytes of 2048 sent".
    SetStatus(QStringLiteral("%1 bytes of %2 sent").arg(sent).arg(total));
}

void Tsendmail_frm::NMSMTP1Success() { SetStatus("Success"); }
void Tsendmail_frm::NMSMTP1Failure() { SetStatus("Failure"); }
void Tsendmail_frm::NMSMTP1EncodeStart(const QString& file) { SetStatus("Encoding " + file); }
void Tsendmail_frm::NMSMTP1EncodeEnd(const QString& file) { SetStatus("Finished encoding " + file); }

// The flag is left unnamed because this handler only informs and never reports the problem as
// handled.
void Tsendmail_frm::NMSMTP1HeaderIncomplete(bool&) {
    if (!Quiet) ui::MessageBox(this, QStringLiteral("Header Incomplete."), windowTitle(), ui::Icon::Warning);
}

void Tsendmail_frm::NMSMTP1RecipientNotFound(const QString&) {}

// Adds one line for each address, after whatever Memo2 already holds.
void Tsendmail_frm::NMSMTP1MailListReturn(const QString& address) { Memo2->appendPlainText(address); }

}  // namespace norvane::sttm
