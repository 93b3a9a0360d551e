// What the administration tool does so that nothing of a company is lost:
// values the engine refuses, a commit that fails, exports onto files that are
// no plain file, a check that looks at the data file itself, backups taken
// while another process writes, and the log folded back at exit.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "eventually.h"
#include "norvane/admin/backup.h"
#include "norvane/admin/csv_io.h"
#include "norvane/admin/installation_check.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/tables.h"
#include "norvane/db/backup.h"
#include "norvane/db/db.h"
#include "temp_folder.h"

extern char** environ;

using namespace norvane;
using norvane::testing::TempFolder;
using norvane::testing_support::Eventually;
namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the whole text is on disk before the
// next step reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Also used on the data file, where equal strings mean that not a byte has changed.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The table is closed before returning, so the count leaves no open table to stand in the way of a
// later restore.
int Rows(const std::string& dir, const std::string& table) {
    db::Table t("count");
    t.SetDatabaseName(dir);
    t.SetTableName(table);
    t.Open();
    int n = t.RecordCount();
    t.Close();
    return n;
}

// Runs SQL on a data file directly, below the engine.
void RawSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ leaves this function only; the calling test goes on.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A client's balance read straight from the data file, beside whatever
// other process is writing it.
double RawBalance(const std::string& file, const std::string& code) {
    sqlite3* db = nullptr;
    // Stays -1 when the file does not open, the statement does not prepare or the client is not
    // found.
    double balance = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to ten seconds for a lock held by the writer, where SQLite would otherwise give
        // up at once.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Cli_current_bal FROM cli WHERE Cli_code = ?", -1, &s, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(s, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) balance = sqlite3_column_double(s, 0);
        }
        sqlite3_finalize(s);
    }
    // Runs after a failed open as well, since SQLite usually hands back a handle even then, and
    // closing null is harmless.
    sqlite3_close(db);
    return balance;
}

// While it lives, `fault` is done to each SQLite connection the process opens:
// the engine's own, as the code under test opens them.
class OnEachNewConnection {
public:
    // The fault is set before the hook is registered, so Apply has it from the first call.
    // Dropping the temporary databases then makes the engine's next use open a new connection,
    // which gets the fault; one left open would go on without it.
    explicit OnEachNewConnection(void (*fault)(sqlite3*)) {
        fault_ = fault;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Apply));
        db::Session::Default().DropTemporaryDatabases();
    }
    // Connections opened under the fault are dropped first, so that none carries it into the rest
    // of the test. Then the hook is taken away.
    ~OnEachNewConnection() {
        db::Session::Default().DropTemporaryDatabases();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Apply));
        fault_ = nullptr;
    }
    // The hook and `fault_` belong to the whole process, so the end of a copy would lift the fault
    // while the original still lives.
    OnEachNewConnection(const OnEachNewConnection&) = delete;
    OnEachNewConnection& operator=(const OnEachNewConnection&) = delete;

private:
    // SQLite calls this as an extension's entry point, hence the casts at registration. A result
    // other than SQLITE_OK would make the opening itself fail, and the tests want an open
    // connection with a fault in it.
    static int Apply(sqlite3* db, const char**, const sqlite3_api_routines*) {
        if (fault_) fault_(db);
        return SQLITE_OK;
    }
    // Static because the entry point gets no user pointer through which to find the object.
    static inline void (*fault_)(sqlite3*) = nullptr;
};

// Looks the program up in PATH and returns without waiting; the caller has to pass the pid to
// Wait. `args` is taken by value because argv needs writable strings that live until the spawn
// returns, and the list must end with a null pointer.
pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Blocks until the child ends and gives the raw status, to be read with WIFEXITED and WEXITSTATUS.
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class DataSafety : public ::testing::Test {
protected:
    void SetUp() override {
        data::CreateTables(company(), data::Place::Company, true);
        WriteText(file("two.csv"), "Cli_code,Cli_name,Cli_current_bal\nA,Alpha,1000.00\nB,Beta,1000.00\n");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the two clients.
        ASSERT_EQ(admin::ImportTable(company(), "cli.DB", file("two.csv")), 2);
    }
    std::string company() const { return tmp_ / "data1"; }
    std::string file(const std::string& name) const { return tmp_ / name; }
    std::string dataFile() const { return company() + "/norvane.db"; }
    TempFolder tmp_;
};

}  // namespace

TEST_F(DataSafety, AValueTheEngineRefusesIsAnErrorNamingTableFieldAndLine) {
    // The engine is made to refuse values over 1,000 bytes, as it refuses a
    // 1 GB memo: the import must not store the row with the value left empty.
    {
        OnEachNewConnection small([](sqlite3* db) {
            // The tables' definitions are read first: they are longer than the limit.
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
            sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
        });
        WriteText(file("memo.csv"), "Cli_code,Cli_comments\nC,short\nD," + std::string(5000, 'x') + "\n");
        try {
            admin::ImportTable(company(), "cli.DB", file("memo.csv"));
            ADD_FAILURE() << "imported";
        } catch (const admin::ImportError& e) {
            const std::string m = e.what();
            EXPECT_EQ(e.line(), 3) << m;
            EXPECT_NE(m.find("Cli_comments"), std::string::npos) << m;
            EXPECT_NE(m.find("cli.DB"), std::string::npos) << m;
        }
    }
    // Counted after the block, when the connections with the small limit are gone.
    EXPECT_EQ(Rows(company(), "cli.DB"), 2);

    // An error quotes a few dozen characters of a huge cell, not the cell.
    WriteText(file("long.csv"), "Cli_code,Cli_name\nE," + std::string(300000, 'y') + "\n");
    try {
        admin::ImportTable(company(), "cli.DB", file("long.csv"));
        ADD_FAILURE() << "imported";
    } catch (const admin::ImportError& e) {
        // The cell has 300,000 characters and the whole message must stay under 300.
        EXPECT_LT(std::string(e.what()).size(), 300u) << std::string(e.what()).substr(0, 300);
        EXPECT_NE(std::string(e.what()).find("longer than"), std::string::npos);
    }
}

TEST_F(DataSafety, ACommitThatFailsIsReportedAndNothingIsImported) {
    {
        OnEachNewConnection refusing([](sqlite3* db) {
            // A commit hook that returns nonzero turns the COMMIT into a rollback. Both rows are
            // good, so the failure can only appear at the very end of the import.
            sqlite3_commit_hook(
                db, [](void*) { return 1; }, nullptr);
        });
        WriteText(file("more.csv"), "Cli_code,Cli_name\nC,Gamma\nD,Delta\n");
        try {
            admin::ImportTable(company(), "cli.DB", file("more.csv"));
            ADD_FAILURE() << "imported";
        } catch (const admin::ImportError& e) {
            EXPECT_EQ(e.line(), 0) << e.what();
            EXPECT_NE(std::string(e.what()).find("could not be saved"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Rows(company(), "cli.DB"), 2);
}

TEST_F(DataSafety, AnExportNeverWritesOverADatabaseItsLockFileAPipeOrALink) {
    const std::string before = ReadText(dataFile());
    // Opening a pipe for writing normally blocks until somebody reads it, so an export that simply
    // opened its target would hang here.
    ASSERT_EQ(mkfifo(file("pipe").c_str(), 0600), 0);
    WriteText(file("letter.txt"), "a letter");
    // The link leads to a real file, so writing through it would destroy the letter checked below.
    fs::create_symlink(file("letter.txt"), file("link.csv"));
    // The file other programs hold their record locks on.
    const std::string lockFile = company() + "/norvane.lck";
    struct stat lockBefore {};
    ASSERT_EQ(stat(lockFile.c_str(), &lockBefore), 0);
    for (const std::string& target : {dataFile(), lockFile, file("pipe"), file("link.csv"), std::string("/dev/null")}) {
        EXPECT_THROW(admin::ExportTable(company(), "cli.DB", target), std::runtime_error) << target;
        EXPECT_THROW(admin::BackupCompany(company(), target), std::runtime_error) << target;
    }
    struct stat lockAfter {};
    ASSERT_EQ(stat(lockFile.c_str(), &lockAfter), 0);
    // A lock file swapped for a new one would have another inode. Programs holding locks on the
    // old one would then no longer keep out those that open the new.
    EXPECT_EQ(lockAfter.st_ino, lockBefore.st_ino);
    EXPECT_EQ(lockAfter.st_size, 0);
    EXPECT_EQ(Rows(company(), "cli.DB"), 2);
    EXPECT_TRUE(fs::is_fifo(file("pipe")));
    EXPECT_EQ(ReadText(file("letter.txt")), "a letter");
    // A plain file is replaced.
    EXPECT_EQ(admin::ExportTable(company(), "cli.DB", file("letter.txt")), 2);
    // rfind with position 0 asks whether the text starts with the header.
    EXPECT_EQ(ReadText(file("letter.txt")).rfind("Cli_code,", 0), 0u);
    // A name that starts with a dot would be a working file left by one of the exports or backups,
    // refused or not.
    for (const auto& e : fs::directory_iterator(tmp_.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
}

TEST_F(DataSafety, TheCheckLooksAtTheDataFileItself) {
    db::Session::Default().DropTemporaryDatabases();
    // An untouched company gives no problems, so what is found later comes from the two drops.
    EXPECT_TRUE(admin::CheckPath(company(), "company").empty());
    // Gone from the file, still in the catalogue.
    RawSql(dataFile(), "DROP TABLE ctrl");
    std::string indexName;
    {
        sqlite3* db = nullptr;
        sqlite3_open(dataFile().c_str(), &db);
        sqlite3_stmt* st = nullptr;
        // Takes the name of one of the table's indexes from the engine's catalogue, so that the
        // test need not know how indexes are named.
        sqlite3_prepare_v2(db, "SELECT sqlname FROM _nv_indexes WHERE tkey = 'car' LIMIT 1", -1, &st, nullptr);
        // Copied at once, because SQLite's text is gone after the statement is finalized.
        if (sqlite3_step(st) == SQLITE_ROW) indexName = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    ASSERT_FALSE(indexName.empty());
    RawSql(dataFile(), "DROP INDEX \"" + indexName + "\"");
    const auto problems = admin::CheckPath(company(), "company");
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    EXPECT_NE(all.find("ctrl.DB is missing from the data file"), std::string::npos) << all;
    EXPECT_NE(all.find("lacks its index " + indexName), std::string::npos) << all;
}

TEST_F(DataSafety, ABackupTakenWhileAnotherProcessWritesIsOneMomentAndComesBack) {
    // Another process moves 1.00 from A to B in one transaction, again and again.
    std::string script = ".timeout 10000\n";
    // Each transaction keeps A + B at 2000, so a copy with another sum has mixed two moments. The
    // 50,000 moves are there to keep the writer busy through three backups.
    for (int i = 0; i < 50000; ++i)
        script +=
            "BEGIN IMMEDIATE; UPDATE cli SET Cli_current_bal = Cli_current_bal - 1 WHERE Cli_code = 'A';"
            " UPDATE cli SET Cli_current_bal = Cli_current_bal + 1 WHERE Cli_code = 'B'; COMMIT;\n";
    WriteText(file("move.sql"), script);
    // With exec the shell becomes sqlite3, so the pid is the writer's own and SIGKILL stops it,
    // not just a shell around it.
    const pid_t writer = Spawn({"sh", "-c", "exec sqlite3 '" + dataFile() + "' < '" + file("move.sql") + "'"});
    // Each backup is taken after a move the writer made since the one before.
    double seen = RawBalance(dataFile(), "A");
    // Waits until A's balance differs from the last one seen and remembers the new one, so each
    // call asks for a further move.
    auto writerMoved = [&] {
        return Eventually([&] {
            const double now = RawBalance(dataFile(), "A");
            if (now == seen) return false;
            seen = now;
            return true;
        });
    };
    std::vector<std::string> backups;
    for (int k = 0; k < 3; ++k) {
        if (!writerMoved()) {
            // FAIL leaves the test at once, so the child is stopped and reaped before it.
            kill(writer, SIGKILL);
            Wait(writer);
            FAIL() << "the writer made no move before backup " << k;
        }
        backups.push_back(file("backup" + std::to_string(k) + ".db"));
        EXPECT_GT(admin::BackupCompany(company(), backups.back()), 0u);
    }
    // The writer may die inside a transaction; SQLite undoes the unfinished move when the file is
    // next opened.
    kill(writer, SIGKILL);
    Wait(writer);

    auto balances = [](const std::string& dir) {
        db::Table t("cli");
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        std::vector<double> v;
        for (t.First(); !t.Eof(); t.Next()) v.push_back(t.FieldByName("Cli_current_bal").AsFloat());
        t.Close();
        return v;
    };
    for (size_t k = 0; k < backups.size(); ++k) {
        // An empty text means that no problem was found.
        EXPECT_EQ(db::DataFileProblem(backups[k]), "") << backups[k];
        EXPECT_FALSE(fs::exists(backups[k] + "-wal")) << "the copy is one file";
        const std::string restored = file("restored" + std::to_string(k));
        fs::create_directories(restored);
        admin::RestoreCompany(backups[k], restored);
        const auto b = balances(restored);
        ASSERT_EQ(b.size(), 2u);
        // For instance A at 990 and B at 1010 is one moment; 990 and 1009 would be a move caught
        // halfway.
        EXPECT_DOUBLE_EQ(b[0] + b[1], 2000.0) << "backup " << k << " shows two moments";
    }
    // The last backup must show a balance away from the starting 1000.00, or the sums above would
    // prove nothing about a live writer.
    EXPECT_NE(balances(file("restored2"))[0], 1000.0) << "the writer never ran";

    // Restoring over the company: refused while it is open, then done, the
    // data it replaced kept aside.
    const auto current = balances(company());
    // This table keeps the company open while the restore is tried.
    db::Table open("open");
    open.SetDatabaseName(company());
    open.SetTableName("cli.DB");
    open.Open();
    try {
        admin::RestoreCompany(backups[0], company());
        ADD_FAILURE() << "restored while in use";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    open.Close();
    // Drops what the session still holds, so that the balances are read from the folder afresh.
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(balances(company()), current);
    // Reading the balances opened the company again, and a restore is refused while it is in use.
    db::Session::Default().DropTemporaryDatabases();

    const auto r = admin::RestoreCompany(backups[0], company());
    ASSERT_FALSE(r.keptAs.empty());
    EXPECT_EQ(balances(company()), balances(file("restored0")));
    // The balances are one field of the table; the exports compare the rest.
    admin::ExportTable(company(), "cli.DB", file("company.csv"));
    admin::ExportTable(file("restored0"), "cli.DB", file("restored.csv"));
    EXPECT_EQ(ReadText(file("company.csv")), ReadText(file("restored.csv")));
    const std::string keptDir = file("kept");
    fs::create_directories(keptDir);
    // The engine opens a folder, not a file, so the kept data goes into a folder of its own under
    // the expected name.
    fs::copy_file(r.keptAs, keptDir + "/norvane.db");
    EXPECT_EQ(balances(keptDir), current);

    // A backup never replaces a database.
    EXPECT_THROW(admin::BackupCompany(company(), backups[1]), std::runtime_error);
}

TEST_F(DataSafety, AfterTheLastProgramEndsTheDataFileAloneHoldsEveryChange) {
    // This process lets go of the file first, so that the child is the last to close it and the
    // log is folded in then.
    db::Session::Default().DropTemporaryDatabases();
    WriteText(file("more.csv"), "Cli_code,Cli_name\nC,Gamma\nD,Delta\n");
    const int status = Wait(Spawn({NORVANE_ADMIN_BIN, "import", company(), "cli.DB", file("more.csv")}));
    // A child killed by a signal has no exit code, so both parts of the status are checked.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A clerk copies norvane.db alone.
    const std::string copy = file("copy");
    fs::create_directories(copy);
    fs::copy_file(dataFile(), copy + "/norvane.db");
    // Two clients from SetUp and two imported. Rows still sitting in the log beside the file would
    // be missing from this copy.
    EXPECT_EQ(Rows(copy, "cli.DB"), 4);
}

TEST_F(DataSafety, TheFullCheckFindsAnIndexThatNoLongerMatchesItsRows) {
    // An open connection may go on using the schema it has already read, so it is dropped before
    // the definition changes underneath.
    db::Session::Default().DropTemporaryDatabases();
    // The client key's index made to describe another field: its entries no
    // longer match the rows, as after a crash on a disk that lies about writes.
    RawSql(dataFile(),
           "PRAGMA writable_schema = ON;"
           " UPDATE sqlite_master SET sql = replace(sql, 'Cli_code', 'Cli_name')"
           " WHERE type = 'index' AND tbl_name = 'cli' AND sql LIKE '%Cli_code%';"
           " PRAGMA writable_schema = OFF;");
    std::string all;
    // The last argument asks for the full check, which the earlier test on missing tables and
    // indexes does without.
    for (const auto& p : admin::CheckPath(company(), "company", true)) all += p + "\n";
    EXPECT_NE(all.find("the data file is damaged"), std::string::npos) << all;
    EXPECT_NE(all.find("index"), std::string::npos) << all;
}

// Restores that would loop, or put back the wrong data or only part of it,
// are refused before anything changes.
TEST_F(DataSafety, ARestoreOfTheWrongThingIsRefusedNamingWhy) {
    const std::string shared = file("data");
    data::CreateTables(shared, data::Place::Shared, true);
    admin::BackupCompany(company(), file("company.db"));
    admin::BackupCompany(shared, file("shared.db"));
    // A company backup short of a table, catalogue and all.
    fs::copy_file(file("company.db"), file("short.db"));
    // With its catalogue entry gone too, the file agrees with itself. The lack shows only against
    // the tables a company ought to have.
    RawSql(file("short.db"), "DROP TABLE ctrl; DELETE FROM _nv_tables WHERE key = 'ctrl';");
    // Another path to the same file: comparing the path texts would not notice that the backup is
    // the company's own data.
    ASSERT_EQ(link(dataFile().c_str(), file("hardlink.db").c_str()), 0);
    const std::string empty = file("empty");
    fs::create_directories(empty);
    db::Session::Default().DropTemporaryDatabases();
    // Read after the session has let go of the file, so that folding in a log cannot change the
    // bytes between this and the comparison.
    const std::string before = ReadText(dataFile());

    struct Case {
        // An empty folder holds no data to tell its kind, so one case names it as shared to make
        // the company backup the wrong one. `said` is a part of the expected message.
        std::string backup, folder, kind, said;
    };
    const Case cases[] = {
        {dataFile(), company(), "", "itself"},
        {file("hardlink.db"), company(), "", "itself"},
        {file("shared.db"), company(), "", "a backup of a shared folder, not of a company folder"},
        {file("company.db"), shared, "", "a backup of a company folder, not of a shared folder"},
        {file("company.db"), empty, "shared", "a backup of a company folder, not of a shared folder"},
        {file("short.db"), empty, "", "lacks table ctrl.DB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backup + " -> " + c.folder);
        try {
            admin::RestoreCompany(c.backup, c.folder, c.kind);
            ADD_FAILURE() << "restored";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
    // Compared before Rows opens the company again.
    EXPECT_EQ(ReadText(dataFile()), before);
    // Two of the refused restores aimed at this folder, and neither may have put a data file
    // there.
    EXPECT_FALSE(fs::exists(empty + "/norvane.db"));
    EXPECT_EQ(Rows(company(), "cli.DB"), 2);
    // The backups themselves come back where they belong, without their label.
    admin::RestoreCompany(file("company.db"), empty);
    EXPECT_EQ(Rows(empty, "cli.DB"), 2);
    EXPECT_TRUE(admin::CheckPath(empty, "company", true).empty());
    db::Session::Default().DropTemporaryDatabases();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2((empty + "/norvane.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The query must fail: the label table that marks a file as a backup may not come back with
    // the data.
    EXPECT_NE(sqlite3_exec(raw, "SELECT 1 FROM _nv_backup", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}
