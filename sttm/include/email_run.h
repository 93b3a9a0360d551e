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
#include "norvane/smtp/smtp_client.h"
#include "sttm/run_outcome.h"

class QWidget;

namespace norvane {
class SettingsStore;
}

namespace norvane::sttm {

class Tsendmail_frm;
class TSendMailDlg;
class RunOptions;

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

// The mail server's connection as the settings give it.
struct SmtpConnectionSettings {
    QString host, userId;  // userId: announced in the greeting
    int port = 25;
    smtp::TlsPolicy tls = smtp::TlsPolicy::WhenOffered;
    QList<QSslCertificate> caCertificates;
    QString login, password;
};
// Reads the connection settings; why they cannot be used, if so (as
// ApplyConnectionSettings below).
std::optional<std::string> ReadConnectionSettings(const EmailSenderSettings& settings, SmtpConnectionSettings& out);

// Puts the connection settings into the mail form (port, security, login,
// password, certificate authority). Returns why they cannot be used, if so:
// a port that is not one, an unknown security word, a password file that
// others may read, a login without a password, a CA file that holds no
// certificate.
std::optional<std::string> ApplyConnectionSettings(const EmailSenderSettings& settings, Tsendmail_frm& mail);

// How many not-reached clients an end message names; the others are counted.
inline constexpr std::size_t kEndMessageCodes = 10;

// The message at the end of an e-mail run: what went out, where the run
// stopped, who was not reached (the first codes given), the counts and the
// run log. `allSent` is the sentence for a run where every mail went out.
QString EndMessageText(const EmailRunResult& result, int language, const QString& allSent,
                       const std::vector<std::string>& notReachedCodes, const std::string& logFolder);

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

// Where a company lives, as a run log names it and a person reads it: the
// company folder as an absolute path, or the server, database and schema of a
// company on a database server (never a login or password).
std::string CompanyLocationText(const std::string& companyDirectory);

// A client code as a message shows it: quoted, with line breaks and tabs
// written out, when blanks around it or characters in it would not show.
std::string ShownClientCode(const std::string& code);

// The options of a statement run by the names a run log gives them.
std::vector<std::pair<std::string, std::string>> LoggedRunOptions(const RunOptions& options);

// Document path for a client without its extension: the company folder and
// the client's document name (sttm/document_names.h), so the document always
// lies directly inside the company folder and no two clients share one.
std::string StatementDocumentBase(const std::string& companyFolder, const std::string& clientCode);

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
