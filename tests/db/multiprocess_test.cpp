// Two programs on one company: each test forks a second process that holds a
// record, a table or a write transaction while this one tries to use it.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "db_fixture.h"

namespace dbtest {
namespace {

// A forked helper with a pipe each way; the child runs `body` and exits.
class Other {
public:
    template <class F>
    explicit Other(F&& body) {
        if (pipe(toChild_) != 0 || pipe(toParent_) != 0) std::abort();
        // No SQLite connection may cross a fork: the child opens its own.
        Session::Default().DropTemporaryDatabases();
        pid_ = fork();
        if (pid_ == 0) {
            int rc = 0;
            try {
                body(*this);
            } catch (...) {
                rc = 3;
            }
            _exit(rc);
        }
    }
    ~Other() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Child side.
    void tell(char c) { (void)!write(toParent_[1], &c, 1); }
    char hear() {
        char c = 0;
        (void)!read(toChild_[0], &c, 1);
        return c;
    }
    // Parent side.
    void say(char c) { (void)!write(toChild_[1], &c, 1); }
    char wait() {
        char c = 0;
        (void)!read(toParent_[0], &c, 1);
        return c;
    }
    int join() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void killNow() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_[2]{}, toParent_[2]{};
};

class MultiProcessTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        AddClient("A", "original");
        AddClient("B", "other");
    }
    void OpenOn(Table& t, const char* code) {
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        ASSERT_TRUE(t.FindKey({code}));
    }
};

TEST_P(MultiProcessTest, SecondEditorGetsRecordLockedAndNothingIsLost) {
    Other child([&](Other& me) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        t.FindKey({"A"});
        t.Edit();
        t.FieldByName("Cli_name").SetAsString("child");
        me.tell('L');
        me.hear();
        t.Post();
        me.tell('D');
        me.hear();
    });
    ASSERT_EQ(child.wait(), 'L');
    Table t;
    OpenOn(t, "A");
    EXPECT_EQ(EngineCode([&] { t.Edit(); }), 10241);
    EXPECT_EQ(t.State(), DataSetState::Browse);
    EXPECT_EQ(EngineCode([&] { t.Delete(); }), 10241);
    ASSERT_TRUE(t.FindKey({"B"}));
    t.Edit();  // another record of the same table is free
    t.Cancel();
    child.say('G');
    ASSERT_EQ(child.wait(), 'D');
    ASSERT_TRUE(t.FindKey({"A"}));
    t.Edit();  // re-reads: the child's change is there to build on
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "child");
    t.FieldByName("Cli_terms").SetAsInteger(30);
    t.Post();
    child.say('X');
    EXPECT_EQ(child.join(), 0);
    t.Refresh();
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "child");
    EXPECT_EQ(t.FieldByName("Cli_terms").AsInteger(), 30);
}

TEST_P(MultiProcessTest, KilledHolderLeavesNoLockBehind) {
    Other child([&](Other& me) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        t.FindKey({"A"});
        t.Edit();
        me.tell('L');
        pause();
    });
    ASSERT_EQ(child.wait(), 'L');
    Table t;
    OpenOn(t, "A");
    EXPECT_EQ(EngineCode([&] { t.Edit(); }), 10241);
    child.killNow();
    // A server notices the closed connection within moments, not at once.
    for (int i = 0; i < 100 && EngineCode([&] { t.Edit(); }) == 10241; ++i) usleep(50000);
    t.Edit();
    t.FieldByName("Cli_name").SetAsString("after crash");
    t.Post();
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "after crash");
}

TEST_P(MultiProcessTest, ExclusiveHolderMakesTheTableBusyUntilItLetsGo) {
    Other child([&](Other& me) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("car.DB");
        t.Exclusive = true;
        t.Open();
        me.tell('L');
        me.hear();
    });
    ASSERT_EQ(child.wait(), 'L');
    Table car;
    car.SetDatabaseName(dir);
    car.SetTableName("car.DB");
    EXPECT_EQ(EngineCode([&] { car.Open(); }), 10243);
    Query q;
    q.DatabaseName = dir;
    q.SQL = "CREATE INDEX trxDate ON CAR (Car_client, Car_Date, Car_Invoice)";
    std::string msg = EngineMessage([&] { q.ExecSQL(); });
    EXPECT_NE(msg.find("car.DB"), std::string::npos);
    EXPECT_EQ(EngineCode([&] { q.ExecSQL(); }), 10243);
    Table cli;  // other tables stay usable
    OpenOn(cli, "A");
    child.say('G');
    EXPECT_EQ(child.join(), 0);
    q.ExecSQL();
    EXPECT_EQ(car.GetIndexNames(), (std::vector<std::string>{"CarClient", "trxDate"}));

    // An exclusive open fails while anyone has the table open (here through
    // a named database, which the helper's fork leaves open).
    Database mine("parent_db");
    mine.Params() = {"path=" + dir};
    car.SetDatabaseName("parent_db");
    car.Open();
    Other second([&](Other& me) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("car.DB");
        t.Exclusive = true;
        me.tell(EngineCode([&] { t.Open(); }) == 10243 ? 'Y' : 'N');
    });
    EXPECT_EQ(second.wait(), 'Y');
}

TEST_P(MultiProcessTest, WriteMeetingAnotherWritersTransactionIsRecordLockedAndCanBeRetried) {
    Other child([&](Other& me) {
        Database db("child_db");
        db.Params() = {"path=" + dir};
        Table t;
        t.SetDatabaseName("child_db");
        t.SetTableName("cli.DB");
        t.Open();
        t.FindKey({"B"});
        db.StartTransaction();
        t.Edit();
        t.FieldByName("Cli_name").SetAsString("in transaction");
        t.Post();  // holds the database's write lock until the commit
        me.tell('T');
        me.hear();
        db.Commit();
        me.tell('C');
        me.hear();
    });
    ASSERT_EQ(child.wait(), 'T');
    // SQLite's write lock covers the whole file; a server's covers the row.
    Table t;
    OpenOn(t, OnServer() ? "B" : "A");
    t.Edit();
    t.FieldByName("Cli_terms").SetAsInteger(45);
    EXPECT_EQ(EngineCode([&] { t.Post(); }), 10241);
    EXPECT_EQ(t.State(), DataSetState::Edit);  // the change waits in the buffer
    child.say('G');
    ASSERT_EQ(child.wait(), 'C');
    t.Post();
    child.say('X');
    EXPECT_EQ(child.join(), 0);
    t.Refresh();
    EXPECT_EQ(t.FieldByName("Cli_terms").AsInteger(), 45);
    ASSERT_TRUE(t.FindKey({"B"}));
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "in transaction");
}

NV_BOTH_ENGINES(MultiProcessTest);

// The lock file of a company on disk, as another user of the office meets it.
class LockFileTest : public MultiProcessTest {};

TEST_P(LockFileTest, ALockFileOthersCannotWriteShutsRecordsInsteadOfLettingThemThrough) {
    const std::string lockFile = dir + "/norvane.lck";
    struct stat made {};
    ASSERT_EQ(stat(lockFile.c_str(), &made), 0);
    EXPECT_TRUE(made.st_mode & S_IWGRP) << "made for one user only: " << std::oct << made.st_mode;

    // The first clerk holds record A.
    Table holder;
    OpenOn(holder, "A");
    holder.Edit();
    // A second one who may write the data file but not the lock file (as root
    // made it without the group's write bit).
    ASSERT_EQ(chmod(lockFile.c_str(), 0444), 0);
    for (const std::string& path : {root, dir}) ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    for (const char* name : {"/norvane.db", "/norvane.db-wal", "/norvane.db-shm"}) chmod((dir + name).c_str(), 0666);
    Other child([&](Other& me) {
        // Root may write any file: the second clerk is another user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        t.FindKey({"A"});
        const std::string held = EngineMessage([&] { t.Edit(); });
        t.FindKey({"B"});
        const std::string free = EngineMessage([&] { t.Edit(); });
        const bool told = held.find("lock file") != std::string::npos && free.find("lock file") != std::string::npos;
        me.tell(told ? 'R' : held.empty() ? 'E' : 'O');
        me.hear();
    });
    EXPECT_EQ(child.wait(), 'R') << "E: the held record was edited; O: another error";
    child.say('X');
    EXPECT_EQ(child.join(), 0);
    holder.Cancel();
}

INSTANTIATE_TEST_SUITE_P(Engines, LockFileTest, ::testing::Values(Engine::SQLite), EngineName);

}  // namespace
}  // namespace dbtest
