// The E-mail run against real company tables and a real SMTP server. The
// report is a stand-in that writes a one-line document for the one client the
// screen's range names, so what arrives can be compared byte for byte.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <map>

#include "db_email_client_table.h"
#include "email_run.h"
#include "email_run_log.h"
#include "eventually.h"
#include "mail_server.h"
#include "norvane/data/company_folder.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"
#include "norvane/smtp/smtp_error.h"
#include "sendmail_u.h"
#include "sendmaildlg_u.h"

using namespace norvane;
using namespace norvane::sttm;
using norvane::testing::MailServer;
using norvane::testing::ReadMessage;
using norvane::testing_support::Eventually;

namespace {

// A client record as AddClients stores it. The defaults let a test give just code, address and
// flag: such a row has a balance of 500, territory "T1" and currency 0, so it passes whenever the
// screen's filters are left blank. It must stay an aggregate, because the tests fill it from brace
// lists by position.
struct ClientRow {
    const char* code;
    const char* email;
    bool emailStatement;
    double balance = 500;
    const char* terr = "T1";
    int currency = 0;
};

// The statements screen as the run sees it.
class TestScreen final : public EmailRunScreen {
public:
    TestScreen(std::string folder, db::Table& cli) : folder_(std::move(folder)), clients_(cli) {
        widget.setWindowTitle("Account statements");
    }
    QWidget* Widget() override { return &widget; }
    int Language() const override { return 1; }
    // Lines count from 0. at() throws for a line past the end of the list, so a run that asks for
    // a text the screen does not have fails the test instead of reading past it.
    std::string Message(int line) const override { return messages.at(line); }
    EmailSenderSettings SenderFields() const override { return sender; }
    std::string From_client() const override { return from; }
    std::string To_Client() const override { return to; }
    std::string Territory() const override { return territory; }
    std::string Min_bal() const override { return minBal; }
    int printCurrency() const override { return printPosition; }
    // The whole text must be an amount. "100" gives raw 1000000; "12x" stops after two of three
    // characters and gives nothing; "abc" makes stod throw, which the catch turns into nothing as
    // well. Blank text also ends in the catch, so the rule that a blank minimum selects everybody
    // cannot come from here.
    std::optional<Currency> ParseMoney(std::string_view text) const override {
        try {
            std::size_t used = 0;
            const double v = std::stod(std::string(text), &used);
            if (used != text.size()) return std::nullopt;
            // Raw amounts are ten-thousandths. The half is added before the cast because the cast
            // cuts off: 99.99 * 10000 may lie just under 999900 in binary and would become 999899.
            // For negative amounts the half is subtracted, so both signs round away from zero.
            return Currency::FromRaw(static_cast<std::int64_t>(v * 10000 + (v < 0 ? -0.5 : 0.5)));
        } catch (...) {
            return std::nullopt;
        }
    }
    // Narrows both ends of the range to one code. This is how the report side learns whose turn it
    // is: StandInDocuments reads From_client back as the current client. Nothing here restores the
    // old range, so after a run the screen still names the last client.
    void SetClientRange(const std::string& code) override { from = to = code; }
    void ClearPrintDialog() override { printDialog = false; }
    bool CheckParameters() override { return parametersOk; }
    // Keeps the whole history, not the last state, so a test can see that the buttons went off and
    // then on again. It grows over several runs on one screen: two runs give false, true, false,
    // true.
    void SetButtonsEnabled(bool enabled) override { buttons.push_back(enabled); }
    void CloseScreen() override { closed = true; }
    // Only this folder follows folderOverride. DocumentFolder stays on the real one, so a test can
    // make the run log impossible to create while the documents still have a valid place.
    std::string CompanyFolder() const override { return folderOverride.empty() ? folder_ : folderOverride; }
    std::string DocumentFolder() const override { return folder_; }
    std::string PrinterIndex() const override { return "0"; }
    // Uses a new table object on each call, so a table deleted between two runs of the same test
    // counts as missing in the second.
    bool CompanyTableExists(const std::string& name) const override {
        db::Table t;
        t.SetDatabaseName(folder_);
        t.SetTableName(name);
        return t.Exists();
    }
    EmailClientTable& Clients() override { return clients_; }
    std::string CompanyCode() const override { return "1"; }

    QWidget widget;
    // The run picks these by index, so their order matters. The last two are halves of one
    // sentence: the box is expected to read "An e-mail layout table is missing.", joined with a
    // space.
    std::vector<std::string> messages{"Print the statements of clients without e-mail?", "E-mail run finished.",
                                      "E-mail settings are incomplete.", "An e-mail layout table", "is missing."};
    // Filled by position: a changed field order in EmailSenderSettings would move these texts into
    // the wrong fields without a compile error. The port is not among them; Run puts it on the
    // mail form. The three message lines are expected as the last three lines of the mail's body.
    EmailSenderSettings sender{"Service comptable", "127.0.0.1", "ar@norvane.example", "Your statement",
                               "Line one\nLine two\nLine three"};
    std::string from, to, territory, minBal;
    int printPosition = 0;
    bool parametersOk = true, printDialog = true, closed = false;
    std::vector<bool> buttons;
    std::string folderOverride;  // where the run log goes, when not the company folder

private:
    std::string folder_;
    DbEmailClientTable clients_;
};

// The report side: writes "stmt<code>.doc" for the client the range names.
class StandInDocuments final : public StatementDocuments {
public:
    explicit StandInDocuments(TestScreen& screen) : screen_(screen) {}
    // Checks that the range was narrowed to a single client before the report is prepared. The
    // codes collected here are the list of clients that had a turn, in order, which the selection
    // tests compare.
    void PrepareReport() override {
        EXPECT_EQ(screen_.From_client(), screen_.To_Client());
        prepared.push_back(screen_.From_client());
    }
    // Records the call before anything can go wrong, so a turn that throws still shows in log and
    // targets. Then the client's fault runs, then the case of an empty statement returns 0. Only
    // after these is "<target>.doc" written and 1 returned, so neither a fault nor an empty
    // statement leaves a file behind.
    int ExportEmailStatement(const std::string& target) override {
        const std::string code = screen_.From_client();
        log.push_back("export " + code);
        targets.push_back(target);
        if (auto f = faults.find(code); f != faults.end()) f->second();
        if (emptyFor == code) return 0;
        // Claims one document without making the file. The run has to notice that by itself and
        // give the client the outcome Failed; client B7 in the address test relies on this.
        if (writeNothingFor == code) return 1;
        // The last line is a lone dot, which SMTP takes for the end of a message when it is sent
        // raw, and the line ends are bare LF. If either were altered or cut on the way, the
        // attachment would no longer equal the copy kept in written.
        const QByteArray bytes = "{\\rtf1 Statement of " + QByteArray::fromStdString(code) + " \\'e9}\n.\n";
        QFile f(QString::fromStdString(target + ".doc"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        written[code] = bytes;
        return 1;
    }
    // Shares faults and emptyFor with the export, so one setting acts on a client whichever way
    // the statement goes. The printer number goes into the log line, for example "print C0010 on
    // 0" for the screen's PrinterIndex "0".
    int PrintPaperStatement(int printer) override {
        const std::string code = screen_.From_client();
        log.push_back("print " + code + " on " + std::to_string(printer));
        if (auto f = faults.find(code); f != faults.end()) f->second();
        return emptyFor == code ? 0 : 1;
    }
    void FreeReport() override {}

    std::vector<std::string> prepared, log, targets;
    std::map<std::string, QByteArray> written;
    // Each names one client at a time. emptyFor makes both export and print report 0 documents;
    // writeNothingFor affects the export only.
    std::string writeNothingFor, emptyFor;
    std::map<std::string, std::function<void()>> faults;  // thrown in that client's turn

private:
    TestScreen& screen_;
};

class MailRunTest : public ::testing::Test {
protected:
    // The order matters: the company tables must exist before cli_ is used, the screen is built on
    // cli_, and the document side keeps a reference to the screen. The table is left closed, and
    // AddClients opens it when needed.
    void SetUp() override {
        folder_ = root_.filePath("1").toStdString();
        data::CreateTables(folder_, data::Place::Company, true);
        cli_.SetDatabaseName(folder_);
        cli_.SetTableName("cli.DB");
        screen_ = std::make_unique<TestScreen>(folder_, cli_);
        docs_ = std::make_unique<StandInDocuments>(*screen_);
        mail_ = std::make_unique<Tsendmail_frm>();
        // Short limits keep the tests with a mute or vanishing server quick. The value also shows
        // in a text: the test of unreachable servers looks for "within 2 s", so a change here
        // needs a change there.
        mail_->NMSMTP1.TimeoutMs = 2000;
        mail_->NMSMTP1.DataTimeoutMs = 2000;
        box_ = std::make_unique<TSendMailDlg>();
        // Answers each box for which a test scripts nothing else: one with a Yes button gets
        // answer_, others get Ok. The lambda holds this and reads answer_ when the box opens, so a
        // test may set it after SetUp.
        boxes_.fallback = [this](const ui::BoxRequest& r) { return (r.buttons & ui::Yes) ? answer_ : ui::Ok; };
    }
    // An ASSERT leaves a test early and may leave the table open, so it is closed here before the
    // databases go. The session is reached through Default() and not owned by the fixture, so its
    // temporary databases have to be dropped by hand.
    void TearDown() override {
        if (cli_.Active()) cli_.Close();
        db::Session::Default().DropTemporaryDatabases();
    }

    // Stores the rows and closes the table again; after a run the tests check that it is closed as
    // well. The name and contact are made up here because they become the first lines of each
    // mail: C0012 is greeted with "Société C0012" and "Mme Côté".
    void AddClients(std::initializer_list<ClientRow> rows) {
        cli_.Open();
        for (const ClientRow& r : rows) {
            cli_.Append();
            cli_.FieldByName("Cli_code").SetAsString(r.code);
            cli_.FieldByName("Cli_name").SetAsString(std::string("Société ") + r.code);
            cli_.FieldByName("Cli_contact").SetAsString("Mme Côté");
            cli_.FieldByName("Cli_terr").SetAsString(r.terr);
            // Rounds to the nearest ten-thousandth, so 99.99 is stored as exactly 999900 and stays
            // below a minimum of 100 by its true margin.
            cli_.FieldByName("Cli_current_bal").SetAsCurrency(Currency::FromRaw(std::llround(r.balance * 10000)));
            cli_.FieldByName("Cli_currency").SetAsInteger(r.currency);
            cli_.FieldByName("Cli_email").SetAsString(r.email);
            cli_.FieldByName("Cli_email_statement").SetAsBoolean(r.emailStatement);
            cli_.Post();
        }
        cli_.Close();
    }

    // The port travels through the form's Edit2, while the host comes from the screen's sender
    // fields. Each call builds a new EmailRun, so a test can run several times on one fixture. An
    // empty result means that the run stopped before it began its work; a server that could not be
    // reached still gives a result, with connected false.
    std::optional<EmailRunResult> Run(int port) {
        mail_->Edit2->setText(QString::number(port));
        EmailRun run(*screen_, *docs_, mail_.get(), box_.get());
        return run.Execute();
    }

    // Statement documents still lying in the company folder. The tests expect none after a run,
    // whether the client's mail was sent or failed. Run logs do not match, since they end in .csv.
    QStringList Documents() const {
        return QDir(QString::fromStdString(folder_)).entryList({"stmt*.doc"}, QDir::Files);
    }

    // Drops the order of the entries and keeps one outcome per code; if a code came twice, the
    // later one would win. Comparing the whole map also catches a client that is missing or should
    // not be there.
    static std::map<std::string, EmailOutcome> Outcomes(const EmailRunResult& r) {
        std::map<std::string, EmailOutcome> m;
        for (const auto& e : r.entries) m[e.code] = e.outcome;
        return m;
    }

    // Members are destroyed in reverse order, and the declarations rely on it: docs_ refers to
    // screen_, screen_ was built on cli_, and the folder on disk must outlast all of them. Keep
    // root_ first and docs_ after screen_.
    QTemporaryDir root_;
    std::string folder_;
    db::Table cli_;
    std::unique_ptr<TestScreen> screen_;
    std::unique_ptr<StandInDocuments> docs_;
    std::unique_ptr<Tsendmail_frm> mail_;
    std::unique_ptr<TSendMailDlg> box_;
    ui::ScriptedBoxes boxes_;
    ui::Button answer_ = ui::No;
};

// Eight clients in code order. C0005 and C0025 have both address and flag but lie outside C0010 to
// C0020, so a range that is ignored shows up as extra mails: four instead of two. Being a
// namespace-scope object, the list keeps its backing array alive for the whole program; a list
// returned from a function would not.
const std::initializer_list<ClientRow> kRange = {
    {"C0005", "early@example.com", true}, {"C0010", "", false},
    {"C0012", "c12@example.com", true},   {"C0013", "", true},  // flagged, no address
    {"C0014", "c14@example.com", false},                        // address, not flagged
    {"C0015", "c15@example.com", true},   {"C0020", "", false},
    {"C0025", "late@example.com", true},
};

QStringList Lines(const QJsonObject& m) {
    QStringList out;
    for (const auto& l : m["body_lines"].toArray()) out << l.toString();
    return out;
}

}  // namespace

// The plain case with the answer "No": six clients lie in the range, and only C0012 and C0015 have
// both flag and address. The other four get their turn and a log row but neither mail nor paper.
TEST_F(MailRunTest, RangeSendsOneMessagePerEmailClientWithItsOwnDocument) {
    auto server = MailServer::StartAiosmtpd();
    AddClients(kRange);
    screen_->from = "C0010";
    screen_->to = "C0020";
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);

    const QStringList files = server->WaitForMessages(2);
    ASSERT_EQ(files.size(), 2);
    QStringList attachmentNames;
    for (const QString& file : files) {
        const QJsonObject m = ReadMessage(file);
        const QJsonArray att = m["attachments"].toArray();
        ASSERT_EQ(att.size(), 1);
        const QString name = att[0].toObject()["filename"].toString();
        attachmentNames << name;
        // Takes the client code out of the attachment name: "stmtC0012.doc" without its first four
        // characters gives "C0012". This ties each mail to its own client, so swapped documents or
        // recipients fail the checks below.
        const std::string code = name.mid(4, 5).toStdString();
        EXPECT_EQ(QByteArray::fromBase64(att[0].toObject()["data"].toString().toLatin1()), docs_->written[code]);
        EXPECT_EQ(m["to"].toString(), code == "C0012" ? "c12@example.com" : "c15@example.com");
        EXPECT_EQ(m["from_name"].toString(), "Service comptable");
        EXPECT_EQ(m["from_address"].toString(), "ar@norvane.example");
        EXPECT_EQ(m["subject"].toString(), "Your statement");
        EXPECT_EQ(m["x_mailer"].toString(), "NetMasters SMTP Demo");
        // The body starts with the client's name, the contact and a line holding one blank; the
        // sender's message follows line by line.
        EXPECT_EQ(Lines(m), (QStringList{"Société " + QString::fromStdString(code), "Mme Côté", " ", "Line one",
                                         "Line two", "Line three"}));
    }
    // The names are sorted first, so the check does not depend on the order in which the message
    // files are listed.
    attachmentNames.sort();
    EXPECT_EQ(attachmentNames, (QStringList{"stmtC0012.doc", "stmtC0015.doc"}));
    EXPECT_TRUE(Documents().isEmpty());

    // Every client of the range had its turn; the screen shows the last one.
    EXPECT_EQ(docs_->prepared, (std::vector<std::string>{"C0010", "C0012", "C0013", "C0014", "C0015", "C0020"}));
    EXPECT_EQ(screen_->from, "C0020");
    EXPECT_EQ(screen_->to, "C0020");
    EXPECT_FALSE(screen_->printDialog);
    EXPECT_TRUE(screen_->closed);
    EXPECT_EQ(screen_->buttons, (std::vector<bool>{false, true}));
    EXPECT_FALSE(mail_->NMSMTP1.Connected());
    EXPECT_FALSE(cli_.Active());

    EXPECT_EQ(result->sent, 2);
    EXPECT_EQ(result->printed, 0);
    EXPECT_EQ(result->failed, 0);
    EXPECT_EQ(Outcomes(*result), (std::map<std::string, EmailOutcome>{{"C0010", EmailOutcome::Skipped},
                                                                      {"C0012", EmailOutcome::Sent},
                                                                      {"C0013", EmailOutcome::NoAddress},
                                                                      {"C0014", EmailOutcome::Skipped},
                                                                      {"C0015", EmailOutcome::Sent},
                                                                      {"C0020", EmailOutcome::Skipped}}));
    // The question must be the first box and the summary the last; further boxes between them
    // would be accepted here.
    ASSERT_GE(boxes_.count(), 2);
    EXPECT_EQ(boxes_.boxes()[0].text, "Print the statements of clients without e-mail?");
    EXPECT_TRUE(boxes_.lastText().startsWith("E-mail run finished."));
    EXPECT_TRUE(boxes_.lastText().contains("Sent: 2, printed: 0, nothing to send: 0, failed: 0."));

    // The run log: one file of this run, every selected client in it.
    const QStringList logs = QDir(QString::fromStdString(folder_)).entryList({"stmtmail-*.csv"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression("^stmtmail-\\d{8}-\\d{6}\\.csv$").match(logs[0]).hasMatch())
        << logs[0].toStdString();
    EXPECT_EQ(result->logFile, folder_ + "/" + logs[0].toStdString());
    const auto logged = ReadEmailRunLog(result->logFile);
    // Rows follow the client codes, so row 0 is C0010, row 1 is C0012 and row 2 is C0013. Clients
    // who got nothing have a row too, which makes six rows for two mails.
    ASSERT_EQ(logged.size(), 6u);
    EXPECT_EQ(logged[1].code, "C0012");
    EXPECT_EQ(logged[1].outcome, EmailOutcome::Sent);
    EXPECT_EQ(logged[1].address, "c12@example.com");
    // 250 is the SMTP code for a completed action, so the row holds the server's own acceptance
    // and not just the run's opinion.
    EXPECT_EQ(logged[1].reply.substr(0, 3), "250");
    EXPECT_EQ(logged[1].documentBytes, docs_->written["C0012"].size());
    EXPECT_EQ(logged[2].outcome, EmailOutcome::NoAddress);
}

TEST_F(MailRunTest, AnswerYesPrintsTheOthersInCodeOrderBetweenTheMails) {
    auto server = MailServer::StartAiosmtpd();
    AddClients(kRange);
    screen_->from = "C0010";
    screen_->to = "C0020";
    answer_ = ui::Yes;
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);
    // One log for both ways shows that mail and paper alternate in a single pass over the clients.
    // The flagged C0013 without an address and the unflagged C0014 with one both go to paper,
    // which makes four printed with C0010 and C0020.
    EXPECT_EQ(docs_->log, (std::vector<std::string>{"print C0010 on 0", "export C0012", "print C0013 on 0",
                                                    "print C0014 on 0", "export C0015", "print C0020 on 0"}));
    EXPECT_EQ(result->printed, 4);
    EXPECT_EQ(result->sent, 2);
    EXPECT_EQ(server->WaitForMessages(2).size(), 2);
}

TEST_F(MailRunTest, FrenchSubjectArrivesIntactAndAnEmptyMessageGivesThreeLines) {
    auto server = MailServer::StartAiosmtpd();
    AddClients({{"C0012", "c12@example.com", true}});
    // The long dash does not exist in Latin-1, so the subject survives only if the header is
    // encoded in a character set that has it; the accents alone would not show that.
    screen_->sender.subject = "Relevé de compte — échéance de décembre";
    screen_->sender.user = "Service comptabilité Lefèvre";
    screen_->sender.message = "";
    ASSERT_TRUE(Run(server->Port()));
    const QStringList files = server->WaitForMessages(1);
    ASSERT_EQ(files.size(), 1);
    const QJsonObject m = ReadMessage(files[0]);
    EXPECT_EQ(m["subject"].toString(), "Relevé de compte — échéance de décembre");
    EXPECT_EQ(m["from_name"].toString(), "Service comptabilité Lefèvre");
    // An empty message adds no line of its own, not even an empty one: only name, contact and the
    // blank line remain.
    EXPECT_EQ(Lines(m), (QStringList{"Société C0012", "Mme Côté", " "}));
}

TEST_F(MailRunTest, SelectionByMinimumBalanceTerritoryAndCurrency) {
    auto server = MailServer::StartAiosmtpd();
    // Each row differs in one respect. A1 and A2 lie on either side of 100, A3 has a zero balance,
    // A4 another territory and A5 another currency. None has an address and the default answer is
    // "No", so nothing is mailed or printed, and prepared alone shows who was selected.
    AddClients({{"A1", "", false, 99.99},
                {"A2", "", false, 100.00},
                {"A3", "", false, 0},
                {"A4", "", false, 250, "T2"},
                {"A5", "", false, 250, "T1", 1}});
    struct Case {
        const char* minBal;
        const char* territory;
        int printCurrency;
        std::vector<std::string> selected;
    };
    // A2 with exactly 100.00 is selected by "100", so the minimum is inclusive. The currency is a
    // list position: 0 means no filter, 1 selects currency 0 and 2 selects currency 1, one less
    // than the position.
    const Case cases[] = {
        {"100", "", 0, {"A2", "A4", "A5"}},
        {"", "", 0, {"A1", "A2", "A3", "A4", "A5"}},
        {"0", "", 0, {"A1", "A2", "A3", "A4", "A5"}},  // the run lets zero through; the report drops it
        {"  ", "T2", 0, {"A4"}},
        {"", "", 1, {"A1", "A2", "A3", "A4"}},  // "Default": currency 0 only
        {"", "", 2, {"A5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minBal);
        docs_->prepared.clear();
        // The run before left both ends on its last client. Without this reset, the next case
        // would look at that single client only.
        screen_->from = screen_->to = "";
        screen_->minBal = c.minBal;
        screen_->territory = c.territory;
        screen_->printPosition = c.printCurrency;
        ASSERT_TRUE(Run(server->Port()));
        EXPECT_EQ(docs_->prepared, c.selected);
    }

    // A minimum that is not an amount stops the run at the first client in
    // range, with the error for the module's handler, and nothing is left open.
    docs_->prepared.clear();
    screen_->minBal = "abc";
    screen_->territory = "";
    screen_->printPosition = 0;
    EXPECT_THROW(Run(server->Port()), EConvertError);
    EXPECT_TRUE(docs_->prepared.empty());
    EXPECT_FALSE(mail_->NMSMTP1.Connected());
    EXPECT_FALSE(cli_.Active());
}

TEST_F(MailRunTest, MissingLayoutTableOrSenderSettingStopsBeforeAnything) {
    AddClients({{"C0012", "c12@example.com", true}});
    const int nobody = norvane::testing::ClosedPort();  // nothing may connect anyway

    screen_->sender.host = "";
    // The missing host is found before the question is asked: the one box shown is the error
    // itself.
    EXPECT_FALSE(Run(nobody));
    EXPECT_EQ(boxes_.lastText(), "E-mail settings are incomplete.");
    EXPECT_EQ(boxes_.count(), 1);
    // The run buttons are off from the run's first step, and back when it stops.
    EXPECT_EQ(screen_->buttons, (std::vector<bool>{false, true}));

    // Parameters checked after the question.
    screen_->sender.host = "127.0.0.1";
    screen_->parametersOk = false;
    boxes_.clear();
    // CheckParameters comes after the question, so here the one box is the question, and the run
    // adds no box of its own when the check says no.
    EXPECT_FALSE(Run(nobody));
    ASSERT_EQ(boxes_.count(), 1);
    EXPECT_TRUE(boxes_.boxes()[0].buttons & ui::Yes);

    // Deletes the table through a second database object on the same folder. parametersOk is still
    // false and only the table message appears, so the layout tables are checked before both the
    // question and the parameters.
    db::Database company("mailrun_company");
    company.Params().push_back("path=" + folder_);
    company.Open();
    company.DeleteTable("Earecfrm1.db");
    company.Close();
    boxes_.clear();
    EXPECT_FALSE(Run(nobody));
    EXPECT_EQ(boxes_.lastText(), "An e-mail layout table is missing.");
    EXPECT_EQ(boxes_.count(), 1);
    EXPECT_TRUE(docs_->prepared.empty());
    EXPECT_FALSE(screen_->closed);
}

TEST_F(MailRunTest, ServerThatCannotBeReachedSaysWhyAndLogsEveryClientAsNotReached) {
    AddClients(kRange);
    auto silent = MailServer::StartFake("silent");
    struct Case {
        std::string host;
        int port;
        const char* why;
    };
    // Three ways to fail: a port nobody listens on, a server that stays mute until the timeout,
    // and a name that cannot resolve because .invalid is reserved for that. Each must reach the
    // user with its own reason.
    const Case cases[] = {
        {"127.0.0.1", norvane::testing::ClosedPort(), "refused"},
        {"127.0.0.1", silent->Port(), "within 2 s"},
        {"no-such-host.invalid", 25, "not found"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        boxes_.clear();
        docs_->prepared.clear();
        screen_->sender.host = k.host;
        const auto result = Run(k.port);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->connected);
        EXPECT_TRUE(docs_->prepared.empty());
        EXPECT_FALSE(screen_->closed);
        EXPECT_FALSE(cli_.Active());
        // One box, the run's own, with the reason; not the bare "Connection Failed".
        ASSERT_EQ(boxes_.count(), 2);  // the question, then the end
        const QString text = boxes_.lastText();
        EXPECT_TRUE(text.contains(k.why, Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_TRUE(text.contains("nothing was sent")) << text.toStdString();
        EXPECT_FALSE(text.contains("E-mail run finished."));
        // No range is set here, so all eight clients count. The four with flag and address, C0005,
        // C0012, C0015 and C0025, are not reached, while the other four keep the outcome they
        // would have had anyway.
        EXPECT_EQ(result->notReached, 4);  // the e-mail clients, every one to send again
        // Every selected client has its row, those without e-mail with their own outcome.
        const auto logged = ReadEmailRunLog(result->logFile);
        ASSERT_EQ(logged.size(), 8u);
        EXPECT_NE(logged[0].detail.find(k.why), std::string::npos) << logged[0].detail;
        EXPECT_EQ(logged[1].outcome, EmailOutcome::Skipped);
        EXPECT_EQ(logged[3].outcome, EmailOutcome::NoAddress);
        QFile::remove(QString::fromStdString(result->logFile));
    }
}

TEST_F(MailRunTest, RefusedRecipientIsReportedAsFailedAndTheOthersAreSent) {
    // This server turns down one recipient only. C0005 comes before it, C0015 and C0025 after it,
    // so the three sent mails show that the session goes on after a refusal.
    auto server = MailServer::StartFake("refuse", "c12@example.com");
    AddClients(kRange);
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sent, 3);
    EXPECT_EQ(result->failed, 1);
    const auto failed = std::find_if(result->entries.begin(), result->entries.end(),
                                     [](const EmailRunEntry& e) { return e.outcome == EmailOutcome::Failed; });
    ASSERT_NE(failed, result->entries.end());
    EXPECT_EQ(failed->code, "C0012");
    EXPECT_EQ(failed->reply.substr(0, 3), "550");
    EXPECT_EQ(server->WaitForMessages(3).size(), 3);
    EXPECT_TRUE(Documents().isEmpty());
    EXPECT_TRUE(boxes_.lastText().contains("failed: 1"));
    // With a failure among the outcomes, the end message must not open with the usual "E-mail run
    // finished."; it also names the log file, where the refused client can be looked up.
    EXPECT_TRUE(boxes_.lastText().startsWith("Some statements were not sent."));
    EXPECT_TRUE(boxes_.lastText().contains(QString::fromStdString(result->logFile)));
}

TEST_F(MailRunTest, BadAddressesAndUnsafeCodesGiveAClearOutcomeAndLeaveNothingBehind) {
    auto server = MailServer::StartAiosmtpd();
    // B1 to B4 are addresses the run must refuse: a blank inside, a broken second item, an
    // accented letter and a line break that would start a header of its own. B5 has slashes in its
    // code but a good address, and B6 only needs trimming, so these two are sent. B7 fails for
    // lack of a document.
    AddClients({{"B1", "two words@example.com", true},
                {"B2", "a@example.com, b@", true},  // one item of the list is no address
                {"B3", "andré@example.com", true},
                {"B4", "x@example.com\r\nBcc: thief@evil.example", true},
                {"B5/../..", "ok@example.com", true},
                {"B6", "  padded@example.com ", true},
                {"B7", "nodoc@example.com", true}});
    docs_->writeNothingFor = "B7";
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);
    const auto outcomes = Outcomes(*result);
    for (const char* code : {"B1", "B2", "B3", "B4", "B7"}) EXPECT_EQ(outcomes.at(code), EmailOutcome::Failed) << code;
    EXPECT_EQ(outcomes.at("B5/../.."), EmailOutcome::Sent);
    EXPECT_EQ(outcomes.at("B6"), EmailOutcome::Sent);
    for (const std::string& target : docs_->targets) {
        // The last slash must be the one right after the folder. With a folder of 6 characters it
        // stands at index 6; a slash kept from the code "B5/../.." would stand further on.
        EXPECT_EQ(target.rfind('/'), folder_.size()) << target;
    }
    const QStringList files = server->WaitForMessages(2);
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        const QJsonObject m = ReadMessage(f);
        for (const auto& h : m["header_names"].toArray()) EXPECT_NE(h.toString().toLower(), "bcc");
    }
    EXPECT_TRUE(Documents().isEmpty());
}

// The server breaks off during the message itself. Each of the four e-mail clients must get its
// own failure with that reason, so the run has to go on to the next client after a lost
// connection. Unlike a server never reached, this run counts as carried out and closes the screen.
TEST_F(MailRunTest, ServerThatHangsUpDuringDataFailsEachClientWithoutHanging) {
    auto server = MailServer::StartFake("drop_in_data");
    AddClients(kRange);
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sent, 0);
    EXPECT_EQ(result->failed, 4);
    for (const auto& e : result->entries) {
        if (e.outcome == EmailOutcome::Failed) {
            EXPECT_NE(e.reply.find("closed the connection"), std::string::npos);
        }
    }
    EXPECT_TRUE(Documents().isEmpty());
    EXPECT_TRUE(screen_->closed);
    // Nothing went out: the end message must not say the statements were sent.
    EXPECT_TRUE(boxes_.lastText().startsWith("No statement was sent by e-mail.")) << boxes_.lastText().toStdString();
}

// Answered "Yes": faults of one client's statement are that client's outcome
// and the run goes on; a fault that would hit every later client stops the run
// and names who was not reached.
TEST_F(MailRunTest, FaultsOfOneClientGoOnAndFaultsOfEveryClientStopTheRun) {
    auto server = MailServer::StartAiosmtpd();
    AddClients({{"D1", "", false},
                {"D2", "d2@example.com", true},
                {"D3", "", false, 0},
                {"D4", "d4@example.com", true},
                {"D5", "", false},
                {"D6", "d6@example.com", true},
                {"D7", "d7@example.com", true}});
    answer_ = ui::Yes;
    // Plain exceptions belong to one client. D1 fails on paper and D2 on export, yet D4 is still
    // sent. D5 throws ERunWideFault, the type that tells the run to stop, so D6 and D7 get no turn
    // although their mails could have gone out.
    docs_->faults["D1"] = [] { throw Exception("The printer \"Office\" refused the job."); };
    docs_->faults["D2"] = [] { throw Exception("The document cannot be written: Permission denied."); };
    docs_->emptyFor = "D3";
    docs_->faults["D5"] = [] { throw ERunWideFault("No printer is installed on this computer."); };
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);

    EXPECT_EQ(Outcomes(*result), (std::map<std::string, EmailOutcome>{{"D1", EmailOutcome::Failed},
                                                                      {"D2", EmailOutcome::Failed},
                                                                      {"D3", EmailOutcome::NothingToSend},
                                                                      {"D4", EmailOutcome::Sent},
                                                                      {"D5", EmailOutcome::Failed},
                                                                      {"D6", EmailOutcome::NotReached},
                                                                      {"D7", EmailOutcome::NotReached}}));
    EXPECT_EQ(result->stoppedAt, "D5");
    EXPECT_EQ(server->WaitForMessages(1).size(), 1);
    EXPECT_TRUE(Documents().isEmpty());
    const QString end = boxes_.lastText();
    EXPECT_TRUE(end.startsWith("Some statements were not sent.")) << end.toStdString();
    EXPECT_TRUE(end.contains("The run stopped at client D5: No printer is installed")) << end.toStdString();
    EXPECT_TRUE(end.contains("Clients not reached (2): D6, D7")) << end.toStdString();
    // The three failures are D1, D2 and D5: the client at which the run stops counts as failed. D6
    // and D7 are in none of these four numbers and are listed separately.
    EXPECT_TRUE(end.contains("Sent: 1, printed: 0, nothing to send: 1, failed: 3.")) << end.toStdString();
    EXPECT_EQ(boxes_.boxes().back().icon, ui::Icon::Warning);

    const auto logged = ReadEmailRunLog(result->logFile);
    ASSERT_EQ(logged.size(), 7u);
    EXPECT_NE(logged[0].detail.find("could not be printed: The printer"), std::string::npos) << logged[0].detail;
    EXPECT_NE(logged[1].detail.find("could not be written: The document"), std::string::npos) << logged[1].detail;
    EXPECT_EQ(logged[1].address, "d2@example.com");
    // Row 6 is D7, which never had its turn; its detail still carries the reason for the stop, so
    // each row can be understood without looking up D5.
    EXPECT_NE(logged[6].detail.find("No printer"), std::string::npos);
    EXPECT_TRUE(screen_->closed);
    EXPECT_FALSE(mail_->NMSMTP1.Connected());
}

TEST(MailRunUnits, RunLogReadsBackAndRefusesWhatIsNotOne) {
    QTemporaryDir dir;
    const QDateTime start(QDate(2026, 11, 30), QTime(17, 5, 9));
    const RunLogHeading heading{"1", "/data/1", {{"print date", "30/11/2026"}, {"territory", "=T,1"}}};
    // Both logs get the same start time on purpose. The name has a resolution of one second, so
    // the second log can only keep apart by the added "-2".
    EmailRunLog first(dir.path(), start, heading), second(dir.path(), start, heading);
    std::string why;
    ASSERT_TRUE(first.Open(why)) << why;
    ASSERT_TRUE(second.Open(why)) << why;
    // Cells a spreadsheet would take for formulas come back as they were written.
    const EmailRunEntry tricky{"=HYPERLINK(\"http://x\",\"C,1\")",
                               EmailOutcome::Failed,
                               "line one\nline \"two\"",
                               "+a@example.com",
                               "-550 5.1.1 <a@example.com>: no, such mailbox",
                               1234};
    const EmailRunEntry quoted{"'C2", EmailOutcome::NothingToSend, "\tx", "@b.example", "", 0};
    ASSERT_TRUE(first.Write(tricky));
    ASSERT_TRUE(first.Write(quoted));
    ASSERT_TRUE(second.Write({"C2", EmailOutcome::NothingToSend, "", "", "", 0}));
    EXPECT_TRUE(first.Path().endsWith("/stmtmail-20261130-170509.csv"));
    EXPECT_TRUE(second.Path().endsWith("/stmtmail-20261130-170509-2.csv"));  // never two runs in one file

    QFile raw(first.Path());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = raw.readAll().split('\n');
    ASSERT_GE(lines.size(), 4);
    // The first two lines, the run's heading and the column names, are left out. The time comes
    // first in a row, so each cell that was written from client data follows a comma, with or
    // without a quote, and that is where a formula sign would take effect.
    for (const QByteArray& line : lines.mid(2)) {
        for (const char* formula : {",=", ",+", ",-", ",@", ",\"=", ",\"+", ",\t"}) {
            EXPECT_FALSE(line.contains(formula)) << line.toStdString();
        }
    }

    std::vector<LoggedClient> back;
    // This form returns the heading and hands over each client through the callback; the one with
    // a path alone returns the clients as a list.
    const RunLogHeading read =
        ReadEmailRunLog(first.Path().toStdString(), [&](const LoggedClient& c) { back.push_back(c); });
    EXPECT_EQ(read.company, "1");
    EXPECT_EQ(read.location, "/data/1");
    EXPECT_EQ(read.Option("territory"), "=T,1");
    EXPECT_EQ(read.Option("print date"), "30/11/2026");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].code, tricky.code);
    EXPECT_EQ(back[0].address, tricky.address);
    EXPECT_EQ(back[0].detail, tricky.detail);
    EXPECT_EQ(back[0].reply, tricky.reply);
    EXPECT_EQ(back[0].documentBytes, 1234);
    EXPECT_EQ(back[0].outcome, EmailOutcome::Failed);
    EXPECT_EQ(back[1].code, "'C2");
    EXPECT_EQ(back[1].address, "@b.example");
    EXPECT_EQ(back[1].detail, "\tx");

    // The two lines a valid log starts with. The cases below add one faulty row to them, so the
    // reader gets past the heading and must object to the row.
    const std::string head =
        "norvane e-mail run log,company=1,location=/data/1\n"
        "time,client,address,outcome,reply,document_bytes,detail\n";
    struct Bad {
        std::string text;
        const char* says;
    };
    // Each text has one fault, paired with the words that must name it. The column line alone,
    // without the run's line above it, is recognised as the earlier layout. The two long texts
    // exceed their limits, 1 MB against 8 KB and 100 KB against 64 KB, and must be refused on
    // size.
    const Bad bad[] = {
        {"", "the file is empty"},
        {"code,outcome\nC1,failed\n", "not the heading of a run log"},
        {"time,client,address,outcome,reply,document_bytes,detail\nt,C1,a,failed,r,0,d\n", "earlier version"},
        {"norvane e-mail run log,location=/data/1\n", "names no company"},
        {std::string(1 << 20, 'x'), "no heading within its first 8 KB"},
        {head + "t,C1,a,exploded,r,0,d\n", "unknown outcome"},
        {head + "t,C1,a,failed,r,12x,d\n", "is not a number"},
        {head + "t,C1,a,failed,\"r,0,d\n", "not closed properly"},
        {head + "t,C1,a,failed\n", "4 fields"},
        {head + "t,C1,a,failed,r,0," + std::string(100 * 1024, 'd') + "\n", "longer than 64 KB"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.says);
        const QString path = dir.filePath("bad.csv");
        QFile f(path);
        // The same file is used for each case. Truncate removes the text of the case before, so a
        // short text is not followed by remains of a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b.text.data(), static_cast<qint64>(b.text.size()));
        f.close();
        try {
            ReadEmailRunLog(path.toStdString());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            // Two parts are checked: the sentence common to all refusals, and the reason for this
            // one, so a text refused for a different fault does not pass.
            EXPECT_NE(std::string(e.what()).find("not an e-mail run log or is damaged"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
}

// A name already taken at the log's place, even by a link to nowhere, is
// passed over: the log is a new file and nothing is written through the link.
// Where no log can be made at all, nothing is sent.
TEST_F(MailRunTest, RunLogIsMadeBeforeTheFirstMessageOrNothingIsSent) {
    auto server = MailServer::StartAiosmtpd();
    AddClients({{"C0012", "c12@example.com", true}, {"C0015", "c15@example.com", true}});
    const QString victim = root_.filePath("victim.csv");
    const QDateTime now = QDateTime::currentDateTime();
    // The log is named after the second in which the run starts, which the test cannot know
    // exactly. Links for this second and the next four cover a slow start.
    for (int s = 0; s < 5; ++s) {
        const QString name = "stmtmail-" + now.addSecs(s).toString("yyyyMMdd-HHmmss") + ".csv";
        ASSERT_TRUE(QFile::link(victim, QString::fromStdString(folder_) + "/" + name));
    }
    const auto result = Run(server->Port());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->sent, 2);
    // The links point to a file that does not exist. Opening the log through one of them would
    // create it, so its absence shows that nothing was written that way.
    EXPECT_FALSE(QFileInfo::exists(victim));
    EXPECT_TRUE(QString::fromStdString(result->logFile).endsWith("-2.csv")) << result->logFile;
    EXPECT_EQ(ReadEmailRunLog(result->logFile).size(), 2u);

    screen_->folderOverride = root_.filePath("no/such/folder").toStdString();
    boxes_.clear();
    EXPECT_FALSE(Run(server->Port()));
    // Still the two messages of the first run. The range was left on C0015, a client who could
    // have been mailed, so only the missing log kept the second run from sending.
    EXPECT_EQ(server->MessageFiles().size(), 2);
    EXPECT_TRUE(boxes_.lastText().contains("Nothing was sent")) << boxes_.lastText().toStdString();
    EXPECT_TRUE(boxes_.lastText().contains("no/such/folder")) << boxes_.lastText().toStdString();
    EXPECT_EQ(screen_->buttons, (std::vector<bool>{false, true, false, true}));
}

TEST(MailRunUnits, OneDecisionPerAddressForTheRunAndTheDryRun) {
    struct Case {
        const char* email;
        bool flag;
        bool printOthers;
        DeliveryPlan::Way way;
        EmailOutcome outcome;  // the log's word when nothing goes out
        const char* address;
    };
    using W = DeliveryPlan::Way;
    // A flagged client with a bad address is never moved to paper, even when the others are
    // printed; it fails, so somebody corrects the address. A blank address does go to paper. The
    // address is kept for the log in trimmed form, with a line break turned into one blank, and
    // stays empty for clients who are not flagged.
    const Case cases[] = {
        {"  ok@example.com ", true, false, W::Email, EmailOutcome::Skipped, "ok@example.com"},
        {"not an address", true, false, W::None, EmailOutcome::Failed, "not an address"},
        {"not an address", true, true, W::None, EmailOutcome::Failed, "not an address"},
        {"x@y.example\r\nBcc: z@evil.example", true, false, W::None, EmailOutcome::Failed,
         "x@y.example Bcc: z@evil.example"},
        {"   ", true, false, W::None, EmailOutcome::NoAddress, ""},
        {"   ", true, true, W::Paper, EmailOutcome::NoAddress, ""},
        {"", true, false, W::None, EmailOutcome::NoAddress, ""},
        {"ok@example.com", false, false, W::None, EmailOutcome::Skipped, ""},
        {"ok@example.com", false, true, W::Paper, EmailOutcome::Skipped, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.email) + (c.flag ? " flag" : "") + (c.printOthers ? " paper" : ""));
        EmailClient client;
        client.Cli_code = "C1";
        client.Cli_email = c.email;
        client.Cli_email_statement = c.flag;
        const DeliveryPlan plan = PlanDelivery(client, c.printOthers);
        EXPECT_EQ(plan.way, c.way);
        // For a mail the outcome is known only after sending, so the Skipped in the first row is a
        // filler and is not compared.
        if (plan.way != W::Email) {
            EXPECT_EQ(plan.outcome, c.outcome);
        }
        EXPECT_EQ(plan.address, c.address);
    }
}

TEST_F(MailRunTest, MailFormSendsWhatItsFieldsSayAndReportsProgress) {
    auto server = MailServer::StartAiosmtpd();
    Tsendmail_frm& f = *mail_;
    EXPECT_EQ(f.Edit2->text(), "25");
    f.Edit1->setText("127.0.0.1");
    f.Edit2->setText(QString::number(server->Port()));
    f.Edit4->setText("Comptabilité");
    f.Edit5->setText("Service comptable");
    f.Edit6->setText("ar@norvane.example");
    f.Edit7->setText("client@example.com");
    f.Edit10->setText("Two files");
    f.Memo1->setPlainText("first\nsecond");
    const QString a = QString::fromStdString(folder_ + "/a.txt"), b = QString::fromStdString(folder_ + "/b.doc");
    for (const QString& p : {a, b}) {
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(9000, 'x'));
    }
    f.ListBox1->addItem(a);
    f.ListBox1->addItem(b);
    QStringList statuses;
    // The status bar shows only its latest text, so each change is collected to check the steps in
    // between.
    QObject::connect(f.StatusBar1, &QStatusBar::messageChanged, [&](const QString& t) { statuses << t; });
    // The handlers are called directly and in the order a user needs: connect, send, disconnect.
    // The status after each one tells whether that step worked.
    f.Button1Click();
    EXPECT_EQ(statuses.last(), "Connected");
    f.Button6Click();
    EXPECT_EQ(f.StatusText(), "Success");
    EXPECT_TRUE(statuses.contains("Sending message"));
    EXPECT_TRUE(statuses.contains("Encoding " + a));
    EXPECT_TRUE(statuses.contains("Finished encoding " + b));
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
        return s.contains(QRegularExpression("^\\d+ bytes of \\d+ sent$"));
    }));
    f.Button2Click();
    EXPECT_EQ(f.StatusText(), "Disconnected");

    const QStringList files = server->WaitForMessages(1);
    ASSERT_EQ(files.size(), 1);
    const QJsonObject m = ReadMessage(files[0]);
    EXPECT_EQ(m["rcpt_to"].toString(), "client@example.com");  // empty CC and BCC name nobody
    EXPECT_EQ(m["attachments"].toArray().size(), 2);
    // The form sends the memo as it stands. The lines with client name and contact belong to the
    // run, not to the form.
    EXPECT_EQ(Lines(m), (QStringList{"first", "second"}));

    // Never shown: activation closes it.
    f.show();
    f.activateWindow();
    // The form does not close within the call to activateWindow, so the check waits until it is
    // hidden.
    EXPECT_TRUE(Eventually([&] { return !f.isVisible(); }));
}

TEST(MailRunUnits, DocumentNamesStayInsideTheCompanyFolder) {
    EXPECT_EQ(StatementDocumentBase("/data/1", "C0042"), "/data/1/stmtC0042");
    // A trailing slash on the folder is not doubled. A character that cannot stand in a file name
    // becomes "_", and its hex code is added after "~": "/" is 2F. Dots are kept, since without a
    // slash they lead nowhere.
    EXPECT_EQ(StatementDocumentBase("/data/1/", "../x"), "/data/1/stmt.._x~2F");
    // Nine characters are replaced, and their codes follow in the same order, from 5C for the
    // backslash to 0A for the line feed. The codes keep names apart that would otherwise be equal:
    // "A:B" ends in "~3A" and "A*B" in "~2A".
    EXPECT_EQ(StatementDocumentBase("/data/1", "A\\B:C*D?E\"F<G>H|I\nJ"),
              "/data/1/stmtA_B_C_D_E_F_G_H_I_J~5C3A2A3F223C3E7C0A");
}
