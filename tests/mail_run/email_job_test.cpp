// The month-end e-mail run as a job: norvane-statements --email, --dry-run and
// --resend on a small demo company, against mail servers started here, and
// the statements screen's own E-mail button for comparison.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include <map>

#include "email_run.h"
#include "email_run_log.h"
#include "eventually.h"
#include "mail_server.h"
#include "norvane/admin/demo.h"
#include "norvane/data/connections.h"
#include "norvane/db/db.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"
#include "sendmail_u.h"
#include "sttm_dm_u.h"
#include "sttm_email_screen.h"
#include "sttm_frm_u.h"
#include "sttm_globals.h"

using namespace norvane;
using namespace norvane::sttm;
using norvane::testing::MailServer;
using norvane::testing::ReadMessage;
using norvane::testing_support::Eventually;
namespace fs = std::filesystem;

namespace norvane::sttm {
Tsttm_frm* sttm_frm = nullptr;
Tsttm_dm* sttm_dm = nullptr;
Tsendmail_frm* sendmail_frm = nullptr;
TSendMailDlg* SendMailDlg = nullptr;
}  // namespace norvane::sttm

namespace {

const QString kStatements = QStringLiteral(NORVANE_STATEMENTS_EXE);

struct Outcome {
    int status = -1;
    QString out, err;
};

// The demo installation, made anew for each test (a few seconds) so that
// tests may change its settings and clients.
class EmailJob : public ::testing::Test {
protected:
    void SetUp() override {
        admin::DemoOptions o;
        o.directory = dir_.filePath("demo").toStdString();
        o.programDir = dir_.path().toStdString();
        o.resourceDir = NORVANE_RESOURCE_DIR;
        o.clients = 8;
        o.dataRoot = ServerDataRoot();
        admin::BuildDemo(o);
        root_ = QString::fromStdString(o.directory);
        company_ = o.dataRoot.empty()
                       ? root_ + "/data/1"
                       : QString::fromStdString(data::CompanyDirectory(Setting("DataRoot").toStdString(), "1"));
        qputenv("NORVANE_SETTINGS", (root_ + "/norvane.ini").toUtf8());
        qunsetenv(kSmtpPasswordEnv);
        Set("Email Host", "127.0.0.1");
    }
    void TearDown() override { db::Session::Default().DropTemporaryDatabases(); }
    // Where the demo's data goes: empty for folders of its own.
    virtual std::string ServerDataRoot() { return {}; }

    // Puts Key=value into the settings' [Settings] section.
    void Set(const QString& key, const QString& value) {
        QFile f(root_ + "/norvane.ini");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        f.close();
        lines.erase(
            std::remove_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(key + "="); }),
            lines.end());
        lines.insert(lines.indexOf("[Settings]") + 1, key + "=" + value);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join('\n').toUtf8());
    }

    // The statements screen of the demo company, as the host shows it, and its
    // E-mail button pressed for the whole code range.
    void ClickScreenEmail(const std::function<void(Tsttm_frm&)>& duringRun = {}) {
        TLinkSection r;
        std::memset(&r, 0, sizeof r);
        r.CompanyCode = StrNew("1");
        r.CompanyName = StrNew("Démo");
        r.Language = 1;
        SetLinkSuffix(r, "ENG");
        r.PrinterIndex = StrNew("0");
        r.DataRoot = StrNew(Setting("DataRoot").toStdString());
        r.ProgramDir = StrNew(root_.toStdString());
        r.SessionId = 7;
        frame::LinkSection().Assign(r);
        LinkReleaseAll(r);
        ui::ScriptedBoxes boxes;
        boxes.fallback = [](const ui::BoxRequest& b) { return (b.buttons & ui::No) ? ui::No : ui::Ok; };
        auto* dm = new Tsttm_dm;
        sttm_dm = dm;
        auto* form = new Tsttm_frm;
        sttm_frm = form;
        sendmail_frm = new Tsendmail_frm;
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        ASSERT_TRUE(Eventually([&] { return form->startedUp(); }));
        form->Print_date->SetText("30/11/2026");
        if (duringRun) duringRun(*form);
        form->BitBtn2Click();
        delete sendmail_frm;
        sendmail_frm = nullptr;
        delete form;
        delete dm;
        sttm_frm = nullptr;
        sttm_dm = nullptr;
    }

    // A value of the settings' [Settings] section.
    QString Setting(const QString& key) const {
        QFile f(root_ + "/norvane.ini");
        if (!f.open(QIODevice::ReadOnly)) return {};
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
            if (line.startsWith(key + "=")) return line.mid(key.size() + 1).trimmed();
        }
        return {};
    }

    Outcome Run(QStringList args) {
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        p.setWorkingDirectory(dir_.path());
        args.prepend(root_);
        args.prepend("--installation");
        p.start(kStatements, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    // The run logs, oldest first (two runs in one second: "-2" sorts before ".csv").
    QStringList Logs() const {
        return QDir(company_).entryList({"stmtmail-*.csv"}, QDir::Files, QDir::Time | QDir::Reversed);
    }
    // The one run log that was not there before.
    QString NewLog(const QStringList& before) const {
        QStringList added;
        for (const QString& log : Logs())
            if (!before.contains(log)) added << log;
        return added.size() == 1 ? company_ + "/" + added.first() : QString();
    }

    // Changes some fields of clients of the demo.
    void EditClients(const std::map<std::string, std::map<std::string, std::string>>& changes) {
        db::Table cli("cli");
        cli.SetDatabaseName(company_.toStdString());
        cli.SetTableName("cli.DB");
        cli.Open();
        for (cli.First(); !cli.Eof(); cli.Next()) {
            auto it = changes.find(cli.FieldByName("Cli_code").AsString());
            if (it == changes.end()) continue;
            cli.Edit();
            for (const auto& [field, value] : it->second) {
                if (field == "Cli_email_statement")
                    cli.FieldByName(field).SetAsBoolean(value == "1");
                else if (field == "Cli_currency")
                    cli.FieldByName(field).SetAsInteger(std::stoi(value));
                else
                    cli.FieldByName(field).SetAsString(value);
            }
            cli.Post();
        }
        cli.Close();
        db::Session::Default().DropTemporaryDatabases();  // the company is the commands' now
    }

    // Every client's e-mail address, by code (what a run can reach).
    std::map<std::string, std::string> Addresses() {
        std::map<std::string, std::string> out;
        db::Table cli("cli");
        cli.SetDatabaseName(company_.toStdString());
        cli.SetTableName("cli.DB");
        cli.Open();
        for (cli.First(); !cli.Eof(); cli.Next()) {
            if (cli.FieldByName("Cli_email_statement").AsBoolean())
                out[cli.FieldByName("Cli_code").AsString()] = cli.FieldByName("Cli_email").AsString();
        }
        cli.Close();
        return out;
    }

    // A file in the test's folder holding `text`.
    QString WriteFile(const QString& name, const QByteArray& text) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return f.fileName();
    }

    QTemporaryDir dir_;
    QString root_, company_;
};

// What a mail program shows of a message, without what differs from one
// sending to the next (date, message id).
QJsonObject Shown(const QString& file) {
    QJsonObject m = ReadMessage(file);
    m.remove("date");
    m.remove("message_id");
    m.remove("header_names");
    return m;
}

std::map<QString, QJsonObject> ByRecipient(const QStringList& files) {
    std::map<QString, QJsonObject> out;
    for (const QString& f : files) {
        QJsonObject m = Shown(f);
        out[m["to"].toString()] = m;
    }
    return out;
}

// A snapshot of a folder: every file's name and content digest.
std::map<std::string, std::string> Snapshot(const QString& folder) {
    std::map<std::string, std::string> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith("-shm") || path.endsWith("-wal") || path.endsWith(".lck")) continue;  // the engine's own
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out[QDir(folder).relativeFilePath(path).toStdString()] =
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16).toStdString();
    }
    return out;
}

}  // namespace

TEST_F(EmailJob, EmailSendsWhatTheScreensRunSends) {
    auto screenServer = MailServer::StartAiosmtpd();
    auto batchServer = MailServer::StartAiosmtpd();
    const auto addresses = Addresses();
    ASSERT_GE(addresses.size(), 2u);
    // Both take the sender, subject and message from the settings; a settings
    // value is one line, the message's breaks written "\n".
    Set("Email User", "Comptabilité Boréal");
    Set("Email Return", "ar@example.com");
    Set("Email Stmt Subject", "Relevé de décembre");
    Set("Email Stmt Message", "Bonjour,\\nVoici votre relevé.");

    // The screen's E-mail button.
    Set("Email Port", QString::number(screenServer->Port()));
    ClickScreenEmail();
    const QStringList screenFiles = screenServer->WaitForMessages(static_cast<int>(addresses.size()));
    ASSERT_EQ(Logs().size(), 1);

    // The same run from the command line.
    Set("Email Port", QString::number(batchServer->Port()));
    const Outcome run = Run({"--email", "--print-date", "30/11/2026"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Sent " + QString::number(screenFiles.size()) + ",")) << run.out.toStdString();
    const QStringList batchFiles = batchServer->WaitForMessages(static_cast<int>(screenFiles.size()));
    ASSERT_EQ(batchFiles.size(), screenFiles.size());
    ASSERT_FALSE(screenFiles.isEmpty());
    const auto screen = ByRecipient(screenFiles), batch = ByRecipient(batchFiles);
    for (const auto& [to, message] : screen) {
        SCOPED_TRACE(to.toStdString());
        ASSERT_TRUE(batch.count(to));
        EXPECT_EQ(batch.at(to), message);
        EXPECT_EQ(message["attachments"].toArray().size(), 1);
        EXPECT_EQ(message["from_name"].toString(), "Comptabilité Boréal");
        EXPECT_EQ(message["from_address"].toString(), "ar@example.com");
        EXPECT_EQ(message["subject"].toString(), "Relevé de décembre");
        EXPECT_EQ(message["body_lines"].toArray().toVariantList().mid(3),
                  (QVariantList{"Bonjour,", "Voici votre relevé."}));
    }
    // Each run has its own log; no statement document is left behind.
    ASSERT_EQ(Logs().size(), 2);
    EXPECT_TRUE(QDir(company_).entryList({"stmt*.doc"}, QDir::Files).isEmpty());
    const auto logged = ReadEmailRunLog((company_ + "/" + Logs().last()).toStdString());
    for (const auto& c : logged) {
        if (c.outcome == EmailOutcome::Sent) {
            EXPECT_GT(c.documentBytes, 1000) << c.code;
        }
    }
}

TEST_F(EmailJob, ExitStatuses) {
    auto refusing = MailServer::StartFake("refuse", QString::fromStdString(Addresses().begin()->second));
    auto good = MailServer::StartAiosmtpd();
    struct Case {
        const char* name;
        QStringList args;
        QString port;
        QString host;
        int status;
        const char* says;
        QString security = {};
    };
    const Case cases[] = {
        {"paper without e-mail", {"--paper-for-others"}, "", "127.0.0.1", 2, "goes with --email"},
        {"no server", {"--email"}, QString::number(norvane::testing::ClosedPort()), "127.0.0.1", 1, "refused"},
        {"no host", {"--email"}, "25", "", 1, "incomplete"},
        {"a port that is not one", {"--email"}, "twenty-five", "127.0.0.1", 1, "not a port number"},
        {"one refused", {"--email"}, QString::number(refusing->Port()), "127.0.0.1", 3, "failed 1,"},
        {"all sent", {"--email"}, QString::number(good->Port()), "127.0.0.1", 0, "failed 0,"},
        {"security as typed, any case",
         {"--email"},
         QString::number(good->Port()),
         "127.0.0.1",
         0,
         "failed 0,",
         " STARTTLS-if-offered "},
        {"a security that is not one",
         {"--email"},
         QString::number(good->Port()),
         "127.0.0.1",
         1,
         "must be starttls-if-offered, starttls, tls or none, not \"ssl\"",
         "ssl"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Set("Email Port", k.port);
        Set("Email Host", k.host);
        Set("Email Security", k.security);
        const Outcome r = Run(k.args);
        EXPECT_EQ(r.status, k.status) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(k.says)) << (r.out + r.err).toStdString();
    }
}

TEST_F(EmailJob, DryRunChangesNothingAndSaysWhyEachClientIsLeftOut) {
    auto server = MailServer::StartAiosmtpd();
    Set("Email Port", QString::number(server->Port()));
    std::map<std::string, std::map<std::string, std::string>> changes;
    db::Table cli("cli");
    std::vector<std::string> all;
    cli.SetDatabaseName(company_.toStdString());
    cli.SetTableName("cli.DB");
    cli.Open();
    for (cli.First(); !cli.Eof(); cli.Next()) all.push_back(cli.FieldByName("Cli_code").AsString());
    cli.Close();
    cli.SetDatabaseName("");
    ASSERT_GE(all.size(), 6u);
    for (const std::string& c : all) changes[c] = {{"Cli_terr", "T1"}, {"Cli_currency", "0"}};
    changes[all[0]]["Cli_terr"] = "T2";
    changes[all[1]]["Cli_currency"] = "1";
    changes[all[1]]["Cli_current_bal"] = "1000";
    changes[all[2]]["Cli_current_bal"] = "5";
    changes[all[3]] = {
        {"Cli_terr", "T1"}, {"Cli_currency", "0"}, {"Cli_email", "not an address"}, {"Cli_email_statement", "1"}};
    changes[all[4]] = {{"Cli_terr", "T1"}, {"Cli_currency", "0"}, {"Cli_email", ""}, {"Cli_email_statement", "1"}};
    EditClients(changes);

    // The engine folds its journal into the database file when the last
    // program closes the company: compare from a moment after that.
    ASSERT_EQ(Run({"--dry-run", "--to", "!"}).status, 0);
    const auto before = Snapshot(company_);
    const Outcome r = Run({"--email", "--dry-run", "--format", "csv", "--territory", "T1", "--print-currency", "1",
                           "--min-balance", "10", "--print-date", "30/11/2026"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(Snapshot(company_), before);
    // A message is in the mailbox before the server acknowledges it, so a run
    // that has ended has left there everything it sent.
    EXPECT_TRUE(server->MessageFiles().isEmpty());

    std::map<std::string, QStringList> rows;
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], "client,name,selected,reason,delivery,address,pages,balance,total_due");
    for (const QString& l : lines.mid(1)) {
        // Names hold no comma in the demo; split plainly.
        const QStringList cells = l.split(',');
        rows[cells[0].toStdString()] = cells;
    }
    EXPECT_EQ(rows.size(), all.size());
    EXPECT_EQ(rows[all[0]].mid(2, 3), (QStringList{"no", "territory T2", "none"}));
    EXPECT_EQ(rows[all[1]].mid(2, 3), (QStringList{"no", "currency 1", "none"}));
    EXPECT_EQ(rows[all[2]].mid(2, 3), (QStringList{"no", "balance under the minimum", "none"}));
    EXPECT_EQ(rows[all[3]][4], "none");
    EXPECT_TRUE(rows[all[3]][5].startsWith("(not a valid address")) << rows[all[3]].join('|').toStdString();
    EXPECT_EQ(rows[all[4]][5], "(no address)");
    int selected = 0;
    for (const auto& [code, cells] : rows) {
        if (cells[2] == "yes") {
            ++selected;
            EXPECT_GT(cells[6].toInt(), 0) << code;
            EXPECT_FALSE(cells[8].isEmpty()) << code;
        }
    }
    EXPECT_GT(selected, 0);

    // The text table says the same for a person.
    const Outcome text = Run({"--email", "--dry-run", "--territory", "T1", "--print-date", "30/11/2026"});
    EXPECT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.startsWith("Client")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("territory T2"));
    EXPECT_EQ(Snapshot(company_), before);
}

TEST_F(EmailJob, ResendSendsOnlyToTheFailedClients) {
    const auto addresses = Addresses();
    ASSERT_GE(addresses.size(), 2u);
    const auto refusedOne = *addresses.begin();
    auto refusing = MailServer::StartFake("refuse", QString::fromStdString(refusedOne.second));
    Set("Email Port", QString::number(refusing->Port()));
    const Outcome first = Run({"--email", "--print-date", "30/11/2026"});
    ASSERT_EQ(first.status, 3) << first.err.toStdString();
    ASSERT_EQ(Logs().size(), 1);
    const QString log = company_ + "/" + Logs().first();

    auto good = MailServer::StartAiosmtpd();
    Set("Email Port", QString::number(good->Port()));
    const QStringList logsBefore = Logs();
    const Outcome again = Run({"--resend", log, "--print-date", "30/11/2026"});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    const QStringList files = good->MessageFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ReadMessage(files[0])["to"].toString().toStdString(), refusedOne.second);
    const QString secondLog = NewLog(logsBefore);
    ASSERT_FALSE(secondLog.isEmpty()) << Logs().join(' ').toStdString();
    const auto second = ReadEmailRunLog(secondLog.toStdString());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].code, refusedOne.first);
    EXPECT_EQ(second[0].outcome, EmailOutcome::Sent);

    // Nothing failed in the second run: nothing to send again.
    const Outcome none = Run({"--resend", secondLog});
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.contains("nothing to send again"));

    // A file that is not a run log.
    QFile bad(dir_.filePath("bad.csv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("client,amount\nC1,12\n");
    bad.close();
    const Outcome damaged = Run({"--resend", bad.fileName()});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_TRUE(damaged.err.contains("not an e-mail run log")) << damaged.err.toStdString();
    EXPECT_EQ(good->MessageFiles().size(), 1);
}

// A re-send goes only to the company its log was written for, makes the
// statements the first run made, and names every client it cannot reach.
TEST_F(EmailJob, ResendChecksTheLogsCompanyAndNamesWhatItCannotSend) {
    const auto addresses = Addresses();
    ASSERT_GE(addresses.size(), 2u);
    const auto refusedOne = *addresses.begin();
    auto refusing = MailServer::StartFake("refuse", QString::fromStdString(refusedOne.second));
    Set("Email Port", QString::number(refusing->Port()));
    ASSERT_EQ(Run({"--email", "--print-date", "30/11/2026"}).status, 3);
    ASSERT_EQ(Logs().size(), 1);
    QFile first(company_ + "/" + Logs().first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = first.readAll().split('\n');
    const QByteArray heading = lines[0], columns = lines[1];
    ASSERT_TRUE(heading.startsWith("norvane e-mail run log,company=1,location=")) << heading.toStdString();
    EXPECT_TRUE(heading.contains(",print date=30/11/2026,")) << heading.toStdString();
    auto failedRow = [](const std::string& code) {
        return QByteArray("2026-11-30T18:00:00,") + sttm::CsvField(code).c_str() + ",x@example.com,failed,550,0,\n";
    };

    auto good = MailServer::StartAiosmtpd();
    Set("Email Port", QString::number(good->Port()));
    struct Refused {
        const char* name;
        QByteArray heading;
        const char* says;
    };
    const QByteArray location =
        heading.mid(heading.indexOf("location="), heading.indexOf(",from=") - heading.indexOf("location="));
    const Refused refused[] = {
        {"another company", QByteArray(heading).replace("company=1,", "company=2,"), "is of company 2"},
        {"another place", QByteArray(heading).replace(location, "location=/elsewhere/data/1"), "/elsewhere/data/1"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const QString log = WriteFile("other.csv", r.heading + '\n' + columns + '\n' + failedRow(refusedOne.first));
        const Outcome o = Run({"--resend", log});
        EXPECT_EQ(o.status, 2) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(r.says)) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains("nothing is sent again")) << o.err.toStdString();
    }
    EXPECT_TRUE(good->MessageFiles().isEmpty());

    // Codes that are no client of the company are named, and the run says not
    // every client was reached; the one real client goes out, dated as the
    // first run dated it (the print date comes from the log).
    const QString log = WriteFile("mixed.csv", heading + '\n' + columns + '\n' + failedRow(refusedOne.first) +
                                                   failedRow("C9999") + failedRow("C0020 ") + failedRow("C00\n20"));
    const Outcome o = Run({"--resend", log});
    EXPECT_EQ(o.status, 3) << o.err.toStdString();
    for (const char* named : {"cannot send again to C9999: no client", "cannot send again to \"C0020 \"",
                              "cannot send again to \"C00\\n20\""}) {
        EXPECT_TRUE(o.err.contains(named)) << named << "\n" << o.err.toStdString();
    }
    const QStringList files = good->WaitForMessages(1);
    ASSERT_EQ(files.size(), 1);
    const QJsonObject m = ReadMessage(files[0]);
    EXPECT_EQ(m["to"].toString().toStdString(), refusedOne.second);
    const QByteArray document =
        QByteArray::fromBase64(m["attachments"].toArray()[0].toObject()["data"].toString().toLatin1());
    EXPECT_TRUE(document.contains("30/11/2026"));
}

// What a run log must be before a re-send reads it: a regular file, its
// heading near its start; anything else is refused at once.
TEST_F(EmailJob, ResendRefusesWhatIsNoRunLogWithoutWaitingOnIt) {
    const QString fifo = dir_.filePath("fifo.csv");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString zero = dir_.filePath("zero.csv");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    struct Case {
        QString path;
        const char* says;
    };
    const Case cases[] = {
        {dir_.path(), "it is a folder"},
        {fifo, "not a regular file"},
        {zero, "not a regular file"},
        {WriteFile("long.csv", QByteArray(2 << 20, 'x')), "no heading within"},
        {WriteFile("old.csv", "time,client,address,outcome,reply,document_bytes,detail\nt,C0010,a,failed,r,0,d\n"),
         "earlier version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const Outcome o = Run({"--resend", c.path});
        EXPECT_EQ(o.status, 2) << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(c.says)) << o.err.toStdString();
    }
}

// The dry run says for each client what the run then does, from one decision.
TEST_F(EmailJob, DryRunAndRunDecideEveryAddressAlike) {
    auto server = MailServer::StartAiosmtpd();
    Set("Email Port", QString::number(server->Port()));
    const std::map<std::string, std::map<std::string, std::string>> kinds = {
        {"C0010", {{"Cli_email", "valid@example.com"}, {"Cli_email_statement", "1"}}},
        {"C0020", {{"Cli_email", "not an address"}, {"Cli_email_statement", "1"}}},
        {"C0030", {{"Cli_email", "    "}, {"Cli_email_statement", "1"}}},
        {"C0040", {{"Cli_email", ""}, {"Cli_email_statement", "1"}}},
        {"C0050", {{"Cli_email", "off@example.com"}, {"Cli_email_statement", "0"}}},
    };
    EditClients(kinds);
    const QStringList range{"--from", "C0010", "--to", "C0050", "--print-date", "30/11/2026"};
    const Outcome dry = Run(QStringList{"--email", "--dry-run", "--format", "csv"} + range);
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    const Outcome run = Run(QStringList{"--email"} + range);
    EXPECT_EQ(run.status, 3) << run.err.toStdString();  // the address that is none fails
    std::map<std::string, std::string> said, done;
    for (const QString& line : dry.out.split('\n', Qt::SkipEmptyParts).mid(1)) {
        const QStringList cells = line.split(',');
        const QString address = cells.value(5);
        said[cells[0].toStdString()] = address.startsWith("(not a valid")             ? "failed"
                                       : address == "(no address)"                    ? "no address"
                                       : address.isEmpty() || address.startsWith("(") ? "not e-mailed"
                                       : cells[3] == "nothing to state"               ? "nothing to send"
                                       : cells[4] == "e-mail"                         ? "sent"
                                                                                      : cells[4].toStdString();
    }
    for (const auto& c : ReadEmailRunLog((company_ + "/" + Logs().last()).toStdString()))
        done[c.code] = sttm::OutcomeWord(c.outcome);
    EXPECT_EQ(said, done);
    EXPECT_EQ(done, (std::map<std::string, std::string>{{"C0010", "sent"},
                                                        {"C0020", "failed"},
                                                        {"C0030", "no address"},
                                                        {"C0040", "no address"},
                                                        {"C0050", "not e-mailed"}}));
    EXPECT_EQ(server->WaitForMessages(1).size(), 1);
}

// While the run waits on the server, no run button can start a second one.
TEST_F(EmailJob, ScreenRunButtonsStayOffWhileTheRunTalksToTheServer) {
    auto server = MailServer::StartFake("slow", "0.3");
    Set("Email Port", QString::number(server->Port()));
    std::vector<bool> seen;
    ClickScreenEmail([&](Tsttm_frm& form) {
        auto* probe = new QTimer(&form);
        QObject::connect(probe, &QTimer::timeout, [&seen, &form] {
            for (QPushButton* b : {form.BitBtn2, form.Button1, form.Button2, form.ExportButton, form.Exit_btn})
                seen.push_back(b->isEnabled());
        });
        probe->start(100);
    });
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 0);
}

TEST_F(EmailJob, SecureServerWithLoginCaFileAndPasswordFile) {
    auto server = MailServer::StartSecure("starttls-auth", "ar-desk", "Tr0ub4dor&3");
    Set("Email Port", QString::number(server->Port()));
    Set("Email Security", "starttls");
    Set("Email CA File", server->CertificatePath());
    Set("Email Login", "ar-desk");
    const QString passwordFile = dir_.filePath("smtp-password");
    {
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Tr0ub4dor&3\n");
    }
    Set("Email Password File", passwordFile);

    // Readable by others: refused before anything is sent.
    ::chmod(passwordFile.toLocal8Bit().constData(), 0644);
    Outcome r = Run({"--email", "--print-date", "30/11/2026"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("may be read by others")) << r.err.toStdString();
    EXPECT_TRUE(server->LoginAttempts().isEmpty());

    ::chmod(passwordFile.toLocal8Bit().constData(), 0600);
    r = Run({"--email", "--print-date", "30/11/2026"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const int sent = static_cast<int>(Addresses().size());
    EXPECT_EQ(server->WaitForMessages(sent).size(), sent);
    EXPECT_FALSE((r.out + r.err).contains("Tr0ub4dor"));

    // A wrong password (from the environment this time) is the run's outcome
    // and every client's in the log.
    Set("Email Password File", "");
    const QStringList earlier = Logs();
    qputenv(kSmtpPasswordEnv, "wrong");
    r = Run({"--email", "--print-date", "30/11/2026"});
    qunsetenv(kSmtpPasswordEnv);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("refused the login of ar-desk")) << r.err.toStdString();
    QStringList fresh = Logs();
    for (const QString& l : earlier) fresh.removeAll(l);
    ASSERT_EQ(fresh.size(), 1);
    const auto logged = ReadEmailRunLog((company_ + "/" + fresh.first()).toStdString());
    ASSERT_FALSE(logged.empty());
    int notReached = 0;
    for (const auto& c : logged) {
        // Those the run would send nothing to keep their own outcome.
        if (c.outcome == EmailOutcome::Skipped || c.outcome == EmailOutcome::NoAddress) continue;
        ++notReached;
        EXPECT_EQ(c.outcome, EmailOutcome::NotReached);
        EXPECT_NE(c.detail.find("refused the login"), std::string::npos);
    }
    EXPECT_EQ(notReached, sent);
    EXPECT_EQ(server->MessageFiles().size(), sent);
}

// Boxes holding several addresses and names go out as one message each; a
// recipient the server refuses among others is named in the log, and the
// client is sent as long as one address took the message.
TEST_F(EmailJob, SeveralAddressesInOneBoxAndTheRecipientsTheServerRefuses) {
    auto server = MailServer::StartFake("refuse", "gone@example.com");
    Set("Email Port", QString::number(server->Port()));
    Set("Email Connections", "1");  // this peer serves one connection at a time
    EditClients({
        {"C0010", {{"Cli_email", "Comptes <a@x.example>; gone@example.com"}, {"Cli_email_statement", "1"}}},
        {"C0020", {{"Cli_email", "gone@example.com"}, {"Cli_email_statement", "1"}}},
        {"C0030", {{"Cli_email", "\"Dupont, Marie\" <m@société.example>"}, {"Cli_email_statement", "1"}}},
        {"C0040", {{"Cli_email", "a@x.example; not an address"}, {"Cli_email_statement", "1"}}},
    });
    const QStringList range{"--from", "C0010", "--to", "C0040", "--print-date", "30/11/2026"};
    const Outcome dry = Run(QStringList{"--email", "--dry-run", "--format", "csv"} + range);
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("Comptes <a@x.example>; gone@example.com")) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains("(not a valid address: a@x.example; not an address)")) << dry.out.toStdString();
    const Outcome run = Run(QStringList{"--email"} + range);
    EXPECT_EQ(run.status, 3) << run.err.toStdString();
    std::map<std::string, std::string> outcomes, details;
    for (const auto& c : ReadEmailRunLog((company_ + "/" + Logs().last()).toStdString())) {
        outcomes[c.code] = sttm::OutcomeWord(c.outcome);
        details[c.code] = c.detail;
    }
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{
                            {"C0010", "sent"}, {"C0020", "failed"}, {"C0030", "sent"}, {"C0040", "failed"}}));
    EXPECT_NE(details["C0010"].find("refused: gone@example.com (550 5.1.1"), std::string::npos) << details["C0010"];
    EXPECT_NE(details["C0020"].find("refused: gone@example.com"), std::string::npos) << details["C0020"];
    QStringList to;
    for (const QString& file : server->WaitForMessages(2)) to << ReadMessage(file)["to"].toString();
    to.sort();
    EXPECT_EQ(to,
              (QStringList{"\"Dupont, Marie\" <m@xn--socit-esab.example>", "Comptes <a@x.example>, gone@example.com"}));
}

// OAuth2 sign-in: the token comes from the command the settings name, goes to
// the server only over TLS, and shows nowhere.
TEST_F(EmailJob, OAuth2SignInWithATokenCommand) {
    auto server = MailServer::StartSecure("other-auth", "ar-desk", "ya29.a0-Tok3n");
    Set("Email Port", QString::number(server->Port()));
    Set("Email Security", "starttls");
    Set("Email CA File", server->CertificatePath());
    Set("Email Login", "ar-desk");
    Set("Email Auth", "xoauth2");
    struct Case {
        const char* name;
        QString command;
        int status;
        const char* says;  // in the terminal's output
    };
    const Case cases[] = {
        {"no command", "", 1, "no \"Email Token Command\" is set"},
        {"a command that fails", "/bin/sh -c 'echo not signed in >&2; exit 4'", 1,
         "failed (exit code 4): not signed in"},
        {"a command that is not there", "/nonexistent/mail-token --account ar", 1, "cannot be started"},
        {"a token the service refuses", "/bin/echo stale-token", 1, "refused the OAuth2 sign-in of ar-desk: 535"},
        {"the right token", "/bin/echo 'ya29.a0-Tok3n'", 0, "failed 0,"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Set("Email Token Command", k.command);
        const Outcome r = Run({"--email", "--print-date", "30/11/2026"});
        EXPECT_EQ(r.status, k.status) << r.err.toStdString();
        EXPECT_TRUE((r.out + r.err).contains(k.says)) << (r.out + r.err).toStdString();
        EXPECT_FALSE((r.out + r.err).contains("ya29.a0-Tok3n"));
    }
    const int sent = static_cast<int>(Addresses().size());
    EXPECT_EQ(server->WaitForMessages(sent).size(), sent);
    for (const QString& log : Logs()) {
        QFile f(company_ + "/" + log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("ya29.a0-Tok3n")) << log.toStdString();
    }
    EXPECT_TRUE(server->LoginAttempts().contains("XOAUTH2 ar-desk"));
}

// The demo company on the tests' PostgreSQL server: the company has no folder
// here, yet the dry run and the e-mail run open it as the statement run does.
class EmailJobOnServer : public EmailJob {
protected:
    std::string ServerDataRoot() override {
        const char* server = std::getenv("NORVANE_TEST_PG");
        if (!server || !*server) {
            ADD_FAILURE() << "NORVANE_TEST_PG is not set: run through ctest, whose fixture starts the tests' own "
                             "PostgreSQL server";
            return {};
        }
        const std::string uri = server;
        dbname_ = "email_job_" + std::to_string(QCoreApplication::applicationPid());
        Sql(uri, "DROP DATABASE IF EXISTS " + dbname_ + " WITH (FORCE)");
        Sql(uri, "CREATE DATABASE " + dbname_);
        return uri.substr(0, uri.rfind('/') + 1) + dbname_;
    }
    void TearDown() override {
        EmailJob::TearDown();
        if (!dbname_.empty())
            Sql(std::getenv("NORVANE_TEST_PG"), "DROP DATABASE IF EXISTS " + dbname_ + " WITH (FORCE)");
    }
    static void Sql(const std::string& uri, const std::string& sql) {
        QProcess p;
        p.start("psql",
                {"-v", "ON_ERROR_STOP=1", "-q", QString::fromStdString(uri), "-c", QString::fromStdString(sql)});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    std::string dbname_;
};

TEST_F(EmailJobOnServer, DryRunAndEmailOpenTheCompanyAsTheStatementRunDoes) {
    auto server = MailServer::StartAiosmtpd();
    Set("Email Port", QString::number(server->Port()));

    const Outcome dry = Run({"--email", "--dry-run", "--format", "csv", "--print-date", "30/11/2026"});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    int emailed = 0;
    for (const QString& line : dry.out.split('\n', Qt::SkipEmptyParts).mid(1)) {
        if (line.split(',').value(4) == "e-mail") ++emailed;
    }
    ASSERT_GT(emailed, 0) << dry.out.toStdString();
    EXPECT_TRUE(server->MessageFiles().isEmpty());

    // The run log goes to the current folder; no statement document stays anywhere.
    const Outcome run = Run({"--email", "--print-date", "30/11/2026"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("Sent " + QString::number(emailed) + ",")) << run.out.toStdString();
    const QStringList files = server->WaitForMessages(emailed);
    ASSERT_EQ(files.size(), emailed);
    EXPECT_EQ(ReadMessage(files[0])["attachments"].toArray().size(), 1);
    const QStringList logs = QDir(dir_.path()).entryList({"stmtmail-*.csv"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const auto logged = ReadEmailRunLog(dir_.filePath(logs[0]).toStdString());
    EXPECT_EQ(
        std::count_if(logged.begin(), logged.end(), [](const auto& c) { return c.outcome == EmailOutcome::Sent; }),
        emailed);
    EXPECT_TRUE(QDir(dir_.path()).entryList({"stmt*.doc"}, QDir::Files).isEmpty());
}

// The screen's E-mail button on the server company: the run log goes to the
// user's own data folder for the program, the documents to a folder of the
// run's own that goes with it.
TEST_F(EmailJobOnServer, ScreenEmailRunSendsAndLogsWithoutACompanyFolder) {
    auto server = MailServer::StartAiosmtpd();
    Set("Email Port", QString::number(server->Port()));
    const QString data = dir_.filePath("xdg-data"), temp = dir_.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    const auto addresses = Addresses();
    ASSERT_FALSE(addresses.empty());

    ClickScreenEmail();
    const QStringList files = server->WaitForMessages(static_cast<int>(addresses.size()));
    ASSERT_EQ(files.size(), addresses.size());
    for (const QString& f : files) EXPECT_EQ(ReadMessage(f)["attachments"].toArray().size(), 1) << f.toStdString();

    QStringList logs;
    QDirIterator it(data, {"stmtmail-*.csv"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) logs << it.next();
    ASSERT_EQ(logs.size(), 1) << "run logs under " << data.toStdString();
    const auto logged = ReadEmailRunLog(logs[0].toStdString());
    EXPECT_EQ(
        std::count_if(logged.begin(), logged.end(), [](const auto& c) { return c.outcome == EmailOutcome::Sent; }),
        static_cast<long>(addresses.size()));
    if (oldTemp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(", ").toStdString();
}

// Where a server company's run logs go: a folder per company, named so that a
// clerk recognises it, and never with the login or password of its address.
TEST(ServerCompanyFolder, OneReadableFolderPerCompanyWithoutItsSecrets) {
    auto name = [](const char* uri) {
        const auto place = db::DescribeServerLocation(uri);
        return place ? SttmEmailScreen::ServerCompanyFolderName(*place).toStdString() : std::string("(a folder)");
    };
    EXPECT_EQ(name("/home/ar/data/1"), "(a folder)");
    const std::string office = name("postgresql://clerk:s3cret@db.office.example:5432/norvane/data1");
    EXPECT_EQ(office.rfind("db.office.example_5432_norvane_data1-", 0), 0u) << office;
    EXPECT_EQ(office.find("s3cret"), std::string::npos);
    EXPECT_EQ(office.find("clerk"), std::string::npos);
    // A new password or another clerk: the same company, the same folder.
    EXPECT_EQ(name("postgresql://other:n3w@db.office.example:5432/norvane/data1"), office);
    EXPECT_EQ(name("postgresql://db.office.example:5432/norvane?password=x#data1"),
              name("postgresql://db.office.example:5432/norvane?password=y#data1"));

    struct Case {
        const char *a, *b;  // two companies that must not share a folder
    };
    for (const Case c : {
             Case{"postgresql://db.office.example/norvane/data1", "postgresql://db.office.example/norvane/data2"},
             Case{"postgresql://one.example/norvane/data1", "postgresql://two.example/norvane/data1"},
             Case{"postgresql://host?dbname=a#data1", "postgresql://host?dbname=b#data1"},
         }) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_NE(name(c.a), name(c.b));
    }

    // A socket folder as host reads as a name; nothing can climb out of run-logs/.
    const std::string socket = name("postgresql://postgres@%2Fvar%2Frun%2Fpostgresql/norvane/data1");
    EXPECT_EQ(socket.rfind("var_run_postgresql_norvane_data1-", 0), 0u) << socket;
    for (const db::ServerPlace& odd :
         {db::ServerPlace{"../../etc", "", "..", "x"}, db::ServerPlace{"/", "", "", "public"}, db::ServerPlace{}}) {
        const std::string n = SttmEmailScreen::ServerCompanyFolderName(odd).toStdString();
        SCOPED_TRACE(n);
        EXPECT_FALSE(n.empty());
        EXPECT_EQ(n.find('/'), std::string::npos);
        EXPECT_NE(n.front(), '.');
    }
}
