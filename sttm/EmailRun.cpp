/*
 * Mails account statements to a company's clients and can print them for those who take no e-mail.
 * Execute checks the setup, connects, then walks the client table; for a client that Selected lets
 * through it exports or prints the statement, logs one entry and adds it to the result. SendMail
 * fills the boxes of the mail form and triggers its send button, after EnsureConnected has
 * restored a dropped connection. The sender settings and the lost-connection state are members
 * shared by these methods, so Execute sets them before it connects. A refused mail costs one
 * client, while a failed export ends the run.
 */
#include "EmailRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>

#include <charconv>
#include <cstdio>

#include "SendMailDlg_u.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"
#include "norvane/smtp/mail_address.h"
#include "sendmail_u.h"
#include "sttm/document_names.h"

namespace norvane::sttm {

namespace {

// For " a b " the first and last non-blank positions are 1 and 3, so three characters are kept; a
// text of blanks gives an empty string instead of a substr at npos.
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* OutcomeWord(EmailOutcome o) {
    switch (o) {
    case EmailOutcome::Sent: return "sent";
    case EmailOutcome::Failed: return "failed";
    case EmailOutcome::NoAddress: return "no address";
    case EmailOutcome::Printed: return "printed";
    case EmailOutcome::Skipped: return "skipped";
    }
    return "";
}

// from_chars stops at the first character it cannot use, so comparing end with the end of the text
// refuses "12x", where 12 alone would pass. It takes no plus sign either: "+5" throws, and so do a
// blank text and a number beyond the range of int.
int StrToInt(const std::string& text) {
    const std::string t = Trim(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

// The run log: one line per selected client, written as the run goes so that
// it survives a run that stops half-way. Tab-separated: code, outcome, detail.
class RunLog {
public:
    explicit RunLog(QString path) : file_(std::move(path)) {}
    void Write(const EmailRunEntry& e) {
        if (!file_.isOpen()) {
            // Opened with the first entry, so a run without entries creates no file. Appending
            // keeps the entries of earlier runs, with a new heading line for this one. If the open
            // fails the entry is dropped without an error, and the next Write tries again.
            if (!file_.open(QIODevice::Append | QIODevice::Text)) return;
            file_.write("# E-mail run " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n");
        }
        // A tab inside a value would shift the columns, so it becomes a blank.
        auto clean = [](const std::string& s) { return smtp::SingleLine(Q(s)).replace('\t', ' ').toUtf8(); };
        file_.write(clean(e.code) + '\t' + OutcomeWord(e.outcome) + '\t' + clean(e.detail) + '\n');
        file_.flush();
    }
    bool Written() const { return file_.isOpen(); }
    QString Path() const { return file_.fileName(); }

private:
    QFile file_;
};

}  // namespace

// Both are needed: an address of blanks counts as none, and an address without the statement flag
// is not used either.
bool EmailClient::TakesEmail() const { return !Trim(Cli_email).empty() && Cli_email_statement; }

EmailSenderSettings ReadEmailSenderSettings(const SettingsStore& store) {
    EmailSenderSettings s;
    s.user = store.ReadString("Email User", "");
    s.host = store.ReadString("Email Host", "");
    s.returnAddress = store.ReadString("Email Return", "");
    s.subject = store.ReadString("Email Stmt Subject", "");
    // A settings value holds one line; the message's line breaks are written "\n".
    std::string message = store.ReadString("Email Stmt Message", "");
    // Each pass turns two characters, a backslash and an n, into one line break, so the loop ends
    // when no pair is left.
    for (std::size_t p; (p = message.find("\\n")) != std::string::npos;) message.replace(p, 2, "\n");
    s.message = message;
    return s;
}

std::string StatementDocumentBase(const std::string& companyFolder, const std::string& clientCode) {
    const std::string name = StatementDocumentName(clientCode);
    std::string folder = companyFolder;
    // The folder "/data/c1" gets its slash and one ending in a slash gets none; an empty folder
    // stays empty, leaving a bare file name. Execute adds the extension.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

// The body opens with name, contact and a line holding one blank. Message "x\r\ny\n" then adds
// just x and y: line ends are first brought to one form, and a single final break is dropped,
// since split would make an empty last line of it.
QStringList EmailBodyLines(const EmailClient& client, const std::string& message) {
    QStringList lines{Q(client.Cli_name), Q(client.Cli_contact), QStringLiteral(" ")};
    QString text = Q(message);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
    if (text.endsWith('\n')) text.chop(1);
    if (!text.isEmpty()) lines << text.split('\n');
    return lines;
}

EmailRun::EmailRun(EmailRunScreen& screen, StatementDocuments& documents, Tsendmail_frm* mail, TSendMailDlg* box)
    : screen_(screen), documents_(documents), mail_(mail), box_(box) {}

// An empty limit, an empty territory or a minimum of zero or less does not restrict. Codes compare
// as text, so "10" comes before "9". A minimum that is not an amount throws, and in Execute that
// ends the run.
bool EmailRun::Selected(const EmailClient& c, const std::string& low, const std::string& high) const {
    if (!low.empty() && c.Cli_code < low) return false;
    if (!high.empty() && c.Cli_code > high) return false;
    const std::string territory = screen_.Territory();
    if (!territory.empty() && c.Cli_terr != territory) return false;
    const std::string minText = Trim(screen_.Min_bal());
    if (!minText.empty()) {
        const std::optional<Currency> minimum = screen_.ParseMoney(minText);
        if (!minimum) throw EConvertError("'" + minText + "' is not a valid currency value");
        if (*minimum > Currency() && c.Cli_current_bal < *minimum) return false;
    }
    // Entry 0 or no choice takes every currency; entry 1 means Cli_currency 0, entry 2 means 1.
    const int which = screen_.ComboBox2();
    return which <= 0 || c.Cli_currency == which - 1;
}

void EmailRun::FillSender() {
    mail_->Edit4->setText(Q(sender_.user));
    mail_->Edit5->setText(Q(sender_.user));
    mail_->Edit1->setText(Q(Trim(sender_.host)));
    mail_->Edit6->setText(Q(Trim(sender_.returnAddress)));
}

bool EmailRun::EnsureConnected(std::string& why) {
    if (mail_->NMSMTP1.Connected()) return true;
    if (connectionLost_) {
        why = lostReason_;
        return false;
    }
    // The server dropped us (a failed message may do that): one quiet attempt
    // to come back; if that fails too, every later client fails at once
    // instead of waiting on a dead server one by one.
    const bool quiet = mail_->Quiet;
    mail_->Quiet = true;
    try {
        mail_->Button1Click();
        mail_->Quiet = quiet;
        return true;
    } catch (const std::exception& e) {
        mail_->Quiet = quiet;
        connectionLost_ = true;
        lostReason_ = std::string("connection to the mail server lost: ") + e.what();
        why = lostReason_;
        return false;
    }
}

EmailRunEntry EmailRun::SendMail(const EmailClient& client, const std::string& documentFile) {
    // Starts as Failed, so that each early return reports a failure with its detail; only a
    // Button6Click that returns normally makes it Sent.
    EmailRunEntry entry{client.Cli_code, EmailOutcome::Failed, {}};
    const std::string address = Trim(client.Cli_email);
    if (!smtp::IsValidAddress(Q(address))) {
        entry.detail = "not a valid e-mail address: " + smtp::SingleLine(Q(client.Cli_email)).toStdString();
        return entry;
    }
    if (box_) box_->show();
    // Its destructor hides the box on each way out, exceptions included.
    struct HideBox {
        TSendMailDlg* box;
        ~HideBox() { if (box) box->hide(); }
    } hide{box_};
    std::string why;
    if (!EnsureConnected(why)) {
        entry.detail = why;
        return entry;
    }
    FillSender();
    mail_->Edit7->setText(Q(address));
    mail_->Edit8->clear();
    mail_->Edit9->clear();
    mail_->Edit10->setText(Q(sender_.subject));
    mail_->Memo1->setPlainText(EmailBodyLines(client, sender_.message).join('\n'));
    mail_->ListBox1->clear();
    mail_->ListBox1->addItem(Q(documentFile));
    // An SMTP error is this client's failure and the run goes on; other exceptions pass through to
    // Execute and end it.
    try {
        mail_->Button6Click();
        entry.outcome = EmailOutcome::Sent;
        entry.detail = address;
    } catch (const smtp::ESmtpError& e) {
        entry.detail = address + ": " + e.Text().toStdString();
    }
    return entry;
}

// NoAddress and Skipped raise no counter but still get their entry.
void EmailRun::Account(EmailRunResult& r, EmailRunEntry entry) {
    switch (entry.outcome) {
    case EmailOutcome::Sent: ++r.sent; break;
    case EmailOutcome::Printed: ++r.printed; break;
    case EmailOutcome::Failed: ++r.failed; break;
    default: break;
    }
    r.entries.push_back(std::move(entry));
}

void EmailRun::ShowEndMessage(const EmailRunResult& r) {
    const bool english = screen_.Language() == 1;
    QString text = Q(screen_.Message(1));
    text += QStringLiteral("\n\n");
    text += (english ? QStringLiteral("Statements sent: %1, printed: %2, failed: %3.")
                     : QStringLiteral("Relevés envoyés : %1, imprimés : %2, en échec : %3."))
                .arg(r.sent)
                .arg(r.printed)
                .arg(r.failed);
    if (r.failed > 0) {
        text += '\n';
        text += (english ? QStringLiteral("The failures are listed in %1.")
                         : QStringLiteral("Les échecs sont listés dans %1."))
                    .arg(Q(r.logFile));
    }
    QWidget* w = screen_.Widget();
    ui::MessageBox(w, text, w ? w->windowTitle() : QString(),
                   r.failed > 0 ? ui::Icon::Warning : ui::Icon::Information);
}

std::optional<EmailRunResult> EmailRun::Execute() {
    QWidget* w = screen_.Widget();
    const QString caption = w ? w->windowTitle() : QString();
    // The checks come before the client table is opened and the connection made, so a return here
    // leaves neither to be closed.
    for (const char* table : {"Earecfrm.db", "Earecfrm1.db", "Earecfrm2.db"}) {
        if (!screen_.CompanyTableExists(table)) {
            ui::MessageBox(w, Q(screen_.Message(3)) + ' ' + Q(screen_.Message(4)), caption, ui::Icon::Information,
                           ui::Ok);
            return std::nullopt;
        }
    }
    sender_ = screen_.SenderFields();
    if (Trim(sender_.user).empty() || Trim(sender_.host).empty() || Trim(sender_.returnAddress).empty()) {
        ui::MessageBox(w, Q(screen_.Message(2)), caption, ui::Icon::Information, ui::Ok);
        return std::nullopt;
    }
    const bool printOthers =
        ui::MessageBox(w, Q(screen_.Message(0)), caption, ui::Icon::Question, ui::Yes | ui::No) == ui::Yes;
    if (!screen_.CheckParameters()) return std::nullopt;
    if (!mail_) {
        ui::MessageBox(w,
                       screen_.Language() == 1 ? QStringLiteral("The mail connection could not be created.")
                                               : QStringLiteral("La connexion de messagerie n'a pu être créée."),
                       caption, ui::Icon::Error, ui::Ok);
        throw EAbort();
    }

    EmailClientTable& table = screen_.Clients();
    table.Open();
    table.First();
    const std::string low = screen_.From_client();
    const std::string high = screen_.To_Client();
    const std::string folder = screen_.CompanyFolder();

    // Whatever stops the run half-way, the connection is closed, the table too,
    // and the buttons come back.
    bool buttonsOff = false;
    bool finished = false;
    // Holds references, so it sees the flags as they stand when Execute is left. Exceptions are
    // swallowed here because one leaving a destructor ends the program.
    struct Cleanup {
        EmailRun& run;
        EmailClientTable& table;
        bool& buttonsOff;
        bool& finished;
        ~Cleanup() {
            if (finished) return;
            try {
                run.mail_->Button2Click();
                table.Close();
            } catch (...) {
            }
            if (buttonsOff) run.screen_.SetButtonsEnabled(true);
        }
    } cleanup{*this, table, buttonsOff, finished};

    connectionLost_ = false;
    FillSender();
    mail_->Button1Click();

    EmailRunResult result;
    RunLog log(QDir(Q(folder)).filePath(kEmailRunLogName));
    auto account = [&](EmailRunEntry e) {
        log.Write(e);
        Account(result, std::move(e));
    };
    for (; !table.Eof(); table.Next()) {
        screen_.ClearPrintDialog();
        const EmailClient c = table.Current();
        if (!Selected(c, low, high)) continue;
        screen_.SetClientRange(c.Cli_code);
        documents_.PrepareReport();
        if (c.TakesEmail()) {
            if (!buttonsOff) {
                screen_.SetButtonsEnabled(false);
                buttonsOff = true;
            }
            const std::string base = StatementDocumentBase(folder, c.Cli_code);
            const QString document = Q(base + ".doc");
            // A document left by an earlier run that stopped must never go out
            // in place of this one.
            QFile::remove(document);
            try {
                documents_.ExportEmailStatement(base);
            } catch (const std::exception& e) {
                // The failure is logged first, then thrown on: a statement that cannot be written
                // stops the whole run.
                QFile::remove(document);
                account({c.Cli_code, EmailOutcome::Failed, std::string("the statement could not be written: ") + e.what()});
                throw;
            }
            if (w) w->repaint();
            EmailRunEntry entry = QFileInfo::exists(document)
                                      ? SendMail(c, base + ".doc")
                                      : EmailRunEntry{c.Cli_code, EmailOutcome::Failed, "no statement document was written"};
            // The mail's outcome stands even if the file stays; only the detail tells of it.
            if (QFileInfo::exists(document) && !QFile::remove(document)) {
                entry.detail += " (the document " + base + ".doc could not be deleted)";
            }
            account(std::move(entry));
            if (w) w->repaint();
        } else if (printOthers) {
            documents_.PrintPaperStatement(StrToInt(screen_.PrinterIndex()));
            // TakesEmail was false here, so a client with the statement flag set can only lack an
            // address.
            account({c.Cli_code, EmailOutcome::Printed, c.Cli_email_statement ? "no address" : ""});
        } else {
            // Nothing is exported or printed on this branch, so the report just prepared is
            // released here.
            documents_.FreeReport();
            account({c.Cli_code, c.Cli_email_statement ? EmailOutcome::NoAddress : EmailOutcome::Skipped,
                     c.Cli_email_statement ? "" : "no e-mail"});
        }
    }
    // Set before the closing steps so that cleanup does not carry them out a second time.
    finished = true;
    mail_->Button2Click();
    table.Close();
    if (log.Written()) result.logFile = log.Path().toStdString();
    ShowEndMessage(result);
    screen_.CloseScreen();
    screen_.SetButtonsEnabled(true);
    return result;
}

}  // namespace norvane::sttm
