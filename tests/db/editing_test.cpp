/*
 * Checks what a table does while records are edited: which hooks and listeners fire and in what
 * order, where the cursor lands, what a refused write leaves behind, and what other connections
 * see. The fixture keeps one table t, with hooks that write their names into a shared string, and
 * starts from clients A and B. Tests about transactions and snapshots add a named Database on the
 * same folder or schema, while AddClient and AddCar play the other connection. The SQLite-only
 * tests also open the data file directly with the sqlite3 library, beside the engine.
 */
#include <sqlite3.h>

#include "db_fixture.h"

namespace dbtest {
namespace {

class EditingTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        AddClient("A", "alpha");
        AddClient("B", "beta");
        // t is set up but left closed, so a test can replace hooks before opening it and sees the
        // events of opening too.
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        // Makes a hook that appends its own name and a space, so the events string reads as the
        // order of calls.
        auto log = [this](const char* name) { return [this, name](Table&) { events += std::string(name) + " "; }; };
        t.BeforeInsert = log("BeforeInsert");
        t.OnNewRecord = log("NewRecord");
        t.AfterInsert = log("AfterInsert");
        t.BeforeEdit = log("BeforeEdit");
        t.AfterEdit = log("AfterEdit");
        t.BeforePost = log("BeforePost");
        t.AfterPost = log("AfterPost");
        t.BeforeCancel = log("BeforeCancel");
        t.AfterCancel = log("AfterCancel");
        t.BeforeDelete = log("BeforeDelete");
        t.AfterDelete = log("AfterDelete");
        t.BeforeScroll = log("BeforeScroll");
        t.AfterScroll = log("AfterScroll");
        t.AfterOpen = log("AfterOpen");
        t.OnCalcFields = log("Calc");
    }
    Table t;
    std::string events;
};

// Each case starts from a freshly opened table standing on A. The delete really removes A and
// therefore comes last: a case after it would find just B.
TEST_P(EditingTest, HooksFireInRecordCycleOrder) {
    struct Case {
        const char* action;
        std::function<void(Table&)> run;
        const char* expected;
    };
    std::vector<Case> cases = {
        {"insert", [](Table& tb) { tb.Insert(); }, "BeforeInsert BeforeScroll Calc NewRecord AfterInsert AfterScroll "},
        {"edit", [](Table& tb) { tb.Edit(); }, "BeforeEdit Calc AfterEdit "},
        {"next", [](Table& tb) { tb.Next(); }, "BeforeScroll Calc AfterScroll "},
        {"find", [](Table& tb) { tb.FindKey({"B"}); }, "BeforeScroll Calc AfterScroll "},
        {"delete", [](Table& tb) { tb.Delete(); }, "BeforeDelete BeforeScroll Calc AfterDelete AfterScroll "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        t.Close();
        // Drops what closing logged, so the next check sees the events of Open alone.
        events.clear();
        t.Open();
        EXPECT_EQ(events, "Calc AfterOpen AfterScroll ");
        events.clear();
        c.run(t);
        EXPECT_EQ(events, c.expected);
        // Ends the insert or edit a case has begun, so that no unfinished record is pending when
        // the next round closes the table.
        t.Cancel();
    }
}

// The cases share one open table and follow on from each other: the record N posted by the first
// is still there for the rest.
TEST_P(EditingTest, HooksOfCompoundActionsInOrder) {
    t.Open();
    struct Case {
        const char* action;
        std::function<void()> prepare, run;
        const char* expected;
    };
    std::vector<Case> cases = {
        {"post insert",
         [&] {
             t.Insert();
             t.FieldByName("Cli_code").SetAsString("N");
         },
         [&] { t.Post(); }, "BeforePost Calc AfterPost "},
        {"cancel insert", [&] { t.Insert(); }, [&] { t.Cancel(); }, "BeforeCancel Calc AfterCancel "},
        {"post edit",
         [&] {
             t.Edit();
             t.FieldByName("Cli_name").SetAsString("x");
         },
         [&] { t.Post(); }, "BeforePost Calc AfterPost "},
        {"move while editing posts first",
         [&] {
             // Starts from the first row so that Next has a row to move to. The expected string is
             // a whole post followed by a whole scroll.
             t.First();
             t.Edit();
         },
         [&] { t.Next(); }, "BeforePost Calc AfterPost BeforeScroll Calc AfterScroll "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        c.prepare();
        // Cleared after prepare, so only the hooks of the action itself are compared.
        events.clear();
        c.run();
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(t.State(), DataSetState::Browse);
    }
}

TEST_P(EditingTest, AbortInBeforePostKeepsTheRecordInEditingAndWritesNothing) {
    // Takes the place of the logging hook from SetUp. The exception goes through Post to the
    // caller and stops it before anything is written.
    t.BeforePost = [](Table&) { throw norvane::EAbort(); };
    t.Open();
    t.Edit();
    t.FieldByName("Cli_name").SetAsString("changed");
    EXPECT_THROW(t.Post(), norvane::EAbort);
    EXPECT_EQ(t.State(), DataSetState::Edit);
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "changed");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "alpha");
    // Cancel restores the record in memory; Refresh reads it from the table again, which shows
    // that the stored row was not touched either.
    t.Refresh();
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "alpha");

    t.BeforeDelete = [](Table&) { throw norvane::EAbort(); };
    EXPECT_THROW(t.Delete(), norvane::EAbort);
    EXPECT_EQ(t.RecordCount(), 2);
}

// The keys sort as A, AB, B. The new row is current after Post, Next gives B, and two steps back
// from there pass AB and reach A.
TEST_P(EditingTest, InsertedRowTakesItsPlaceInKeyOrder) {
    t.Open();
    t.Insert();
    t.FieldByName("Cli_code").SetAsString("AB");
    t.Post();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "AB");
    t.Next();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "B");
    t.Prior();
    t.Prior();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "A");
    t.FindKey({"AB"});
    t.Delete();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "B");  // the next row after a delete
    t.Delete();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "A");  // the last row went: the new last
    t.Delete();
    EXPECT_TRUE(t.IsEmpty());
}

TEST_P(EditingTest, KeyViolationAndRequiredFieldAreEngineErrorsNamingTheTable) {
    t.Open();
    t.Insert();
    t.FieldByName("Cli_code").SetAsString("A");
    // A failed Post leaves the record in Insert, so it can be posted again: one call gets the
    // message, the next the code.
    std::string msg = EngineMessage([&] { t.Post(); });
    EXPECT_NE(msg.find("Key violation"), std::string::npos);
    EXPECT_NE(msg.find("cli.DB"), std::string::npos);
    EXPECT_EQ(EngineCode([&] { t.Post(); }), 9729);
    EXPECT_EQ(t.State(), DataSetState::Insert);  // the user can correct the key
    // With the key empty the same record fails for another reason, and the message now has to name
    // the field.
    t.FieldByName("Cli_code").Clear();
    msg = EngineMessage([&] { t.Post(); });
    EXPECT_NE(msg.find("Cli_code"), std::string::npos);
    EXPECT_EQ(EngineCode([&] { t.Post(); }), code::kRequiredField);
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 2);
}

TEST_P(EditingTest, WritingWhileBrowsingIsRefused) {
    t.Open();
    // A field takes a value only after Edit or Insert. An unknown field name is an engine error
    // from FieldByName, not a null.
    EXPECT_THROW(t.FieldByName("Cli_name").SetAsString("x"), EDatabaseError);
    EXPECT_THROW(t.FieldByName("nope"), norvane::EDBEngineError);
}

TEST_P(EditingTest, TransactionsCommitAndRollBack) {
    Database db("ppclmt_test");
    db.Params() = {"path=" + dir};
    db.SetTransIsolation(Isolation::DirtyRead);
    Table c;
    c.SetDatabaseName("ppclmt_test");
    c.SetTableName("cli.DB");
    // Opening a table connects the database it names, so db is never opened explicitly.
    c.Open();
    EXPECT_TRUE(db.Connected());
    db.StartTransaction();
    EXPECT_TRUE(db.InTransaction());
    c.Edit();
    c.FieldByName("Cli_name").SetAsString("rolled back");
    c.Post();
    EXPECT_EQ(c.FieldByName("Cli_name").AsString(), "rolled back");  // own write is visible
    db.Rollback();
    EXPECT_FALSE(db.InTransaction());
    // The rollback undoes the stored row; the cursor has to read it again to show the old name.
    c.Refresh();
    EXPECT_EQ(c.FieldByName("Cli_name").AsString(), "alpha");

    db.StartTransaction();
    c.Insert();
    c.FieldByName("Cli_code").SetAsString("Z");
    c.Post();
    db.Commit();
    // t reaches the data through dir and not through db, so finding Z shows the row was committed
    // and not merely visible to its writer.
    t.Open();
    EXPECT_TRUE(t.FindKey({"Z"}));
    db.Close();
    EXPECT_FALSE(c.Active());  // closing the database closes its tables
}

// Two cursors reading the same master record's details in one snapshot see
// the same rows; the next snapshot sees what was committed in between.
TEST_P(EditingTest, EachReadSnapshotSeesItsOwnMoment) {
    AddCar("A", "I1");
    AddCar("A", "I2");
    Database db("moments");
    db.Params() = {"path=" + dir};
    // The parameter hides the fixture's t. The range on CarClient gives just its first field, the
    // client, so it covers all invoices of A in invoice order.
    auto invoices = [&](Table& t) {
        t.SetDatabaseName("moments");
        t.SetTableName("car.DB");
        t.SetIndexName("CarClient");
        t.SetRange({"A"});
        t.Open();
        std::string s;
        for (t.First(); !t.Eof(); t.Next()) s += t.FieldByName("Car_invoice").AsString() + " ";
        return s;
    };
    {
        // The snapshot lasts until the end of the block. a and b are declared after it and so are
        // closed before it ends.
        ReadSnapshot snap(db);
        Table a, b;
        EXPECT_EQ(invoices(a), "I1 I2 ");
        AddCar("A", "I3");  // another connection commits
        // b is opened after I3 was committed and must still not show it: what counts is when the
        // snapshot began, not when the cursor opened.
        EXPECT_EQ(invoices(b), "I1 I2 ");
    }
    ReadSnapshot snap(db);
    Table c;
    EXPECT_EQ(invoices(c), "I1 I2 I3 ");
}

TEST_P(EditingTest, ReadSnapshotSeesOneMomentAndRefusesWrites) {
    Database db("snap_test");
    db.Params() = {"path=" + dir};
    Table reader;
    reader.SetDatabaseName("snap_test");
    reader.SetTableName("cli.DB");
    reader.Open();
    db.BeginReadSnapshot();
    AddClient("C", "added meanwhile");  // another connection commits
    // Still A and B, though C is already committed.
    EXPECT_EQ(reader.RecordCount(), 2);
    reader.First();
    reader.Edit();
    reader.FieldByName("Cli_name").SetAsString("x");
    // Edit and the assignment are accepted within a snapshot; the refusal comes when Post tries to
    // write. Cancel then drops the pending change before the snapshot ends.
    EXPECT_EQ(EngineCode([&] { reader.Post(); }), code::kGeneral);
    reader.Cancel();
    db.EndReadSnapshot();
    EXPECT_EQ(reader.RecordCount(), 3);
}

// The SQLite file read beside the engine by a plain connection.
class SqliteEditingTest : public EditingTest {};

// Reads in quick succession share a read transaction; a commit by another
// connection between two of them must still be seen by the next one, and the
// reader's own write must not trip over the shared transaction.
TEST_P(SqliteEditingTest, QuickReadsSeeAnotherConnectionsCommitAndCanWrite) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir + "/" + kDataFileName).c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Waits up to two seconds for a lock instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(other, 2000);
    // A commit that takes microseconds, so that it lands inside the run of reads.
    sqlite3_exec(other, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    // Prepared once, outside the loop, so that between two reads there is just a bind and a step.
    ASSERT_EQ(sqlite3_prepare_v2(other, "INSERT INTO cli(Cli_code, Cli_name) VALUES (?, 'added')", -1, &ins, nullptr),
              SQLITE_OK);
    Table reader;
    reader.SetDatabaseName(dir);
    reader.SetTableName("cli.DB");
    reader.Open();
    for (const char* code : {"C", "D", "E"}) {
        // Fifty reads in a row give the reader time to be inside its shared read transaction when
        // the other connection commits.
        for (int i = 0; i < 50; ++i) ASSERT_TRUE(reader.FindKey({"A"}));
        // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds here because
        // code points to a string literal.
        sqlite3_bind_text(ins, 1, code, -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
        // A statement has to be reset before new values can be bound for the next round.
        sqlite3_reset(ins);
        EXPECT_TRUE(reader.FindKey({code})) << code;
    }
    // A and B from SetUp plus C, D and E.
    EXPECT_EQ(reader.RecordCount(), 5);
    // Another quick run just before the edit, so that the write comes while the reads may still be
    // sharing a transaction.
    for (int i = 0; i < 50; ++i) reader.FindKey({"A"});
    reader.Edit();
    reader.FieldByName("Cli_name").SetAsString("changed");
    reader.Post();
    sqlite3_stmt* q = nullptr;
    // Asks through the other connection, which sees the new name only once it is committed.
    sqlite3_prepare_v2(other, "SELECT Cli_name FROM cli WHERE Cli_code = 'A'", -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "changed");
    // sqlite3_close refuses to close a connection that still has unfinalized statements.
    sqlite3_finalize(q);
    sqlite3_finalize(ins);
    sqlite3_close(other);
}

// A read transaction left open would stop every other program's commits from
// being checkpointed: neither a screen's few reads nor a closed table may
// leave one behind.
TEST_P(SqliteEditingTest, NoReadTransactionOutlivesAShortRunOrTheTable) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir + "/" + kDataFileName).c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    auto checkpointBlocked = [&] {
        // Adds a commit so that there is something to checkpoint. The random key has 8 hex digits,
        // fits the 10 characters of Cli_code and keeps repeated calls from clashing.
        sqlite3_exec(other, "INSERT INTO cli(Cli_code) VALUES (hex(randomblob(4)))", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(other, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr);
        // The first column of the result is 1 when the checkpoint was blocked. This connection has
        // no busy timeout, so a reader that is still open shows up at once instead of being waited
        // for.
        bool blocked = sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != 0;
        sqlite3_finalize(st);
        return blocked;
    };
    Table cli, car;
    cli.SetDatabaseName(dir);
    cli.SetTableName("cli.DB");
    car.SetDatabaseName(dir);
    car.SetTableName("car.DB");
    car.SetIndexName("CarClient");
    // With the link, moving in cli makes car follow to the new client's lines, so one step reads
    // from both tables, as a screen would.
    car.SetMasterSource(&cli);
    car.SetMasterFields("Cli_code");
    cli.Open();
    car.Open();
    cli.Next();
    // Both tables are still open here: a few reads must not leave a transaction behind even
    // without closing.
    EXPECT_FALSE(checkpointBlocked());
    // Alternates between B and A so that each search moves the master. The long run is followed
    // directly by Close, which has to end any read transaction still shared.
    for (int i = 0; i < 100; ++i) cli.FindKey({i % 2 ? "A" : "B"});
    car.Close();
    cli.Close();
    EXPECT_FALSE(checkpointBlocked());
    sqlite3_close(other);
}

TEST_P(EditingTest, AutoIncrementNumbersAndKeepsGivenValues) {
    Table car;
    car.SetDatabaseName(dir);
    car.SetTableName("car.DB");
    car.Open();
    std::vector<int> seqs;
    // Zero stands for leaving Car_seq unset. The engine gives 1 and 2, keeps the given 40, and
    // goes on from there with 41.
    for (int given : {0, 0, 40, 0}) {
        car.Insert();
        car.FieldByName("Car_client").SetAsString("A");
        if (given) car.FieldByName("Car_seq").SetAsInteger(given);
        car.Post();
        seqs.push_back(car.FieldByName("Car_seq").AsInteger());
    }
    EXPECT_EQ(seqs, (std::vector<int>{1, 2, 40, 41}));
    car.Edit();
    // A number can be given on insert, but once the record is stored the field refuses a change as
    // soon as it is assigned, before any Post.
    EXPECT_THROW(car.FieldByName("Car_seq").SetAsInteger(3), EDatabaseError);
    car.Cancel();
}

TEST_P(EditingTest, ListenersFollowTheCursor) {
    struct Log : TableListener {
        std::string s;
        void ActiveChanged(Table&) override { s += "active "; }
        void StateChanged(Table& t) override { s += t.State() == DataSetState::Browse ? "browse " : "editing "; }
        void RecordChanged(Table&) override { s += "record "; }
        void FieldChanged(Table&, Field& f) override { s += "field:" + f.FieldName() + " "; }
        void DataSetChanged(Table&) override { s += "dataset "; }
    } log;
    t.OnCalcFields = nullptr;
    t.AddListener(&log);
    t.Open();
    t.Edit();
    t.FieldByName("Cli_name").SetAsString("x");
    t.Post();
    // Open gives "active", Edit gives "editing record", the assignment gives the field event, and
    // Post gives "browse record".
    EXPECT_EQ(log.s, "active editing record field:Cli_name browse record ");
    log.s.clear();
    // While controls are disabled the two moves report nothing; enabling them sends one
    // DataSetChanged in place of an event per move.
    t.DisableControls();
    t.Next();
    t.Prior();
    t.EnableControls();
    EXPECT_EQ(log.s, "dataset ");
    // log is local to the test while t belongs to the fixture and outlives it, so the pointer has
    // to be taken out before log goes.
    t.RemoveListener(&log);
}

NV_BOTH_ENGINES(EditingTest);
// SQLite alone, because these tests open the database file itself, which a server schema doesn't
// have.
INSTANTIATE_TEST_SUITE_P(Engines, SqliteEditingTest, ::testing::Values(Engine::SQLite), EngineName);

}  // namespace
}  // namespace dbtest
