#pragma once
// The E-mail run of the statements screen: walks the clients in code order,
// e-mails each selected client that takes e-mailed statements its statement as
// an attached document, prints the others on request, and accounts for every
// client in a run log in the company folder.
//
// The run reads the screen and drives the report through two small interfaces
// (EmailRunScreen, StatementDocuments), so that the screen's BitBtn2Click is one
// call and tests can stand in for the report.
#include <QString>
#include <QStringList>

class QTemporaryDir;

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "norvane/data/records.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/currency.h"
#include "norvane/rtl/exceptions.h"

class QWidget;

namespace norvane {
class SettingsStore;
}

namespace norvane::sttm {

class Tsendmail_frm;
class TSendMailDlg;
class RunOptions;
struct EmailRunEntry;

// The client fields the run reads (their mapping to cli.DB is the company
// data's).
struct EmailClient : data::EmailClientRecord {};

// The client table the run walks in primary (client code) order.
class EmailClientTable {
public:
    virtual ~EmailClientTable() = default;
    virtual void Open() = 0;
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual EmailClient Current() const = 0;
    virtual void Close() = 0;
};

// Sender settings: "Email User", "Email Host", "Email Return", "Email Stmt
// Subject", "Email Stmt Message" of the settings store.
struct EmailSenderSettings {
    std::string user{}, host{}, returnAddress{}, subject{}, message{};
    // The server's connection, every one optional: "Email Port" (default 25),
    // "Email Security" (starttls-if-offered, starttls, tls, none), "Email
    // Login", "Email Password File" (the password is never a setting itself;
    // without a file, NORVANE_SMTP_PASSWORD), "Email CA File".
    std::string port{}, security{}, login{}, passwordFile{}, caFile{};
};
EmailSenderSettings ReadEmailSenderSettings(const SettingsStore& store);

// The environment variable that may hold the mail server's password.
inline constexpr const char* kSmtpPasswordEnv = "NORVANE_SMTP_PASSWORD";

// Puts the connection settings into the mail form (port, security, login,
// password, certificate authority). Returns why they cannot be used, if so:
// a port that is not one, an unknown security word, a password file that
// others may read, a login without a password, a CA file that holds no
// certificate.
std::optional<std::string> ApplyConnectionSettings(const EmailSenderSettings& settings, Tsendmail_frm& mail);

// What the run reads from and does to the statements screen.
class EmailRunScreen {
public:
    virtual ~EmailRunScreen() = default;
    virtual QWidget* Widget() = 0;                         // parent of messages; repainted between clients
    virtual int Language() const = 0;                      // 1 English, other French
    virtual std::string Message(int line) const = 0;       // line of IntlStrings1
    virtual EmailSenderSettings SenderFields() const = 0;  // email_user ... email_message as they stand
    virtual std::string From_client() const = 0;
    virtual std::string To_Client() const = 0;
    virtual std::string Territory() const = 0;
    virtual std::string Min_bal() const = 0;
    virtual int printCurrency() const = 0;
    virtual std::optional<Currency> ParseMoney(std::string_view text) const = 0;
    virtual void SetClientRange(const std::string& code) = 0;  // into From_client and To_Client
    virtual void ClearPrintDialog() = 0;
    virtual bool CheckParameters() = 0;
    virtual void SetButtonsEnabled(bool enabled) = 0;
    virtual void CloseScreen() = 0;
    virtual std::string CompanyFolder() const = 0;  // DataRoot + CompanyCode, '/' separators
    // Where each statement document is written for the moment it is sent: the
    // company folder, unless the company has none here (a database server).
    virtual std::string DocumentFolder() const { return CompanyFolder(); }
    virtual std::string PrinterIndex() const = 0;  // the link record's decimal text
    virtual bool CompanyTableExists(const std::string& name) const = 0;
    virtual EmailClientTable& Clients() = 0;
    // What the run log's heading names: the company's code, where it lives
    // (without login or password) and the run's options by name.
    virtual std::string CompanyCode() const = 0;
    virtual std::string CompanyLocation() const { return CompanyFolder(); }
    virtual std::vector<std::pair<std::string, std::string>> LoggedOptions() const;

    // Every message of the run goes through here; a screen shows a box, a
    // batch run writes the text and gives the answer it was told to give.
    virtual ui::Button Say(const QString& text, ui::Icon icon, ui::Buttons buttons);
    // After each selected client's outcome (progress on a terminal).
    virtual void ClientDone(const EmailRunEntry& entry) { (void)entry; }
    // Asked before each client: true stops the run there (an interrupted batch).
    virtual bool StopAsked() { return false; }
};

// A fault that will hit every client after this one as well (no printer, no
// room left on the disk): the run stops at it instead of failing each client.
class ERunWideFault : public Exception {
public:
    using Exception::Exception;
};

// A folder of the run's own for the statement documents of a company that has
// no folder on this machine (one on a database server): made on first use,
// removed with its files when the object goes.
class RunDocumentFolder {
public:
    RunDocumentFolder();
    ~RunDocumentFolder();
    // Throws ERunWideFault when no such folder can be made.
    std::string Path();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// The report side of one client's turn. Each turn is PrepareReport followed by
// exactly one of the other three, which also free the report form. Any of them
// may throw: the client fails and the run goes on, unless it is an
// ERunWideFault.
class StatementDocuments {
public:
    virtual ~StatementDocuments() = default;
    virtual void PrepareReport() = 0;
    // Status box, e-mail layout tables, e-mail export dialog writing
    // targetFileName + ".doc"; frees dialog, box and report form also on error.
    // Returns the pages written: 0 when the client has nothing to state.
    virtual int ExportEmailStatement(const std::string& targetFileName) = 0;
    // Statement layout tables, the given printer, print, free. Returns the
    // pages printed: 0 when the client has nothing to state.
    virtual int PrintPaperStatement(int printerIndex) = 0;
    virtual void FreeReport() = 0;
};

enum class EmailOutcome {
    Sent,
    Failed,
    NoAddress,  // takes e-mailed statements but has no address; not printed
    Printed,
    Skipped,        // does not take e-mailed statements; not printed
    NothingToSend,  // selected, but its statement has no page
    NotReached,     // the run stopped (or never connected) before this client
};

// The word of an outcome in the run log ("sent", "nothing to send", ...).
const char* OutcomeWord(EmailOutcome outcome);
std::optional<EmailOutcome> OutcomeFromWord(std::string_view word);

// How a selected client gets its statement. Decided here once, for the run
// and the dry run alike: an address that holds only blanks is no address, and
// an address that cannot be one fails the client without a word to the server
// (its record needs mending; a later --resend then reaches it).
struct DeliveryPlan {
    enum class Way { Email, Paper, None };
    Way way = Way::None;
    EmailOutcome outcome = EmailOutcome::Skipped;  // what the log says when nothing is sent or printed
    std::string address;                           // the address to use, or the unusable one on one line
    std::string why;                               // why not by e-mail
};
DeliveryPlan PlanDelivery(const EmailClient& client, bool printOthers);

// Where a company lives, as a run log names it and a person reads it: the
// company folder as an absolute path, or the server, database and schema of a
// company on a database server (never a login or password).
std::string CompanyLocationText(const std::string& companyDirectory);

// A client code as a message shows it: quoted, with line breaks and tabs
// written out, when blanks around it or characters in it would not show.
std::string ShownClientCode(const std::string& code);

// The options of a statement run by the names a run log gives them.
std::vector<std::pair<std::string, std::string>> LoggedRunOptions(const RunOptions& options);

struct EmailRunEntry {
    std::string code{};
    EmailOutcome outcome = EmailOutcome::Failed;
    std::string detail{};   // why, for the outcomes that need one
    std::string address{};  // the address used (or found unusable)
    std::string reply{};    // the server's last answer for this client
    qint64 documentBytes = 0;
};

// Where an e-mail run's time went, wall clock and this thread's processor
// time in seconds: making the e-mailed clients' documents (report and export),
// and talking to the mail server (connecting, each message, closing).
struct EmailRunTimes {
    double documents = 0, documentsCpu = 0;
    double sending = 0, sendingCpu = 0;
};

struct EmailRunResult {
    int sent = 0, printed = 0, failed = 0, nothingToSend = 0, notReached = 0;
    EmailRunTimes times;
    std::vector<EmailRunEntry> entries;
    std::string logFile;
    bool connected = true;  // false: the mail server could not be reached
    std::string stoppedAt;  // client whose fault stopped the run, if one did
    std::string stopReason;
    bool logFailed = false;  // a row of the run log could not be written
    // Clients of RestrictTo that the run could not send to, with why (no
    // such client, or the options leave it out).
    std::vector<std::pair<std::string, std::string>> notResendable;
    bool Complete() const { return connected && stoppedAt.empty() && stopReason.empty(); }
    // Every selected client sent, printed or with nothing to send, and accounted for.
    bool AllDone() const { return Complete() && failed == 0 && notReached == 0 && !logFailed && notResendable.empty(); }
};

// Document path for a client without its extension: the company folder and
// the client's document name (sttm/document_names.h), so the document always
// lies directly inside the company folder and no two clients share one.
std::string StatementDocumentBase(const std::string& companyFolder, const std::string& clientCode);

// Body lines of one client's mail: name, contact, a single space, then the
// lines of the message text (none for an empty text).
QStringList EmailBodyLines(const EmailClient& client, const std::string& message);

class EmailRun {
public:
    EmailRun(EmailRunScreen& screen, StatementDocuments& documents, Tsendmail_frm* mail, TSendMailDlg* box);

    // BitBtn2Click: the whole run, every run button of the screen disabled
    // from its first step to its last. Returns the run's account; nothing when
    // the run stopped before its first client (missing table, settings,
    // question, parameters, a run log that cannot be made).
    std::optional<EmailRunResult> Execute();

    // Only these clients are selected (besides the screen's options), as when
    // sending again to the failures of an earlier run. Empty: no restriction.
    void RestrictTo(std::vector<std::string> codes);
    // When set, the opening question is not asked: the answer is this.
    void AnswerPrintOthers(bool printOthers) { printOthersAnswer_ = printOthers; }

    // Why the run passes this client over with the given range ("territory T2",
    // "balance under the minimum", ...), or nothing when it is selected. Throws
    // EConvertError when the minimum balance is not an amount.
    std::optional<std::string> Refusal(const EmailClient& c, const std::string& low, const std::string& high) const;

    // Sends the current client's statement document to the planned address;
    // the outcome and the server's reply on failure.
    EmailRunEntry SendMail(const EmailClient& client, const std::string& address, const std::string& documentFile);

private:
    bool Selected(const EmailClient& c, const std::string& low, const std::string& high) const;
    void Account(EmailRunResult& r, EmailRunEntry entry);
    void FillSender();
    bool EnsureConnected(std::string& why);
    EmailRunEntry EmailTurn(const EmailClient& c, const DeliveryPlan& plan, const std::string& folder);
    EmailRunEntry PaperTurn(const EmailClient& c, const DeliveryPlan& plan);
    void ShowEndMessage(const EmailRunResult& r, const std::string& logFolder);
    QString Text(const char* english, const char* french) const;

    EmailRunScreen& screen_;
    StatementDocuments& documents_;
    Tsendmail_frm* mail_;
    TSendMailDlg* box_;
    EmailSenderSettings sender_;
    bool connectionLost_ = false;
    std::string lostReason_;
    std::vector<std::string> only_;
    std::optional<bool> printOthersAnswer_;
    EmailRunTimes times_;
};

}  // namespace norvane::sttm
