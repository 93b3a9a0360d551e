/*
 * Runs the mailing of statements to a company's clients, with printing for others and an account
 * of how each selected client fared. Execute checks the settings, opens the run log and connects,
 * then takes the table row by row: Refusal decides who belongs to the run, PlanDelivery how, and
 * EmailTurn or PaperTurn returns the entry to log and count. An ordinary error in one client's
 * statement becomes an entry, whereas ERunWideFault and EAbort set a stop reason, after which the
 * loop only accounts for the remaining clients. The sender, the timings and the lost-connection
 * state are members that last for a run.
 */
#include "email_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSslCertificate>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <time.h>
#include <cstdio>

#include "email_run_log.h"
#include "norvane/db/session.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"
#include "norvane/smtp/mail_address.h"
#include "sendmail_u.h"
#include "sendmaildlg_u.h"
#include "sttm/document_names.h"
#include "sttm/minimum_balance.h"
#include "sttm/run_options.h"

namespace norvane::sttm {

namespace {

std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

int StrToInt(const std::string& text) {
    const std::string t = Trim(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
        throw EConvertError("'" + text + "' is not a valid integer value");
    }
    return value;
}

// Client codes for the end message: the first few, then how many more.
QString CodeList(const std::vector<std::string>& codes, std::size_t total) {
    QStringList shown;
    for (std::size_t i = 0; i < codes.size() && i < kEndMessageCodes; ++i) shown << Q(codes[i]);
    QString text = shown.join(QStringLiteral(", "));
    // Callers may pass fewer codes than total: with 12 clients and 5 codes shown, the text ends in
    // "(+7)".
    if (total > static_cast<std::size_t>(shown.size()))
        text += QStringLiteral(", … (+%1)").arg(total - static_cast<std::size_t>(shown.size()));
    return text;
}

// A client code as a message shows it: quoted, with its line breaks and tabs
// written out, when blanks around it or characters inside would not show.
QString ShownCode(const std::string& code) {
    const QString text = Q(code);
    // The empty test comes first because front and back may not be called on an empty string; an
    // empty code is shown as a pair of quotes.
    bool plain = !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
    for (QChar c : text) plain = plain && c.unicode() >= 0x20 && c.unicode() != 0x7F;
    // A backslash or quote alone does not call for quoting, so A\1 comes back unchanged. The
    // escapes below apply only inside quotes: A, tab, 1 is shown as "A\t1", and control character
    // 1 as \x01.
    if (plain) return text;
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c == '"' || c == '\\')
            out += QStringLiteral("\\") + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar('0'));
        else
            out += c;
    }
    return out + '"';
}

// Adds the time from its making to its end to a wall-clock and a processor
// total.
class Stopwatch {
public:
    // Keeps references, so the totals must outlive it. The second clock counts only the calling
    // thread's processor time: waiting for a server adds to the wall total and hardly to the
    // other, and the object must end on the thread that made it.
    Stopwatch(double& wall, double& cpu)
        : wall_(wall), cpu_(cpu), w0_(Now(CLOCK_MONOTONIC)), c0_(Now(CLOCK_THREAD_CPUTIME_ID)) {}
    // Runs as well when an exception leaves the block, so failed attempts count too.
    ~Stopwatch() {
        wall_ += Now(CLOCK_MONOTONIC) - w0_;
        cpu_ += Now(CLOCK_THREAD_CPUTIME_ID) - c0_;
    }
    Stopwatch(const Stopwatch&) = delete;
    Stopwatch& operator=(const Stopwatch&) = delete;

private:
    static double Now(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double &wall_, &cpu_;
    double w0_, c0_;
};

// Too little room left where the documents are written: every later document
// would fail the same way.
bool DiskFull(const std::string& folder) {
    QStorageInfo disk(Q(folder));
    disk.refresh();
    // Under 1,048,576 free bytes counts as full. When the volume is unknown or gives no figure the
    // answer is false, and the error stays with the one client.
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 1024 * 1024;
}

// Sets a box of the mail form only when its text changes: most of them hold the
// same text for every client of a run, and each setting lays the text out again.
void Put(QLineEdit* box, const QString& text) {
    if (box->text() != text) box->setText(text);
}
void Put(QPlainTextEdit* box, const QString& text) {
    if (box->toPlainText() != text) box->setPlainText(text);
}
// A list of one line.
void Put(QListWidget* list, const QString& line) {
    // Two or more lines, or another text, lead to a rebuilt list, so no earlier client's document
    // stays listed for the next mail.
    if (list->count() == 1 && list->item(0)->text() == line) return;
    list->clear();
    list->addItem(line);
}

}  // namespace

RunDocumentFolder::RunDocumentFolder() = default;
RunDocumentFolder::~RunDocumentFolder() = default;

std::string RunDocumentFolder::Path() {
    // Made on first use, then the same folder for each call. QTemporaryDir deletes the folder with
    // its contents when destroyed, so the path is good only while this object lives. A failed
    // creation is kept, and later calls throw again.
    if (!dir_) dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid())
        throw ERunWideFault("no folder for the statement documents: " + dir_->errorString().toStdString());
    return dir_->path().toStdString();
}

ui::Button EmailRunScreen::Say(const QString& text, ui::Icon icon, ui::Buttons buttons) {
    QWidget* w = Widget();
    return ui::MessageBox(w, text, w ? w->windowTitle() : QString(), icon, buttons);
}

// Pairs in a vector keep this order for the log heading; Execute adds the answer about paper at
// the end.
std::vector<std::pair<std::string, std::string>> EmailRunScreen::LoggedOptions() const {
    return {{"from", From_client()},
            {"to", To_Client()},
            {"territory", Territory()},
            {"min balance", Min_bal()},
            {"print currency", std::to_string(printCurrency())}};
}

std::string ShownClientCode(const std::string& code) { return ShownCode(code).toStdString(); }

std::string CompanyLocationText(const std::string& companyDirectory) {
    if (const std::optional<db::ServerPlace> place = db::DescribeServerLocation(companyDirectory)) {
        // With host db1 and port 5432 the text ends in "on db1:5432"; an empty host reads "the
        // default server" and an empty port is left out.
        std::string server = place->host.empty() ? std::string("the default server") : place->host;
        if (!place->port.empty()) server += ":" + place->port;
        return "database " + place->database + ", schema " + place->schema + " on " + server;
    }
    std::error_code ec;
    // Resolves links and dots and accepts a path whose last parts do not exist; on an error the
    // directory is given as it came.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(companyDirectory, ec);
    return ec ? companyDirectory : canonical.string();
}

std::vector<std::pair<std::string, std::string>> LoggedRunOptions(const RunOptions& o) {
    return {{"from", o.From_client()},
            {"to", o.To_Client()},
            {"territory", o.Territory()},
            {"min balance", o.Min_bal()},
            {"print currency", std::to_string(o.printCurrency())},
            {"print date", o.Print_date()},
            {"interest rate", o.InterestRate()},
            {"include subsequent", o.includeLater() ? "yes" : "no"},
            {"convert to", std::to_string(o.convertTo())},
            {"order", o.sortOrder() == 1 ? "date" : "number"}};
}

EmailSenderSettings ReadEmailSenderSettings(const SettingsStore& store) {
    EmailSenderSettings s;
    s.user = store.ReadString("Email User", "");
    s.host = store.ReadString("Email Host", "");
    s.returnAddress = store.ReadString("Email Return", "");
    s.subject = store.ReadString("Email Stmt Subject", "");
    // A settings value holds one line; the message's line breaks are written "\n".
    std::string message = store.ReadString("Email Stmt Message", "");
    // Each pass puts one character in place of two, so the message shrinks until no backslash-n
    // pair is left and the loop ends.
    for (std::size_t p; (p = message.find("\\n")) != std::string::npos;) message.replace(p, 2, "\n");
    s.message = message;
    s.port = store.ReadString("Email Port", "");
    s.security = store.ReadString("Email Security", "");
    s.login = store.ReadString("Email Login", "");
    s.passwordFile = store.ReadString("Email Password File", "");
    s.caFile = store.ReadString("Email CA File", "");
    return s;
}

namespace {

// The password: the first line of the file the settings name, which only its
// owner may read; otherwise the environment's.
std::optional<std::string> ReadPassword(const EmailSenderSettings& s, QString& password) {
    const std::string path = Trim(s.passwordFile);
    if (path.empty()) {
        const char* env = std::getenv(kSmtpPasswordEnv);
        // A variable that is set but empty counts as not given.
        if (!env || !*env) {
            return "\"Email Login\" is set but no password is given: set \"Email Password File\" or " +
                   std::string(kSmtpPasswordEnv) + ".";
        }
        password = QString::fromUtf8(env);
        return std::nullopt;
    }
    struct stat st {};
    // stat follows links, so a link to a regular file passes and a directory does not.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "The password file " + path + " does not exist or is not a file.";
    }
    // Only the group and other bits are looked at: mode 0640 leaves 0040 and is refused, 0600
    // leaves 0.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        return "The password file " + path +
               " may be read by others than its owner; make it readable by its "
               "owner only (chmod 600) before it is used.";
    }
    QFile f(Q(path));
    if (!f.open(QIODevice::ReadOnly)) return "The password file " + path + " cannot be read.";
    // At most 4096 bytes of the first line are taken. Its line end is cut off, LF or CRLF, but
    // blanks stay, since they may belong to the password.
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) return "The password file " + path + " is empty.";
    password = QString::fromUtf8(line);
    return std::nullopt;
}

}  // namespace

// Returns nullopt when all settings hold, otherwise the message to show, in which case c may be
// half filled.
std::optional<std::string> ReadConnectionSettings(const EmailSenderSettings& s, SmtpConnectionSettings& c) {
    c.host = Q(Trim(s.host));
    c.userId = Q(s.user);
    const std::string port = Trim(s.port);
    // A blank port leaves c.port at the value it came with; 0, 65536 and "abc" are refused.
    if (!port.empty()) {
        bool ok = false;
        const int n = Q(port).toInt(&ok);
        if (!ok || n <= 0 || n > 65535) return "\"Email Port\" is not a port number: \"" + port + "\".";
        c.port = n;
    }
    const std::optional<smtp::TlsPolicy> tls = smtp::TlsPolicyFromName(Q(s.security));
    if (!tls) {
        return "\"Email Security\" must be starttls-if-offered, starttls, tls or none, not \"" + Trim(s.security) +
               "\".";
    }
    c.tls = *tls;
    c.caCertificates.clear();
    const std::string ca = Trim(s.caFile);
    if (!ca.empty()) {
        // fromPath gives an empty list for an unreadable file as well as for one without a PEM
        // certificate, so one message covers both.
        c.caCertificates = QSslCertificate::fromPath(Q(ca), QSsl::Pem);
        if (c.caCertificates.isEmpty()) return "\"Email CA File\" " + ca + " holds no certificate that can be read.";
    }
    c.login = Q(Trim(s.login));
    c.password.clear();
    // The password is looked for only with a login, so a setup without one needs neither password
    // file nor variable.
    if (!c.login.isEmpty()) {
        QString password;
        if (auto problem = ReadPassword(s, password)) return problem;
        c.password = password;
    }
    return std::nullopt;
}

std::optional<std::string> ApplyConnectionSettings(const EmailSenderSettings& s, Tsendmail_frm& mail) {
    // Filled apart from the mail client, so a problem leaves the form as it was.
    SmtpConnectionSettings settings;
    if (auto problem = ReadConnectionSettings(s, settings)) return problem;
    smtp::SmtpClient& c = mail.NMSMTP1;
    if (!Trim(s.port).empty()) mail.Edit2->setText(QString::number(settings.port));
    c.Tls = settings.tls;
    c.CaCertificates = settings.caCertificates;
    c.Login = settings.login;
    c.Password = settings.password;
    return std::nullopt;
}

std::string StatementDocumentBase(const std::string& companyFolder, const std::string& clientCode) {
    const std::string name = StatementDocumentName(clientCode);
    std::string folder = companyFolder;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + name;
}

EmailRun::EmailRun(EmailRunScreen& screen, StatementDocuments& documents, Tsendmail_frm* mail, TSendMailDlg* box)
    : screen_(screen), documents_(documents), mail_(mail), box_(box) {}

void EmailRun::RestrictTo(std::vector<std::string> codes) {
    // Refusal and Execute search only_ by halving, which needs it sorted, and Execute keeps one
    // slot per code, which needs it free of duplicates: B, A, B becomes A, B. An empty list
    // restricts nothing.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    only_ = std::move(codes);
}

QString EmailRun::Text(const char* english, const char* french) const {
    return QString::fromUtf8(screen_.Language() == 1 ? english : french);
}

// nullopt means the client belongs to the run; otherwise the text says why not. The re-send list
// is asked first, so a client outside it gets that reason whatever the other limits say.
std::optional<std::string> EmailRun::Refusal(const EmailClient& c, const std::string& low,
                                             const std::string& high) const {
    if (!only_.empty() && !std::binary_search(only_.begin(), only_.end(), c.Cli_code)) return "not to send again";
    ClientSelection selection;
    selection.fromClient = low;
    selection.toClient = high;
    selection.territory = screen_.Territory();
    selection.minimumBalance =
        MinimumBalance(screen_.Min_bal(), [this](std::string_view t) { return screen_.ParseMoney(t); });
    selection.printCurrency = screen_.printCurrency();
    return SelectionRefusal(c, selection);
}

bool EmailRun::Selected(const EmailClient& c, const std::string& low, const std::string& high) const {
    return !Refusal(c, low, high);
}

void EmailRun::FillSender() {
    Put(mail_->Edit4, Q(sender_.user));
    Put(mail_->Edit5, Q(sender_.user));
    Put(mail_->Edit1, Q(Trim(sender_.host)));
    Put(mail_->Edit6, Q(Trim(sender_.returnAddress)));
}

bool EmailRun::EnsureConnected(std::string& why) {
    if (mail_->NMSMTP1.Connected()) return true;
    // A lost connection stays lost until Execute clears the flag; SendMail turns the false into a
    // fault that stops the run.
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

EmailRunEntry EmailRun::SendMail(const EmailClient& client, const std::string& address,
                                 const std::string& documentFile) {
    // Begins as Failed with the address noted; Sent is set only after Button6Click has returned
    // without an error.
    EmailRunEntry entry{client.Cli_code, EmailOutcome::Failed, {}, address, {}, 0};
    // Measured now because EmailTurn deletes the document after the sending.
    entry.documentBytes = QFileInfo(Q(documentFile)).size();
    if (box_) box_->show();
    struct HideBox {
        TSendMailDlg* box;
        ~HideBox() {
            if (box) box->hide();
        }
    } hide{box_};
    Stopwatch sending(times_.sending, times_.sendingCpu);
    std::string why;
    // With no connection no other client can be mailed either, hence a fault for the run and not
    // an entry.
    if (!EnsureConnected(why)) throw ERunWideFault(why);
    FillSender();
    Put(mail_->Edit7, Q(entry.address));
    Put(mail_->Edit8, QString());
    Put(mail_->Edit9, QString());
    Put(mail_->Edit10, Q(sender_.subject));
    Put(mail_->Memo1, EmailBodyLines(client, sender_.message).join('\n'));
    Put(mail_->ListBox1, Q(documentFile));
    // An SMTP error here is taken as this mail's alone: its text goes to reply and the run goes
    // on. Other exceptions are left to Execute.
    try {
        mail_->Button6Click();
        entry.outcome = EmailOutcome::Sent;
        entry.reply = mail_->NMSMTP1.LastReply().Text().toStdString();
    } catch (const smtp::ESmtpError& e) {
        entry.reply = e.Text().toStdString();
        entry.detail = "the mail was not accepted";
    }
    return entry;
}

EmailRunEntry EmailRun::EmailTurn(const EmailClient& c, const DeliveryPlan& plan, const std::string& folder) {
    const std::string base = StatementDocumentBase(folder, c.Cli_code);
    const QString document = Q(base + ".doc");
    // A document left by an earlier run that stopped must never go out in
    // place of this one; and none is left behind, whatever happens below.
    QFile::remove(document);
    // Works on each return and exception below. It refers to document, which therefore has to be
    // declared before it.
    struct Remove {
        const QString& file;
        ~Remove() { QFile::remove(file); }
    } remove{document};
    int pages = 0;
    // ERunWideFault and EAbort concern the whole run and go on to Execute; the last handler makes
    // other errors this client's failure, unless the disk is full.
    try {
        Stopwatch making(times_.documents, times_.documentsCpu);
        pages = documents_.ExportEmailStatement(base);
    } catch (const ERunWideFault&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (DiskFull(folder)) throw ERunWideFault(std::string("no room left on the disk: ") + e.what());
        return {c.Cli_code, EmailOutcome::Failed, std::string("the statement could not be written: ") + e.what(),
                plan.address};
    }
    if (QWidget* w = screen_.Widget()) w->repaint();
    // Zero pages is not a failure: the client is listed as having nothing to send, and a document
    // that was written all the same is removed by the guard above.
    if (pages == 0) return {c.Cli_code, EmailOutcome::NothingToSend, "no page to state", plan.address};
    if (!QFileInfo::exists(document)) {
        if (DiskFull(folder)) throw ERunWideFault("no room left on the disk for the statements");
        return {c.Cli_code, EmailOutcome::Failed, "no statement document was written", plan.address};
    }
    EmailRunEntry entry = SendMail(c, plan.address, base + ".doc");
    // Deleted here and not just by the guard so that a failure can be noted. After a refused mail
    // the detail then reads "the mail was not accepted; the document could not be deleted"; the
    // outcome itself stays.
    if (!QFile::remove(document) && QFileInfo::exists(document)) {
        entry.detail += (entry.detail.empty() ? "" : "; ") + std::string("the document could not be deleted");
    }
    return entry;
}

EmailRunEntry EmailRun::PaperTurn(const EmailClient& c, const DeliveryPlan& plan) {
    int pages = 0;
    try {
        pages = documents_.PrintPaperStatement(StrToInt(screen_.PrinterIndex()));
    } catch (const ERunWideFault&) {
        throw;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        return {c.Cli_code, EmailOutcome::Failed, std::string("the statement could not be printed: ") + e.what()};
    }
    if (pages == 0) return {c.Cli_code, EmailOutcome::NothingToSend, "no page to state"};
    return {c.Cli_code, EmailOutcome::Printed, plan.why};
}

void EmailRun::Account(EmailRunResult& r, EmailRunEntry entry) {
    r.Count(entry.outcome);
    r.entries.push_back(std::move(entry));
}

QString EndMessageText(const EmailRunResult& r, int language, const QString& allSent,
                       const std::vector<std::string>& notReachedCodes, const std::string& logFolder) {
    auto Text = [language](const char* english, const char* french) {
        return QString::fromUtf8(language == 1 ? english : french);
    };
    QStringList parts;
    // The case without a connection comes first, as nothing was sent there either and the later
    // test for that would give a vaguer line. Its stop reason is added here, so the stop paragraph
    // further down asks for connected, or the reason would stand twice.
    if (!r.connected) {
        parts << Text("No connection to the mail server: nothing was sent.",
                      "Pas de connexion au serveur de messagerie : rien n'a été envoyé.")
              << Q(r.stopReason);
    } else if (r.sent > 0 && r.failed == 0 && r.notReached == 0) {
        // Needs at least one mail sent and none failed or missed: with 5 sent and 1 failed the
        // text is "Some statements were not sent.", and a run that only printed says none went by
        // e-mail.
        parts << allSent;
    } else if (r.sent == 0) {
        parts << Text("No statement was sent by e-mail.", "Aucun relevé n'a été envoyé par courriel.");
    } else {
        parts << Text("Some statements were not sent.", "Certains relevés n'ont pas été envoyés.");
    }
    if (r.connected && !r.stopReason.empty()) {
        // The two-argument form of arg fills both places in one pass, so a %2 inside a client code
        // is not taken for a place.
        QString where = r.stoppedAt.empty()
                            ? Text("The run stopped: %1", "L'envoi s'est arrêté : %1").arg(Q(r.stopReason))
                            : Text("The run stopped at client %1: %2", "L'envoi s'est arrêté au client %1 : %2")
                                  .arg(Q(r.stoppedAt), Q(r.stopReason));
        parts << where;
    }
    if (r.notReached > 0) {
        parts << Text("Clients not reached (%1): %2", "Clients non atteints (%1) : %2")
                     .arg(r.notReached)
                     .arg(CodeList(notReachedCodes, static_cast<std::size_t>(r.notReached)));
    }
    if (!r.notResendable.empty()) {
        QStringList named;
        for (const auto& [code, why] : r.notResendable) named << ShownCode(code) + " (" + Q(why) + ")";
        parts << Text("Clients of the run log that cannot be sent again (%1): %2",
                      "Clients du journal qui ne peuvent être envoyés de nouveau (%1) : %2")
                     .arg(r.notResendable.size())
                     .arg(named.join(QStringLiteral(", ")));
    }
    parts << Text("Sent: %1, printed: %2, nothing to send: %3, failed: %4.",
                  "Envoyés : %1, imprimés : %2, rien à envoyer : %3, en échec : %4.")
                 .arg(r.sent)
                 .arg(r.printed)
                 .arg(r.nothingToSend)
                 .arg(r.failed);
    if (r.logFailed) {
        parts << Text("Some rows of the run log could not be written in %1.",
                      "Des lignes du journal de l'envoi n'ont pu être écrites dans %1.")
                     .arg(Q(logFolder));
    }
    if (!r.logFile.empty()) {
        parts << Text("Each client's outcome is in %1.", "Le résultat de chaque client est dans %1.").arg(Q(r.logFile));
    }
    return parts.join(QStringLiteral("\n\n"));
}

void EmailRun::ShowEndMessage(const EmailRunResult& r, const std::string& logFolder) {
    std::vector<std::string> codes;
    // Gathers just as many codes as can be shown; the full number comes from r.notReached.
    for (const auto& e : r.entries) {
        if (e.outcome == EmailOutcome::NotReached && codes.size() < kEndMessageCodes) codes.push_back(e.code);
    }
    screen_.Say(EndMessageText(r, screen_.Language(), Q(screen_.Message(1)), codes, logFolder),
                r.AllDone() ? ui::Icon::Information : ui::Icon::Warning, ui::Ok);
}

// Returns nullopt when a check or the log stops the run before the first connect, and a result
// once the loop has been through, even without a connection. Throws EAbort if there is no mail
// form. Other exceptions can leave it too, and the guards declared by then do the tidying.
std::optional<EmailRunResult> EmailRun::Execute() {
    // No second run can start while this one waits on the server or a box.
    screen_.SetButtonsEnabled(false);
    struct ButtonsBack {
        EmailRunScreen& screen;
        ~ButtonsBack() { screen.SetButtonsEnabled(true); }
    } buttonsBack{screen_};

    for (const char* table : {"Earecfrm.db", "Earecfrm1.db", "Earecfrm2.db"}) {
        if (!screen_.CompanyTableExists(table)) {
            screen_.Say(Q(screen_.Message(3)) + ' ' + Q(screen_.Message(4)), ui::Icon::Information, ui::Ok);
            return std::nullopt;
        }
    }
    sender_ = screen_.SenderFields();
    if (Trim(sender_.user).empty() || Trim(sender_.host).empty() || Trim(sender_.returnAddress).empty()) {
        screen_.Say(Q(screen_.Message(2)), ui::Icon::Information, ui::Ok);
        return std::nullopt;
    }
    // Without a mail form this finds no problem; the missing form is reported further down, after
    // the parameters are checked.
    if (const auto problem = mail_ ? ApplyConnectionSettings(sender_, *mail_) : std::nullopt) {
        screen_.Say(Q(*problem), ui::Icon::Warning, ui::Ok);
        return std::nullopt;
    }
    const bool printOthers = printOthersAnswer_
                                 ? *printOthersAnswer_
                                 : screen_.Say(Q(screen_.Message(0)), ui::Icon::Question, ui::Yes | ui::No) == ui::Yes;
    if (!screen_.CheckParameters()) return std::nullopt;
    if (!mail_) {
        screen_.Say(Text("The mail connection could not be created.", "La connexion de messagerie n'a pu être créée."),
                    ui::Icon::Error, ui::Ok);
        throw EAbort();
    }

    const std::string low = screen_.From_client();
    const std::string high = screen_.To_Client();
    const std::string folder = screen_.CompanyFolder();
    const std::string documentFolder = screen_.DocumentFolder();

    // The log exists before anything is sent: a run that cannot account for
    // its clients sends nothing.
    auto options = screen_.LoggedOptions();
    options.emplace_back("paper for others", printOthers ? "yes" : "no");
    EmailRunLog log(Q(folder), QDateTime::currentDateTime(),
                    RunLogHeading{screen_.CompanyCode(), screen_.CompanyLocation(), std::move(options)});
    if (std::string why; !log.Open(why)) {
        screen_.Say(Text("The run cannot start: %1. Nothing was sent.",
                         "L'envoi ne peut commencer : %1. Rien n'a été "
                         "envoyé.")
                        .arg(Q(why)),
                    ui::Icon::Warning, ui::Ok);
        return std::nullopt;
    }

    EmailClientTable& table = screen_.Clients();
    table.Open();
    table.First();

    // Whatever stops the run half-way, the connection is closed and the table too.
    bool finished = false;
    // Made after buttonsBack and so destroyed before it: the connection is closed while the
    // buttons are still off. Nothing may leave the destructor, as an exception escaping it ends
    // the program.
    struct Cleanup {
        EmailRun& run;
        EmailClientTable& table;
        bool& finished;
        ~Cleanup() {
            if (finished) return;
            try {
                run.mail_->Button2Click();
                table.Close();
            } catch (...) {}
        }
    } cleanup{*this, table, finished};

    EmailRunResult result;
    result.logFile = log.Path().toStdString();
    // The log comes first, so the row is handed over before screen and totals are touched; the
    // move comes last because the others still read the entry.
    auto account = [&](EmailRunEntry e) {
        log.Write(e);
        screen_.ClientDone(e);
        Account(result, std::move(e));
    };
    // Which clients of a re-send the run came to, and why it left one out.
    std::vector<std::optional<std::string>> resendSeen(only_.size());
    auto noteResend = [&](const std::string& code, const std::optional<std::string>& refusal) {
        const auto at = std::lower_bound(only_.begin(), only_.end(), code);
        if (at == only_.end() || *at != code) return;
        resendSeen[static_cast<std::size_t>(at - only_.begin())] = refusal.value_or(std::string());
    };

    // The run's own messages say why the server cannot be reached; the mail
    // form's boxes would only repeat it without the reason.
    connectionLost_ = false;
    times_ = {};
    FillSender();
    const bool quiet = mail_->Quiet;
    mail_->Quiet = true;
    // A failed connect does not end the run: the loop still goes through the table, so that each
    // client who was due is logged as not reached.
    try {
        Stopwatch sending(times_.sending, times_.sendingCpu);
        mail_->Button1Click();
    } catch (const smtp::ESmtpError& e) {
        result.connected = false;
        result.stopReason = e.Text().toStdString();
    }
    mail_->Quiet = quiet;

    for (; !table.Eof(); table.Next()) {
        screen_.ClearPrintDialog();
        const EmailClient c = table.Current();
        const std::optional<std::string> refusal = Refusal(c, low, high);
        if (!only_.empty()) noteResend(c.Cli_code, refusal);
        if (refusal) continue;
        const DeliveryPlan plan = PlanDelivery(c, printOthers);
        // Asked only while the run is going and only before a client who would get something, so
        // stoppedAt names the first one left out.
        if (result.connected && result.stopReason.empty() && plan.way != DeliveryPlan::Way::None &&
            screen_.StopAsked()) {
            result.stoppedAt = c.Cli_code;
            result.stopReason = Text("stopped on request", "arrêté sur demande").toStdString();
        }
        // Worked out again for each client, as the turn before may have set stopReason.
        const bool stopped = !result.connected || !result.stopReason.empty();
        if (stopped && plan.way != DeliveryPlan::Way::None) {
            // The rest only needs accounting for: they are the ones to send again.
            account({c.Cli_code, EmailOutcome::NotReached, result.stopReason,
                     plan.way == DeliveryPlan::Way::Email ? plan.address : std::string()});
            continue;
        }
        // A client for whom nothing was planned keeps that outcome after a stop; it is not one to
        // send again.
        if (stopped) {
            account({c.Cli_code, plan.outcome, plan.why, plan.address});
            continue;
        }
        screen_.SetClientRange(c.Cli_code);
        try {
            if (plan.way == DeliveryPlan::Way::Email) {
                {
                    Stopwatch making(times_.documents, times_.documentsCpu);
                    documents_.PrepareReport();
                }
                account(EmailTurn(c, plan, documentFolder));
            } else {
                documents_.PrepareReport();
                if (plan.way == DeliveryPlan::Way::Paper) {
                    account(PaperTurn(c, plan));
                } else {
                    documents_.FreeReport();
                    account({c.Cli_code, plan.outcome, plan.why, plan.address});
                }
            }
        } catch (const ERunWideFault& e) {
            // The client where the fault struck is Failed; the later ones, finding stopReason set,
            // become NotReached if they had a delivery due.
            documents_.FreeReport();
            result.stoppedAt = c.Cli_code;
            result.stopReason = e.what();
            account({c.Cli_code, EmailOutcome::Failed, e.what(),
                     plan.way == DeliveryPlan::Way::Email ? plan.address : std::string()});
        } catch (const EAbort&) {
            // An abort leaves the client NotReached, so it counts among those still to be sent.
            documents_.FreeReport();
            result.stoppedAt = c.Cli_code;
            result.stopReason = Text("stopped by the user", "arrêté par l'utilisateur").toStdString();
            account({c.Cli_code, EmailOutcome::NotReached, result.stopReason, plan.address});
        } catch (const EConvertError&) {
            throw;  // a minimum balance that is not an amount: nothing can be selected
        } catch (const std::exception& e) {
            documents_.FreeReport();
            account({c.Cli_code, EmailOutcome::Failed, std::string("the statement could not be made: ") + e.what(),
                     plan.address});
        }
        if (QWidget* w = screen_.Widget()) w->repaint();
    }
    // The steps below close both, and the guard must not do it again.
    finished = true;
    {
        // The block ends the stopwatch before times_ is copied into the result.
        Stopwatch sending(times_.sending, times_.sendingCpu);
        mail_->Button2Click();
    }
    table.Close();
    // With A1 and B2 in only_ and just A1 met and accepted, slot 0 is an empty text and slot 1
    // nullopt, so B2 alone is listed.
    for (std::size_t i = 0; i < only_.size(); ++i) {
        if (!resendSeen[i])
            result.notResendable.emplace_back(
                only_[i], Text("no client of this company has this code", "aucun client de la société n'a ce code")
                              .toStdString());
        else if (!resendSeen[i]->empty())
            result.notResendable.emplace_back(only_[i], *resendSeen[i]);
    }
    result.times = times_;
    result.logFailed = log.Failed();
    ShowEndMessage(result, folder);
    if (result.connected) screen_.CloseScreen();
    return result;
}

}  // namespace norvane::sttm
