/*
 * Prepares the data each engine test works on and runs the same test body against SQLite and
 * PostgreSQL. DbTest::SetUp picks a location by the test's parameter, a folder or a server schema,
 * and puts it in dir; from there on, tables are opened through dir without regard to the engine.
 * TearDown lets go of the databases before it removes what they were using. The helpers at the end
 * turn engine errors into values a test can compare.
 */
#pragma once
// A fresh data directory per test with a small client table and a
// transaction table, created the way the admin tool creates them.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "norvane/db/db.h"

namespace dbtest {

using namespace norvane::db;

// The order of the fields matters: the bulk load tests fill rows by position, with r[0] as the
// code and r[3] as the balance. The index with the empty name is the table's key.
inline TableDef ClientDef() {
    return TableDef{"cli.DB",
                    {{"Cli_code", FieldType::String, 10, true},
                     {"Cli_name", FieldType::String, 20},
                     {"Cli_terms", FieldType::Integer},
                     {"Cli_current_bal", FieldType::Money},
                     {"Cli_date_created", FieldType::Date},
                     {"Cli_tax_fed", FieldType::Boolean},
                     {"Cli_ship_via", FieldType::Memo, 40},
                     {"Cli_terr", FieldType::String, 12}},
                    {{"", {"Cli_code"}, true}, {"ByTerr", {"Cli_terr"}}}};
}

// The key is the auto-increment Car_seq, so without another index rows list by number; CarClient
// orders them by client and invoice.
inline TableDef CarDef(const std::string& name = "car.DB") {
    return TableDef{name,
                    {{"Car_client", FieldType::String, 10},
                     {"Car_invoice", FieldType::String, 10},
                     {"Car_date", FieldType::Date},
                     {"Car_type", FieldType::String, 1},
                     {"Car_seq", FieldType::AutoInc},
                     {"Car_amount", FieldType::Money}},
                    {{"", {"Car_seq"}, true}, {"CarClient", {"Car_client", "Car_invoice"}}}};
}

// Every data-engine test runs on both engines.
enum class Engine { SQLite, PostgreSQL };

// Becomes the end of the test's name, where googletest accepts only letters, digits and
// underscores.
inline std::string EngineName(const ::testing::TestParamInfo<Engine>& i) {
    return i.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// The server the test run started (the CTest fixture "norvane_pg" sets
// NORVANE_TEST_PG to its URI). Without it a PostgreSQL test fails: it is
// never skipped.
inline std::string TestServer() {
    const char* e = std::getenv("NORVANE_TEST_PG");
    return e ? e : "";
}

// A fresh schema of the test server, dropped with everything in it at the end.
class ServerSchema {
public:
    // Only picks a name; the schema is made later by CreateDataDirectory. The process id keeps
    // test processes running side by side apart and the counter the schemas of one process: the
    // second one in process 4711 is t4711_2.
    ServerSchema() {
        static int counter = 0;
        name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    }
    ~ServerSchema() { drop(); }
    const std::string& name() const { return name_; }
    std::string location() const { return TestServer() + "/" + name_; }
    void drop() {
        // The flag makes a second call, such as the destructor's after an explicit drop(), do
        // nothing.
        if (TestServer().empty() || dropped_) return;
        dropped_ = true;
        PGconn* c = PQconnectdb(TestServer().c_str());
        // IF EXISTS covers a test that stopped before its schema was made. PQclear accepts the
        // null that PQexec may return, and PQfinish is due even when connecting failed.
        PQclear(PQexec(c, ("DROP SCHEMA IF EXISTS \"" + name_ + "\" CASCADE").c_str()));
        PQfinish(c);
    }

private:
    std::string name_;
    bool dropped_ = false;
};

class DbTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/nvdbXXXXXX";
        // mkdtemp fills in the X's in place, so tmpl has to be a writable array. The folder is
        // made for both engines, which lets TearDown remove it without asking which one ran.
        root = mkdtemp(tmpl);
        if (GetParam() == Engine::SQLite) {
            dir = root + "/data1";
            Database::CreateDataDirectory(dir, true);
        } else {
            ASSERT_FALSE(TestServer().empty())
                << "NORVANE_TEST_PG is not set: run the PostgreSQL tests through ctest, whose fixture starts "
                   "the tests' own server (tests/db/pg_server.sh)";
            schema = std::make_unique<ServerSchema>();
            dir = schema->location();
            Database::CreateDataDirectory(dir);
        }
        CreateTableIn(dir, ClientDef());
        CreateTableIn(dir, CarDef());
    }
    void TearDown() override {
        // Connections go first: one still open could hold locks that make DROP SCHEMA wait.
        Session::Default().DropTemporaryDatabases();
        std::filesystem::remove_all(root);
        schema.reset();
    }
    bool OnServer() const { return GetParam() == Engine::PostgreSQL; }

    // Inserts through a cursor of its own.
    void AddClient(const std::string& code, const std::string& name, const std::string& terr = {}) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        t.Insert();
        t.FieldByName("Cli_code").SetAsString(code);
        t.FieldByName("Cli_name").SetAsString(name);
        // Without a territory the field stays null instead of becoming an empty string.
        if (!terr.empty()) t.FieldByName("Cli_terr").SetAsString(terr);
        t.Post();
    }
    void AddCar(const std::string& client, const std::string& invoice, const char* type = "1", int cents = 100) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("car.DB");
        t.Open();
        // Car_seq is not set, so the engine numbers the row.
        t.Insert();
        t.FieldByName("Car_client").SetAsString(client);
        t.FieldByName("Car_invoice").SetAsString(invoice);
        t.FieldByName("Car_type").SetAsString(type);
        t.FieldByName("Car_amount").SetAsCurrency(norvane::Currency::FromCents(cents));
        t.Post();
    }
    static std::string Codes(Table& t, const char* field = "Cli_code") {
        std::string s;
        // Leaves the cursor at the end. Each value is followed by a space, so three rows give "1 2
        // 10 " and an empty table gives "".
        for (t.First(); !t.Eof(); t.Next()) s += t.FieldByName(field).AsString() + " ";
        return s;
    }

    std::string root, dir;
    std::unique_ptr<ServerSchema> schema;
};

// Parameterized tests don't run until instantiated, so a suite on DbTest needs this once. A test
// is then named like Engines/EditingTest.ListenersFollowTheCursor/SQLite.
#define NV_BOTH_ENGINES(Suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName)

// The code of an engine error thrown by f, or 0.
template <class F>
int EngineCode(F&& f) {
    // Only engine errors are turned into a code; any other exception passes through and fails the
    // test.
    try {
        f();
    } catch (const norvane::EDBEngineError& e) {
        return e.last().code;
    }
    return 0;
}

// Gives an empty string when f throws no engine error.
template <class F>
std::string EngineMessage(F&& f) {
    try {
        f();
    } catch (const norvane::EDBEngineError& e) {
        return e.what();
    }
    return {};
}

}  // namespace dbtest
