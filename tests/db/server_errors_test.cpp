// What a clerk sees when the server location is wrong or the server goes away:
// an engine error naming the place, and nothing half-written.
#include "db_fixture.h"

namespace dbtest {
namespace {

class ServerErrorsTest : public DbTest {};

TEST_P(ServerErrorsTest, BadLocationsFailWithAnErrorNamingThem) {
    const std::string server = TestServer();
    const std::string base = server.substr(0, server.rfind('/'));  // up to the database name
    struct Case {
        std::string location;
        int code;
        std::string named;  // part of the message
    };
    const Case cases[] = {
        {"postgresql://postgres@%2Fnonexistent%2Fsocket/norvane/data", code::kIoError, "%2Fnonexistent"},
        {base + "/no_such_db/data", code::kIoError, "no_such_db"},
        {"postgresql://nobody_here@" + base.substr(base.find('@') + 1) + "/norvane/data", code::kIoError,
         "nobody_here"},
        {server + "/bad-name", code::kBadDefinition, "bad-name"},
        {server + "/pg_catalog", code::kBadDefinition, "pg_catalog"},
        {server + "/" + schema->name() + "x", code::kNotFound, schema->name() + "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        Table t;
        t.SetDatabaseName(c.location);
        t.SetTableName("cli.DB");
        std::string msg = EngineMessage([&] { t.Open(); });
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        EXPECT_EQ(EngineCode([&] { t.Open(); }), c.code) << msg;
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(Database::IsDataDirectory(c.location));
    }
}

TEST_P(ServerErrorsTest, APasswordInTheLocationIsNeverShown) {
    std::string withPassword = "postgresql://postgres:s3cret@%2Fnonexistent/norvane/data";
    std::string msg = EngineMessage([&] { Database::CreateDataDirectory(withPassword); });
    EXPECT_EQ(msg.find("s3cret"), std::string::npos) << msg;
    EXPECT_NE(msg.find("%2Fnonexistent"), std::string::npos) << msg;
}

TEST_P(ServerErrorsTest, ALostConnectionIsAnEngineErrorAndTheEditIsKept) {
    AddClient("A", "original");
    // Named so that only this test's session is cut (the schema follows "#"
    // when the URI carries a query).
    const std::string app = "lost_" + schema->name();
    const std::string location = TestServer() + "?application_name=" + app + "#" + schema->name();
    Database db("lost_db");
    db.Params() = {"path=" + location};
    Table t;
    t.SetDatabaseName("lost_db");
    t.SetTableName("cli.DB");
    t.Open();
    ASSERT_TRUE(t.FindKey({"A"}));
    t.Edit();
    t.FieldByName("Cli_name").SetAsString("typed before the cut");
    // The server ends this workstation's session (as when it restarts).
    PGconn* admin = PQconnectdb(TestServer().c_str());
    PQclear(PQexec(
        admin,
        ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + app + "'").c_str()));
    PQfinish(admin);
    std::string msg = EngineMessage([&] { t.Post(); });
    EXPECT_NE(msg.find("connection to the database server was lost"), std::string::npos) << msg;
    EXPECT_NE(msg.find(location), std::string::npos) << msg;
    EXPECT_EQ(t.State(), DataSetState::Edit);
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "typed before the cut");
    // Reconnecting brings the workstation back; nothing was half-written.
    t.Cancel();
    db.Close();
    t.Open();
    ASSERT_TRUE(t.FindKey({"A"}));
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "original");
}

// A connection a database lets go of is kept for the next one on the same
// location: cut by the server meanwhile, or its schema gone, it is not used;
// and it carries no lock of the cursor that used it.
TEST_P(ServerErrorsTest, AKeptConnectionIsCheckedBeforeItIsUsedAgain) {
    AddClient("A", "a");
    const std::string app = "kept_" + schema->name();
    const std::string location = TestServer() + "?application_name=" + app + "#" + schema->name();
    auto openAndCount = [&](Table& t) {
        t.SetDatabaseName("kept_db");
        t.SetTableName("cli.DB");
        t.Open();
        return t.RecordCount();
    };
    Database db("kept_db");
    db.Params() = {"path=" + location};
    {
        Table t;
        EXPECT_EQ(openAndCount(t), 1);
        ASSERT_TRUE(t.FindKey({"A"}));
        t.Edit();  // the record's lock, let go with the table
    }
    db.Close();
    {
        // Another workstation edits the record at once.
        Table other;
        other.SetDatabaseName(dir);
        other.SetTableName("cli.DB");
        other.Open();
        ASSERT_TRUE(other.FindKey({"A"}));
        EXPECT_EQ(EngineCode([&] { other.Edit(); }), 0);
        other.Cancel();
    }
    PGconn* admin = PQconnectdb(TestServer().c_str());
    PQclear(PQexec(
        admin,
        ("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + app + "'").c_str()));
    PQfinish(admin);
    {
        Table t;
        EXPECT_EQ(openAndCount(t), 1);  // a new connection, no error
    }
    db.Close();
    Session::Default().DropTemporaryDatabases();
    schema->drop();
    Table t;
    std::string msg = EngineMessage([&] { openAndCount(t); });
    EXPECT_NE(msg.find("holds no company data"), std::string::npos) << msg;
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerErrorsTest, ::testing::Values(Engine::PostgreSQL), EngineName);

}  // namespace
}  // namespace dbtest
