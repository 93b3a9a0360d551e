/*
 * Carries a statement e-mail run, a re-send or a dry run from parsed options to an exit status.
 * RunEmailJob settles the options, merging in those of an earlier run's log for a re-send, then
 * opens the company. A dry run branches off there, before the sender settings are checked and a
 * run log is created. Otherwise clients, documents, mail transport and events go to RunStatements
 * as separate objects, and Summary turns the result into the status. The session's options are
 * shared state: making a document overwrites their client range, so the selection and the logged
 * options must be taken before the run begins.
 */
#include "email_job.h"

#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QPrinterInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <set>

#include "company_session.h"
#include "db_email_client_table.h"
#include "email_dry_run.h"
#include "email_run.h"
#include "email_run_log.h"
#include "norvane/data/connections.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/report/report_error.h"
#include "norvane/report/report_output.h"
#include "norvane/rtl/settings.h"
#include "norvane/smtp/smtp_error.h"
#include "smtp_transport.h"
#include "sttm/document_names.h"
#include "sttm/minimum_balance.h"
#include "sttm/statement_run.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::statements {

namespace fs = std::filesystem;

namespace {

// The message lines the screen takes from its language table.
const char* const kMessages[] = {
    "Print the statements of the clients without e-mail on paper?",
    "The statements of account have been sent.",
    "The e-mail settings are incomplete: \"Email User\", \"Email Host\" and \"Email Return\" must be set.",
    "The e-mail layout tables (Earecfrm.db, Earecfrm1.db, Earecfrm2.db)",
    "are not all in the company folder.",
};

// What a job's e-mail run selects: the options of the command line (checked
// when the company was opened) and, for a re-send, the clients of its log.
sttm::ClientSelection Selection(const CompanySession& company, const std::vector<std::string>& only) {
    sttm::ClientSelection s;
    s.fromClient = company.options.from_client;
    s.toClient = company.options.to_client;
    s.territory = company.options.territory;
    // The option is still the text as typed, so it is parsed with the company's own money format
    // and not a fixed one.
    s.minimumBalance = sttm::MinimumBalance(company.options.min_bal,
                                            [&](std::string_view text) { return company.formats.parseMoney(text); });
    s.printCurrency = company.options.print_currency;
    s.only = only;
    // The codes arrive in log order and can repeat. Sorting puts equal codes side by side, as
    // std::unique needs: B2, A1, B2 becomes A1, B2, B2 and then A1, B2. The list is empty when the
    // run is not a re-send.
    std::sort(s.only.begin(), s.only.end());
    s.only.erase(std::unique(s.only.begin(), s.only.end()), s.only.end());
    return s;
}

// The company's clients (cli.DB) in code order.
class CompanyClients final : public sttm::ClientSource {
public:
    // Sets the table up without opening it. Next() and Count() open it on first use, while a dry
    // run takes it unopened through Table().
    CompanyClients() : clients_(cli_) {
        cli_.SetDatabaseName(data::kSttmCompanyAlias);
        cli_.SetTableName("cli.DB");
        cli_.ReadOnly = true;
    }
    // Closes what Open() opened. If the table was handed out through Table() and never opened
    // here, open_ is false and closing it is left to the user of the table.
    ~CompanyClients() override {
        if (open_) clients_.Close();
    }
    sttm::EmailClientTable& Table() { return clients_; }
    // Reads forward once; this class offers no way back to the first client. The record is copied
    // into c before the cursor moves on, so the caller gets the client just read and not the one
    // after it.
    std::optional<sttm::EmailClient> Next() override {
        Open();
        if (clients_.Eof()) return std::nullopt;
        sttm::EmailClient c = clients_.Current();
        clients_.Next();
        return c;
    }
    // The record count of the table, not of the clients selected by range, territory or balance.
    // It may be asked for before the first client is read, hence the Open().
    std::optional<std::size_t> Count() override {
        Open();
        return static_cast<std::size_t>(cli_.RecordCount());
    }

private:
    // The move to the first record happens once, so a Count() between two Next() calls does not
    // send the reading back to the start.
    void Open() {
        if (open_) return;
        clients_.Open();
        clients_.First();
        open_ = true;
    }

    // Must stay above clients_, which is constructed from it: members are built in the order of
    // declaration and destroyed in the reverse.
    db::Table cli_{"cli"};
    sttm::DbEmailClientTable clients_;
    bool open_ = false;
};

// Too little room left where the documents are written: every later document
// would fail the same way.
bool DiskFull(const std::string& folder) {
    // Less than 1,048,576 bytes free counts as full. A volume that cannot be examined, or a
    // negative figure, counts as not full, so the original error stands.
    QStorageInfo disk(QString::fromStdString(folder));
    disk.refresh();
    return disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < 1024 * 1024;
}

// The statement report form as the screen makes it: made once for the run and
// run again for each client with its tables kept open; each run reads the
// range, the figures and the layout afresh, so each document is that of a
// form made for the client. E-mailed documents are written in the e-mail
// layout to a folder of the run's own, read back and removed at once.
class CompanyDocuments final : public sttm::DocumentPort, public sttm::DocumentMaker {
public:
    explicit CompanyDocuments(CompanySession& company) : company_(company) {}

    // Gives out a forwarder, not a second form. The caller owns the forwarder, while form, folder
    // and session stay with this object, which must outlive it. Since makers share the one form
    // and the session's client range, their calls and those of PrintPaper must not overlap.
    std::unique_ptr<sttm::DocumentMaker> NewMaker() override {
        struct Borrowed final : sttm::DocumentMaker {
            sttm::DocumentMaker& maker;
            explicit Borrowed(sttm::DocumentMaker& m) : maker(m) {}
            sttm::StatementDocument MakeEmailDocument(const sttm::EmailClient& c) override {
                return maker.MakeEmailDocument(c);
            }
        };
        return std::make_unique<Borrowed>(*this);
    }

    // Returns the pages printed. The form may still be in the e-mail layout from an earlier
    // client, so it is switched back first when needed.
    int PrintPaper(const sttm::EmailClient& c) override {
        sttm::Tsttm_qrfrm1& form = FormFor(c.Cli_code);
        // Armed once FormFor has made sure there is a form. An exception from here on leaves keep
        // false, and the form is dropped on the way out.
        DropFormOnFailure drop{form_};
        if (form.EmailLayout()) form.UseStatementLayout();
        form.QuickRep1.printer.printerIndex = -1;  // the system's default printer
        try {
            const int pages = report::PrintReport(form.QuickRep1);
            drop.keep = true;
            return pages;
        } catch (const report::ReportError& e) {
            // Without a printer every later paper statement fails the same way.
            if (QPrinterInfo::availablePrinterNames().isEmpty()) throw sttm::ERunWideFault(e.what());
            throw;
        }
    }

    // Exports the statement as RTF under a .doc name and returns its bytes with the page count. An
    // ERunWideFault means that later clients would meet the same trouble; other exceptions pass on
    // as they came.
    sttm::StatementDocument MakeEmailDocument(const sttm::EmailClient& c) override {
        const std::string folder = folder_.Path();
        const std::string base = sttm::StatementDocumentBase(folder, c.Cli_code);
        const QString path = QString::fromStdString(base + ".doc");
        // Deletes the file on every way out, whether by exception, by the return without pages or
        // by the normal one. Being declared before `file`, it is destroyed after it, so the file
        // is closed by the time it is removed.
        struct Remove {
            const QString& file;
            ~Remove() { QFile::remove(file); }
        } remove{path};
        sttm::StatementDocument doc;
        doc.fileName = sttm::StatementDocumentName(c.Cli_code) + ".doc";
        try {
            sttm::Tsttm_qrfrm1& form = FormFor(c.Cli_code);
            DropFormOnFailure drop{form_};
            if (!form.EmailLayout()) form.UseEmailLayout();
            doc.pages = report::ExportReport(form.QuickRep1, report::ExportFormat::Rtf, base + ".doc");
            // A cancelled report becomes an EAbort before keep is set, so its half-run form is
            // dropped too.
            if (form.QuickRep1.Cancelled()) throw EAbort();
            drop.keep = true;
        } catch (const sttm::ERunWideFault&) {
            // A fault already known to be run-wide, and a stop, pass through unchanged. Both
            // handlers stand before the general one so that its disk check cannot relabel them.
            throw;
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // The export's error does not by itself tell a full disk from trouble with one client,
            // so the free space is looked at after the failure. The original message is kept
            // inside the new one.
            if (DiskFull(folder)) throw sttm::ERunWideFault(std::string("no room left on the disk: ") + e.what());
            throw;
        }
        // No pages means nothing to send. The document goes back with its name and empty bytes,
        // and the file is not opened, so its absence is no error here.
        if (doc.pages == 0) return doc;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (DiskFull(folder)) throw sttm::ERunWideFault("no room left on the disk for the statements");
            throw Exception("no statement document was written");
        }
        doc.bytes = file.readAll();
        return doc;
    }

private:
    // Makes the form on first use, or anew after a failure dropped it, and narrows the session to
    // one client: code A10 sets the range A10 to A10. The earlier range is not put back, so code
    // that needs it must read it before the first call.
    sttm::Tsttm_qrfrm1& FormFor(const std::string& code) {
        if (!form_) {
            form_ = company_.MakeForm();
            form_->KeepTablesOpen = true;
        }
        company_.options.from_client = code;
        company_.options.to_client = code;
        return *form_;
    }

    // A run that failed half-way leaves nothing of itself: the next client
    // gets a form made afresh.
    struct DropFormOnFailure {
        // Refers to the owner's pointer and not to the form itself, so the reset leaves form_ null
        // and FormFor sees that it has to make another.
        std::unique_ptr<sttm::Tsttm_qrfrm1>& form;
        bool keep = false;
        ~DropFormOnFailure() {
            if (!keep) form.reset();
        }
    };

    CompanySession& company_;
    std::unique_ptr<sttm::Tsttm_qrfrm1> form_;
    sttm::RunDocumentFolder folder_;
};

// Rounds to the nearest second before splitting: 59.6 becomes 60 and reads 1:00, while 3725 reads
// 1:02:05. Hours appear from 3600 seconds on.
std::string Clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The run's events: each client's row in the run log as it comes, progress on
// the terminal, the first codes not reached for the end message.
class JobEvents final : public sttm::RunEvents {
public:
    JobEvents(sttm::EmailRunLog& log, EmailJobIo& io) : log_(log), io_(io) {}

    // A row that cannot be written does not stop the run here; it sets logFailed, which
    // RunEmailJob copies into the result. Codes not reached are kept in order of arrival, up to
    // kEndMessageCodes.
    void Outcome(const sttm::EmailRunEntry& e) override {
        if (!log_.Write(e)) logFailed = true;
        if (e.outcome == sttm::EmailOutcome::NotReached && notReached.size() < sttm::kEndMessageCodes)
            notReached.push_back(e.code);
        last_ = e.code + " " + sttm::OutcomeWord(e.outcome);
    }
    void Progress(const sttm::RunProgress& p) override {
        if (!io_.terminal) return;
        // The carriage return takes the cursor back to the start of the line, so a report
        // overwrites the one before it. The total and the time left are omitted while they are
        // unknown.
        io_.err << "\rE-mail run: " << p.outcomes << " clients done, " << p.walked;
        if (p.total) io_.err << " of " << *p.total;
        io_.err << " read, " << static_cast<long>(p.Rate()) << " a second";
        if (const auto left = p.SecondsLeft()) io_.err << ", " << Clock(*left) << " left";
        if (!last_.empty()) io_.err << ", last " << last_;
        // The blanks cover the tail of a longer earlier line. The flush is needed because no
        // newline ends this one.
        io_.err << "          " << std::flush;
        progressShown = true;
    }
    // stopAsked may be empty, meaning that the run cannot be stopped this way; calling an empty
    // std::function would throw.
    bool StopAsked() override { return io_.stopAsked && io_.stopAsked(); }

    bool logFailed = false;
    bool progressShown = false;
    std::vector<std::string> notReached;

private:
    sttm::EmailRunLog& log_;
    EmailJobIo& io_;
    std::string last_;
};

// A message of the run on the terminal: problems always, the rest unless quiet.
void Say(EmailJobIo& io, bool& progressShown, const QString& text, ui::Icon icon) {
    const bool trouble = icon == ui::Icon::Warning || icon == ui::Icon::Error;
    if (io.quiet && !trouble) return;
    // Progress leaves the cursor at the end of its own line, so the message first needs a new one.
    // Clearing the flag afterwards keeps a second message from starting with an empty line.
    if (io.terminal && progressShown) io.err << "\n";
    progressShown = false;
    io.err << text.toStdString() << "\n";
}

// "Email Connections": how many connections the job opens to the mail server.
// Four by default: enough to keep the server busy while documents are made,
// few enough for a small office's relay.
constexpr int kJobConnections = 4;
constexpr int kMostConnections = 16;
// Returns the problem as text, or nothing when the setting can be used. A missing or blank setting
// gives 4, "16" gives 16, and "0", "17" or "four" is refused, with connections left at the
// default.
std::optional<std::string> ReadConnections(const SettingsStore& settings, int& connections) {
    const std::string text =
        QString::fromStdString(settings.ReadString("Email Connections", "")).trimmed().toStdString();
    connections = kJobConnections;
    if (text.empty()) return std::nullopt;
    bool ok = false;
    const int n = QString::fromStdString(text).toInt(&ok);
    if (!ok || n < 1 || n > kMostConnections)
        return "\"Email Connections\" must be a number from 1 to " + std::to_string(kMostConnections) + ", not \"" +
               text + "\".";
    connections = n;
    return std::nullopt;
}

// The run log a re-send starts from: its heading, and every client that
// failed or was not reached in it.
struct ResendLog {
    sttm::RunLogHeading heading;
    std::vector<std::string> codes;
};

// Keeps the codes in log order, repeats included, as Selection sorts and thins them later. Rows
// with another outcome are passed over, so a row for a statement already sent does not cause a
// second one. A log that cannot be read ends in an exception, which RunEmailJob reports as bad
// input.
ResendLog ReadResendLog(const std::string& path) {
    ResendLog log;
    log.heading = sttm::ReadEmailRunLog(path, [&](const sttm::LoggedClient& c) {
        if (c.outcome == sttm::EmailOutcome::Failed || c.outcome == sttm::EmailOutcome::NotReached)
            log.codes.push_back(c.code);
    });
    return log;
}

// A re-send makes the statements the first run made: each option of the log's
// run that the command line does not give is taken from the log.
void TakeOptionsFromLog(const sttm::RunLogHeading& h, BatchOptions& o) {
    // The command line wins: with territory 5 in the log, --territory 7 stays 7, and without that
    // option 5 is used. An option the log does not hold keeps the value it already has.
    auto take = [&](const char* name, const char* option, const std::function<void(const std::string&)>& set) {
        const std::optional<std::string> value = h.Option(name);
        if (value && !o.given.count(option)) set(*value);
    };
    // Text with no number at its start, or one too large for an int, gives the fallback instead of
    // ending the re-send.
    auto number = [](const std::string& v, int fallback) {
        try {
            return std::stoi(v);
        } catch (const std::exception&) {
            return fallback;
        }
    };
    take("from", "--from", [&](const std::string& v) { o.fromClient = v; });
    take("to", "--to", [&](const std::string& v) { o.toClient = v; });
    take("territory", "--territory", [&](const std::string& v) { o.territory = v; });
    take("min balance", "--min-balance", [&](const std::string& v) { o.minBalance = v; });
    take("print currency", "--print-currency", [&](const std::string& v) { o.printCurrency = number(v, 0); });
    // A re-send made days later keeps the date of the first run instead of taking the current day.
    take("print date", "--print-date", [&](const std::string& v) { o.printDate = v; });
    take("interest rate", "--interest-rate", [&](const std::string& v) { o.interestRate = v; });
    take("include subsequent", "--include-subsequent", [&](const std::string& v) { o.includeSubsequent = v == "yes"; });
    take("convert to", "--convert-to", [&](const std::string& v) { o.convertCurrency = number(v, 0); });
    take("order", "--order", [&](const std::string& v) { o.order = v == "date" ? 1 : 0; });
    take("paper for others", "--paper-for-others", [&](const std::string& v) { o.paperForOthers = v == "yes"; });
}

// Clients that cannot be sent to again are named even in a quiet run. The connection is looked at
// first: without one the status is 1 whatever the counts say, then 0 if AllDone() holds, else 3.
int Summary(const sttm::EmailRunResult& r, EmailJobIo& io) {
    for (const auto& [code, why] : r.notResendable)
        io.err << "norvane-statements: cannot send again to " << sttm::ShownClientCode(code) << ": " << why << ".\n";
    if (!io.quiet)
        io.out << "Sent " << r.sent << ", printed " << r.printed << ", nothing to send " << r.nothingToSend
               << ", failed " << r.failed << ", not reached " << r.notReached << ".\n";
    if (!r.logFile.empty() && !io.quiet) io.out << "Run log: " << r.logFile << "\n";
    if (!r.connected) return kEmailNotStarted;
    return r.AllDone() ? kEmailAllDone : kEmailSomeFailed;
}

}  // namespace

int RunEmailJob(const BatchOptions& given, EmailJobIo& io) {
    // A copy, because a re-send fills in options from the log while the caller's stay as they were
    // given.
    BatchOptions o = given;
    std::optional<ResendLog> resend;
    if (!o.resendLog.empty()) {
        try {
            resend = ReadResendLog(o.resendLog);
        } catch (const Exception& e) {
            io.err << "norvane-statements: " << e.what() << "\n";
            return kEmailBadInput;
        }
        // The company code can be compared before the company is opened, so a log of another
        // company is refused without opening anything. The location has to wait until the session
        // knows its folder.
        if (resend->heading.company != o.company) {
            io.err << "norvane-statements: the run log " << o.resendLog << " is of company " << resend->heading.company
                   << " (" << resend->heading.location << "), not of company " << o.company
                   << ": nothing is sent again.\n";
            return kEmailBadInput;
        }
        if (resend->codes.empty()) {
            io.out << "No client failed in " << o.resendLog << ": nothing to send again.\n";
            return kEmailAllDone;
        }
        TakeOptionsFromLog(resend->heading, o);
    }

    // Opened after the log's options are merged in, so that the session starts from the final
    // ones.
    CompanySession company(o);
    if (resend) {
        // Two installations may both have a company 1, so an equal code does not prove that the
        // log belongs here; the location must agree as well.
        const std::string here = sttm::CompanyLocationText(company.companyDir);
        if (resend->heading.location != here) {
            io.err << "norvane-statements: the run log " << o.resendLog << " is of company " << o.company << " at "
                   << resend->heading.location << ", not of the one at " << here << ": nothing is sent again.\n";
            return kEmailBadInput;
        }
    }
    // The dry run leaves before the layout tables, the sender settings and the run log come into
    // play, so it works without them. For a re-send it is given the log's codes, as the real run
    // would be.
    if (o.dryRun) {
        DryRunOptions dry;
        dry.email = o.email;
        dry.paperForOthers = o.paperForOthers;
        dry.csv = o.format == "csv";
        CompanyClients clients;
        return WriteDryRun(company, clients.Table(),
                           Selection(company, resend ? resend->codes : std::vector<std::string>{}), dry, io.out);
    }

    bool progressShown = false;
    auto say = [&](const QString& text, ui::Icon icon) { Say(io, progressShown, text, icon); };
    for (const char* table : {"Earecfrm.db", "Earecfrm1.db", "Earecfrm2.db"}) {
        db::Table t;
        t.SetDatabaseName(data::kSttmCompanyAlias);
        t.SetTableName(table);
        if (!t.Exists()) {
            say(QString(kMessages[3]) + ' ' + kMessages[4], ui::Icon::Information);
            return kEmailNotStarted;
        }
    }
    const sttm::EmailSenderSettings sender = sttm::ReadEmailSenderSettings(company.settings);
    auto blank = [](const std::string& s) { return QString::fromStdString(s).trimmed().isEmpty(); };
    if (blank(sender.user) || blank(sender.host) || blank(sender.returnAddress)) {
        say(kMessages[2], ui::Icon::Information);
        return kEmailNotStarted;
    }
    sttm::SmtpConnectionSettings connection;
    int connections = kJobConnections;
    // The checks run in turn and the first problem is the one told; ReadConnections is skipped
    // once there is one.
    std::optional<std::string> problem = sttm::ReadConnectionSettings(sender, connection);
    if (!problem) problem = ReadConnections(company.settings, connections);
    if (problem) {
        say(QString::fromStdString(*problem), ui::Icon::Warning);
        return kEmailNotStarted;
    }

    // The log exists before anything is sent: a run that cannot account for
    // its clients sends nothing. A company on a database server has no folder
    // here: its run log goes to the current folder.
    const bool onServer = db::DescribeServerLocation(company.companyDir).has_value();
    const std::string logFolder = onServer ? fs::current_path().string() : company.companyDir;
    // Copied before CompanyDocuments narrows the session's range; taken after the run, the log
    // would hold the last client's code as its range. Paper for others comes from the command line
    // options and is added under the name that TakeOptionsFromLog looks up.
    auto logged = sttm::LoggedRunOptions(company.options);
    logged.emplace_back("paper for others", o.paperForOthers ? "yes" : "no");
    sttm::EmailRunLog log(
        QString::fromStdString(logFolder), QDateTime::currentDateTime(),
        sttm::RunLogHeading{o.company, sttm::CompanyLocationText(company.companyDir), std::move(logged)});
    if (std::string why; !log.Open(why)) {
        say(QString("The run cannot start: %1. Nothing was sent.").arg(QString::fromStdString(why)), ui::Icon::Warning);
        return kEmailNotStarted;
    }

    sttm::StatementRunRequest request;
    // Also fixed before the first document is made, for the same reason: it must hold the full
    // range asked for.
    request.selection = Selection(company, resend ? resend->codes : std::vector<std::string>{});
    request.printOthers = o.paperForOthers;
    request.message = sender.message;
    request.language = 1;
    request.connections = connections;
    CompanyClients clients;
    CompanyDocuments documents(company);
    sttm::SmtpTransport transport(
        connection, {QString::fromStdString(sender.user), QString::fromStdString(sender.returnAddress).trimmed(),
                     QString::fromStdString(sender.subject)});
    JobEvents events(log, io);
    sttm::EmailRunResult result = sttm::RunStatements(request, clients, documents, transport, events);
    // The log's path and its write failures are known here, so they are put into the result before
    // the end message and the caller's copy are made from it.
    result.logFile = log.Path().toStdString();
    result.logFailed = events.logFailed;
    // Tells Say that a progress line is still open, so the end message starts on a line of its
    // own.
    progressShown = events.progressShown;
    say(sttm::EndMessageText(result, 1, kMessages[1], events.notReached, logFolder),
        result.AllDone() ? ui::Icon::Information : ui::Icon::Warning);
    if (io.result) *io.result = result;
    return Summary(result, io);
}

}  // namespace norvane::statements
