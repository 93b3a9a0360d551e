// What the batch command does to the files around it: documents of concurrent
// runs, client codes that make awkward file names, output paths that must not
// be written over, absurd interest rates, and signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "command_output.h"
#include "eventually.h"
#include "norvane/admin/demo.h"
#include "norvane/db/session.h"
#include "norvane/rtl/exceptions.h"
#include "statements_run.h"

// POSIX leaves this declaration to the program. The spawned commands get the test's own
// environment through it.
extern char** environ;

using namespace norvane;
using namespace norvane::statements;
namespace fs = std::filesystem;
using norvane::testing_support::Eventually;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts the batch command with these arguments; returns its process id.
pid_t Spawn(const std::vector<std::string>& args) {
    // argv points into the strings of all, so all must be complete before the pointers are taken
    // and must not change until posix_spawn returns. The null pointer at the end is how
    // posix_spawn finds the end of the list.
    std::vector<std::string> all{NORVANE_STATEMENTS_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// The same with an environment of its own and its error output in a file.
pid_t Spawn(const std::vector<std::string>& args, std::vector<std::string> env, const fs::path& stderrFile) {
    // env replaces the environment and is not added to it: the caller passes the variables to keep
    // as well.
    std::vector<std::string> all{NORVANE_STATEMENTS_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Waits for a process; -1 when it has not ended within the time given.
int WaitStatus(pid_t pid, std::chrono::seconds limit) {
    // The result is the raw wait status, to be read with WIFEXITED and its like; plain 0 means
    // exit code 0.
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A process over its limit is killed and then waited for, so it neither works on in the shared
    // folder nor stays as a zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Whether the process still has its own handler for `sig`. A handler set to
// run once is gone as soon as the signal has been taken.
bool Catches(pid_t pid, int sig) {
    // SigCgt is a hexadecimal mask in which signal n has bit n-1: SIGTERM, 15, is bit 14, or 4000.
    // Once the process is gone and reaped there is no such file and the answer is false, the same
    // as for a handler that has been removed.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
    return false;
}

std::map<std::string, std::string> Documents(const fs::path& folder) {
    std::map<std::string, std::string> docs;
    // Everything in the folder is read, not just names that look like documents, so a temporary
    // file left over shows in the count.
    for (const auto& e : fs::directory_iterator(folder)) docs[e.path().filename().string()] = ReadFile(e.path());
    return docs;
}

// The demo installation is built once and shared, so a test that changes its database or logo must
// put it back, and outputs need names of their own. Options is for runs inside this process,
// Arguments for a spawned command; both ask for the same date, rate and format.
class BatchOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        admin::DemoOptions o;
        o.directory = (fs::path(dir_->path().toStdString()) / "demo").string();
        o.programDir = dir_->path().toStdString();
        o.resourceDir = NORVANE_RESOURCE_DIR;
        o.clients = 8;
        admin::BuildDemo(o);
        installation_ = o.directory;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static BatchOptions Options() {
        BatchOptions o;
        o.installation = installation_;
        o.printDate = "30/11/2026";
        o.interestRate = "18";
        o.format = "txt";
        o.quiet = true;
        o.sessionId = 11;
        return o;
    }
    static std::vector<std::string> Arguments(const fs::path& output, int session) {
        return {"--installation",  installation_,  "--print-date", "30/11/2026",
                "--interest-rate", "18",           "--format",     "txt",
                "--per-client",    "--quiet",      "--session-id", std::to_string(session),
                "--output",        output.string()};
    }
    static fs::path Out(const std::string& name) { return fs::path(dir_->path().toStdString()) / name; }
    static fs::path CompanyDir() { return fs::path(installation_) / "data" / "1"; }
    static void Sql(const std::string& sql) {
        db::Session::Default().DropTemporaryDatabases();
        // The statement goes through a shell inside double quotes, so it must hold no double
        // quote, dollar sign or backquote. sqlite3 prints nothing when an UPDATE works and 2>&1
        // brings in its errors, so any output is a failure.
        const std::string cmd = "sqlite3 '" + (CompanyDir() / "norvane.db").string() + "' \"" + sql + "\" 2>&1";
        EXPECT_EQ(norvane::testing_support::CommandOutput(cmd), "") << sql;
    }

    static QTemporaryDir* dir_;
    static std::string installation_;
};
QTemporaryDir* BatchOutput::dir_ = nullptr;
std::string BatchOutput::installation_;

}  // namespace

TEST_F(BatchOutput, ConcurrentPerClientRunsIntoOneFolderMatchASingleRun) {
    ASSERT_EQ(WaitStatus(Spawn(Arguments(Out("single"), 21)), std::chrono::seconds(120)), 0);
    const auto single = Documents(Out("single"));
    ASSERT_GE(single.size(), 4u);

    fs::create_directories(Out("shared"));
    // Both are started before either is waited for, so that they can overlap, each with a session
    // id of its own.
    const pid_t a = Spawn(Arguments(Out("shared"), 22));
    const pid_t b = Spawn(Arguments(Out("shared"), 23));
    EXPECT_EQ(WaitStatus(a, std::chrono::seconds(120)), 0);
    EXPECT_EQ(WaitStatus(b, std::chrono::seconds(120)), 0);
    const auto shared = Documents(Out("shared"));
    ASSERT_EQ(shared.size(), single.size()) << "nothing but the documents is left";
    for (const auto& [name, text] : single) {
        ASSERT_TRUE(shared.count(name)) << name;
        EXPECT_EQ(shared.at(name), text) << name << " holds another client's statement";
    }
}

TEST_F(BatchOutput, CodesThatMakeOneFileNameStillGiveADocumentEach) {
    // Four clients whose codes were one name before: "X/1" and "X_1", "À1" and "É1".
    const std::pair<const char*, const char*> renames[] = {
        {"C0010", "X/1"}, {"C0020", "X_1"}, {"C0030", "À1"}, {"C0040", "É1"}};
    // The code stands in the client's row and in Car_client, so both change in one call; a client
    // renamed alone would lose its entries.
    for (const auto& [from, to] : renames)
        Sql(std::string("UPDATE cli SET Cli_code='") + to + "' WHERE Cli_code='" + from +
            "'; UPDATE car SET Car_client='" + to + "' WHERE Car_client='" + from + "';");
    BatchOptions o = Options();
    o.perClient = true;
    o.output = Out("codes").string();
    const BatchResult r = RunStatements(o);
    // The codes are put back straight after the run and before the checks: an ASSERT that fails
    // leaves the test at once, and other tests look for C0010.
    for (const auto& [from, to] : renames)
        Sql(std::string("UPDATE cli SET Cli_code='") + from + "' WHERE Cli_code='" + to +
            "'; UPDATE car SET Car_client='" + from + "' WHERE Car_client='" + to + "';");

    const auto docs = Documents(Out("codes"));
    EXPECT_EQ(docs.size(), r.files.size());
    // X_1 keeps its name. X/1 has to lose the slash and would come out the same, so it gets ~2F,
    // the slash's code in hexadecimal, at its end. The accented letters stay, which keeps À1 and
    // É1 apart.
    for (const char* name : {"stmtX_1~2F.txt", "stmtX_1.txt", "stmtÀ1.txt", "stmtÉ1.txt"}) {
        ASSERT_TRUE(docs.count(name)) << name;
    }
    EXPECT_NE(docs.at("stmtX_1~2F.txt").find("X/1"), std::string::npos);
    EXPECT_NE(docs.at("stmtX_1.txt").find("X_1"), std::string::npos);
    EXPECT_NE(docs.at("stmtÀ1.txt").find("À1"), std::string::npos);
    EXPECT_NE(docs.at("stmtÉ1.txt").find("É1"), std::string::npos);
}

TEST_F(BatchOutput, OutputThatIsNoPlainFileIsRefusedAndLeftAlone) {
    const fs::path database = CompanyDir() / "norvane.db";
    db::Session::Default().DropTemporaryDatabases();
    const std::string clientsBefore = norvane::testing_support::CommandOutput(
        "sqlite3 '" + database.string() + "' 'PRAGMA integrity_check; SELECT count(*) FROM cli;'");
    ASSERT_EQ(clientsBefore.rfind("ok\n", 0), 0u) << clientsBefore;
    const fs::path fifo = Out("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path kept = Out("kept.txt");
    std::ofstream(kept) << "a letter";
    const fs::path link = Out("link.pdf");
    fs::create_symlink(kept, link);

    // A FIFO without a reader would hold the test in an open for writing, so the refusal has to
    // come from looking at the path first. The -wal file belongs to the database and is refused
    // under the same word.
    struct Case {
        fs::path output;
        const char* words;
        bool perClient;
    } cases[] = {
        {database, "database", false},  {CompanyDir() / "norvane.db-wal", "database", false},
        {fifo, "pipe", false},          {"/dev/null", "device", false},
        {link, "symbolic link", false},
    };
    for (const Case& c : cases) {
        BatchOptions o = Options();
        o.output = c.output.string();
        o.format = "pdf";
        try {
            RunStatements(o);
            ADD_FAILURE() << c.output;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
    // The company stays whole.
    db::Session::Default().DropTemporaryDatabases();
    // The header is 16 bytes with a zero at the end. The length has to be given, as the string
    // would otherwise stop before that zero.
    EXPECT_EQ(ReadFile(database).substr(0, 16), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(norvane::testing_support::CommandOutput("sqlite3 '" + database.string() +
                                                      "' 'PRAGMA integrity_check; SELECT count(*) FROM cli;'"),
              clientsBefore);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(kept), "a letter");
    for (const auto& e : fs::directory_iterator(Out("")))
        EXPECT_EQ(e.path().filename().string().find(".link.pdf"), std::string::npos) << "left behind: " << e.path();

    // A plain file is replaced, and a document that was there for the same
    // client is replaced by the new one.
    BatchOptions o = Options();
    o.output = kept.string();
    RunStatements(o);
    EXPECT_NE(ReadFile(kept), "a letter");
}

TEST_F(BatchOutput, InterestRatesOutsideZeroToAThousandPercentAreRefused) {
    // nan needs a check of its own kind: each ordering comparison with it is false, so a test for
    // below 0 or above 1000 would let it pass. 1001 lies just outside the range, while the limits
    // 0 and 1000 themselves are accepted below.
    for (const char* rate : {"1e308", "1e15", "1001", "-1", "nan", "inf", "abc"}) {
        BatchOptions o = Options();
        o.interestRate = rate;
        o.output = Out("rate.txt").string();
        try {
            RunStatements(o);
            ADD_FAILURE() << rate;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find("interest rate"), std::string::npos) << e.what();
        }
        // This can be checked only because the refused rates come first: the accepted ones below
        // write the same file.
        EXPECT_FALSE(fs::exists(Out("rate.txt"))) << rate;
    }
    for (const char* rate : {"0", "1000", "24.5"}) {
        BatchOptions o = Options();
        o.interestRate = rate;
        o.output = Out("rate.txt").string();
        EXPECT_NO_THROW(RunStatements(o)) << rate;
    }
}

TEST_F(BatchOutput, ASettingsFileThatIsNoFileIsRefusedAtOnce) {
    const fs::path fifo = Out("settings-pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    BatchOptions o = Options();
    // With the installation cleared, the settings file is what the run has to go by. Nothing
    // writes to the FIFO, so a plain open for reading would wait for good; the refusal must come
    // before it.
    o.installation.clear();
    o.settingsFile = fifo.string();
    o.output = Out("never.txt").string();
    try {
        RunStatements(o);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
}

// The logo, made a FIFO, holds the run in a read until the test feeds it:
// a signal then arrives while the run is provably busy.
class BlockedRun {
public:
    // The run starts only after the FIFO has taken the logo's place, so it cannot meet the
    // picture. keep has to be on the same file system, as rename does not copy. Use one object at
    // a time: the logo belongs to the shared installation.
    BlockedRun(const fs::path& logo, const fs::path& keep, std::vector<std::string> args) : logo_(logo), keep_(keep) {
        fs::rename(logo_, keep_);
        EXPECT_EQ(mkfifo(logo_.c_str(), 0600), 0);
        pid = Spawn(args);
        // Opening a FIFO for writing without blocking fails until a reader has it open, so success
        // is the sign that the run got there. 1500 tries of 20 ms allow it about 30 seconds.
        for (int i = 0; i < 1500 && writer_ < 0; ++i) {
            writer_ = open(logo_.c_str(), O_WRONLY | O_NONBLOCK);  // opens once the run reads the logo
            if (writer_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The run's own open of the logo returns only now: it is in the read
        // that follows, or about to be.
        EXPECT_GE(writer_, 0) << "the run never read its logo";
    }
    // Lets the run read the real picture.
    void Feed() {
        // The picture must fit into the pipe in one write, since the descriptor does not block: a
        // part that does not fit is not written, and the check fails. Closing gives the reader its
        // end of file, and -1 keeps the destructor from closing twice.
        const std::string png = ReadFile(keep_);
        EXPECT_EQ(write(writer_, png.data(), png.size()), static_cast<ssize_t>(png.size()));
        close(writer_);
        writer_ = -1;
    }
    ~BlockedRun() {
        if (writer_ >= 0) close(writer_);
        fs::remove(logo_);
        fs::rename(keep_, logo_);
    }
    pid_t pid = 0;

private:
    fs::path logo_, keep_;
    int writer_ = -1;
};

// However the settings file is named (the variable the systemd unit sets,
// --settings, the installation's own file), a FIFO there is refused at once:
// the job never sits in its open, where SIGTERM could not end it cleanly.
TEST_F(BatchOutput, ASettingsFileThatIsAFifoIsRefusedAtOnceHoweverItIsNamed) {
    const fs::path dir = Out("fifo-settings");
    fs::create_directories(dir);
    const fs::path fifo = dir / "norvane.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> run = {"--print-date", "30/11/2026", "--output", Out("fifo.pdf").string()};
    struct Case {
        const char* how;
        std::vector<std::string> args;
        bool byVariable;
    };
    const std::vector<Case> cases = {
        {"NORVANE_SETTINGS", run, true},
        {"--settings", {"--settings", fifo.string()}, false},
        {"--installation", {"--installation", dir.string()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::vector<std::string> args = c.args;
        if (!c.byVariable) args.insert(args.end(), run.begin(), run.end());
        std::vector<std::string> env;
        // A NORVANE_SETTINGS inherited from the caller's environment is left out, so that it
        // cannot take part in the two cases that name the file otherwise.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("NORVANE_SETTINGS=", 0) != 0) env.emplace_back(*e);
        if (c.byVariable) env.push_back("NORVANE_SETTINGS=" + fifo.string());
        const fs::path err = Out("fifo-stderr.txt");
        const pid_t pid = Spawn(args, env, err);
        const int status = WaitStatus(pid, std::chrono::seconds(60));
        ASSERT_NE(status, -1) << "still waiting on the FIFO";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string said = ReadFile(err);
        EXPECT_NE(said.find(fifo.string()), std::string::npos) << said;
        EXPECT_TRUE(said.find("is a FIFO") != std::string::npos || said.find("not a regular file") != std::string::npos)
            << said;
        EXPECT_FALSE(fs::exists(Out("fifo.pdf")));
    }
}

TEST_F(BatchOutput, ASecondSignalEndsARunThatIsBlocked) {
    BlockedRun run(CompanyDir() / "logo.png", Out("logo.keep"), Arguments(Out("blocked"), 31));
    kill(run.pid, SIGTERM);
    // Two signals sent at once may arrive as one.
    ASSERT_TRUE(Eventually([&] { return !Catches(run.pid, SIGTERM); })) << "the first signal was never taken";
    // The handler was good for one signal, so this one meets the default action and ends the
    // process in its blocked read. That is why the check below wants death by SIGTERM and not an
    // exit code.
    kill(run.pid, SIGTERM);
    const int status = WaitStatus(run.pid, std::chrono::seconds(10));
    ASSERT_NE(status, -1) << "still running after two signals";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST_F(BatchOutput, OneSignalStopsAfterTheClientInHandKeepingItsDocument) {
    int status = -1;
    {
        BlockedRun run(CompanyDir() / "logo.png", Out("logo.keep"), Arguments(Out("stopped"), 32));
        kill(run.pid, SIGTERM);
        ASSERT_TRUE(Eventually([&] { return !Catches(run.pid, SIGTERM); })) << "the signal was never taken";
        // The signal has been taken but the run is still held by the logo. Fed with the picture,
        // it can finish the client it is on, and only then may it stop.
        run.Feed();
        status = WaitStatus(run.pid, std::chrono::seconds(60));
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const auto docs = Documents(Out("stopped"));
    EXPECT_EQ(docs.size(), 1u);
    for (const auto& [name, text] : docs) EXPECT_EQ(name.rfind("stmt", 0), 0u) << "no half document left: " << name;
}

TEST_F(BatchOutput, EveryRunReadsTheCompanyAtOneMomentWhileAnotherProcessWrites) {
    db::Session::Default().DropTemporaryDatabases();
    const std::string dbFile = (CompanyDir() / "norvane.db").string();
    // The client's largest entry is the one that will be changed. If the query gives no row, stoll
    // throws and the test ends there.
    auto biggest = [&](const char* client) {
        const std::string row = norvane::testing_support::CommandOutput(
            "sqlite3 '" + dbFile + "' \"SELECT rowid FROM car WHERE Car_client='" + client +
            "' ORDER BY Car_amount DESC LIMIT 1\"");
        return std::stoll(row);
    };
    // The first and the last client of the run: the whole run lies between
    // the reads of the two.
    const long long from = biggest("C0010"), to = biggest("C0080");
    // Interest is 0 so that the amounts depend on the entries alone. In the CSV the first column
    // is the client, the second the word total and the seventeenth the sum due. Lines are split at
    // each comma without regard to quotes.
    auto totalDue = [&](std::map<std::string, double>& due) {
        BatchOptions o = Options();
        o.interestRate = "0";
        o.format = "csv";
        o.output = Out("moment.csv").string();
        RunStatements(o);
        std::ifstream in(o.output);
        std::string line;
        std::getline(in, line);
        due.clear();
        while (std::getline(in, line)) {
            std::vector<std::string> cells;
            std::stringstream ss(line);
            for (std::string c; std::getline(ss, c, ',');) cells.push_back(c);
            if (cells.size() > 16 && cells[1] == "total") due[cells[0]] = std::stod(cells[16]);
        }
        return due["C0010"] + due["C0080"];
    };
    std::map<std::string, double> due;
    const double expected = totalDue(due);
    ASSERT_TRUE(due.count("C0010") && due.count("C0080"));
    const double originalC0010 = due["C0010"];

    // Another process moves 100.00 from C0010 to C0080 and back, each move
    // one transaction.
    std::string script = ".timeout 10000\n";
    for (int i = 0; i < 40000; ++i) {
        // Even rounds move 100 from C0010 to C0080, odd ones move it back, so readers find one of
        // two states, and the sum of the two clients is the same in both.
        const long long a = i % 2 ? to : from, b = i % 2 ? from : to;
        // BEGIN IMMEDIATE takes the write lock at the start, and the .timeout above lets it wait
        // up to 10 seconds for the lock instead of failing at once.
        script += "BEGIN IMMEDIATE; UPDATE car SET Car_amount = Car_amount - 100 WHERE rowid = " + std::to_string(a) +
                  "; UPDATE car SET Car_amount = Car_amount + 100 WHERE rowid = " + std::to_string(b) + "; COMMIT;\n";
    }
    { std::ofstream(Out("move.sql")) << script; }
    // exec puts sqlite3 in the shell's place, so writer is the process id of sqlite3 itself.
    // Otherwise the later kill could end the shell and leave sqlite3 writing.
    const std::vector<std::string> args{"-c", "exec sqlite3 '" + dbFile + "' < '" + Out("move.sql").string() + "'"};
    std::vector<std::string> all{"/bin/sh"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t writer = 0;
    ASSERT_EQ(posix_spawn(&writer, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    // The runs begin once the writer has made its first moves.
    auto amount = [&](long long rowid) {
        return norvane::testing_support::CommandOutput(
            "sqlite3 '" + dbFile + "' \"SELECT Car_amount FROM car WHERE rowid = " + std::to_string(rowid) + "\"");
    };
    const std::string untouched = amount(from);
    if (!Eventually([&] { return amount(from) != untouched; })) {
        // FAIL leaves the test at once, so the writer is ended and reaped first.
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        FAIL() << "the writer never began";
    }

    std::set<double> seenC0010;
    for (int run = 0; run < 12; ++run) {
        // A run that read C0010 before a move and C0080 after it would count the 100 twice and
        // come out 100 too high; over a move back it would be 100 too low. Reading both at one
        // moment gives the expected sum.
        EXPECT_NEAR(totalDue(due), expected, 0.001) << "run " << run << " mixed two moments";
        seenC0010.insert(due["C0010"]);
    }
    // The kill may hit in mid-transaction. SQLite rolls such a one back when the database is next
    // used, so one of the two states is left.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    // The sums above prove something only if the data changed under the runs, so C0010 must have
    // been seen with more than one amount.
    EXPECT_GT(seenC0010.size(), 1u) << "the writer never ran during the runs";
    // Put the two rows back as they were.
    std::map<std::string, double> now;
    totalDue(now);
    // If the last move to finish was an even round, C0010 is 100 short; the same two rows the
    // script used are then set right.
    if (std::abs(now["C0010"] - originalC0010) > 0.001)
        Sql("UPDATE car SET Car_amount = Car_amount + 100 WHERE rowid = " + std::to_string(from) +
            "; UPDATE car SET Car_amount = Car_amount - 100 WHERE rowid = " + std::to_string(to) + ";");
}
