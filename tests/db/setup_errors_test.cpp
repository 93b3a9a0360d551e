/*
 * Opens and creates tables with a wrong directory, table name, field list or alias, and checks the
 * engine error's code and the names in its message. The failing call is usually made twice, once
 * through EngineMessage for the text and once through EngineCode for the number, so a failed open
 * must also leave the table fit to be opened again. The tests on bad directories run on SQLite
 * alone; the others go through NV_BOTH_ENGINES.
 */
#include <fstream>

#include "db_fixture.h"

namespace dbtest {
namespace {

namespace fs = std::filesystem;

class SetupErrorsTest : public DbTest {};
// A suite of its own, so that tests which lay out directories and files by hand can be
// instantiated for SQLite only.
class SqliteSetupErrorsTest : public DbTest {};

TEST_P(SqliteSetupErrorsTest, BadDirectoriesGiveEngineErrorsNamingThemAndCreateNothing) {
    std::string missing = root + "/nowhere";
    std::string empty = root + "/empty";
    std::string garbage = root + "/garbage";
    fs::create_directory(empty);
    fs::create_directory(garbage);
    // The file is there but holds plain text, so the expected code is kNotADatabase and not
    // kNotFound. The unnamed stream closes at the end of the statement, which puts the text on
    // disk before the first open.
    std::ofstream(garbage + "/norvane.db") << "this is not a database, just text that fills a page";
    struct Case {
        std::string dir;
        int code;
    };
    for (const Case& c :
         {Case{missing, code::kNotFound}, Case{empty, code::kNotFound}, Case{garbage, code::kNotADatabase}}) {
        SCOPED_TRACE(c.dir);
        Table t;
        t.SetDatabaseName(c.dir);
        t.SetTableName("cli.DB");
        std::string msg = EngineMessage([&] { t.Open(); });
        EXPECT_NE(msg.find(c.dir), std::string::npos) << msg;
        EXPECT_EQ(EngineCode([&] { t.Open(); }), c.code);
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(t.Exists());
    }
    // A failed open must not create what it was looking for: no directory, no database in the
    // empty one, and beside the garbage file no second file.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(empty));
    EXPECT_EQ(std::distance(fs::directory_iterator(garbage), fs::directory_iterator()), 1);
}

TEST_P(SetupErrorsTest, MissingTableAndMissingDeclaredFieldAreNamed) {
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("arterms.db");
    // Exists answers false for a missing table where Open raises an error.
    EXPECT_FALSE(t.Exists());
    std::string msg = EngineMessage([&] { t.Open(); });
    EXPECT_NE(msg.find("arterms.db"), std::string::npos);
    EXPECT_NE(msg.find(dir), std::string::npos);
    EXPECT_EQ(EngineCode([&] { t.Open(); }), code::kNotFound);

    t.SetTableName("cli.DB");
    t.DeclareFields({{"Cli_code"}, {"Cli_fax"}});
    msg = EngineMessage([&] { t.Open(); });
    for (const std::string& part : {std::string("Cli_fax"), std::string("cli.DB"), dir})
        EXPECT_NE(msg.find(part), std::string::npos) << msg;
    EXPECT_EQ(EngineCode([&] { t.Open(); }), code::kFieldNotFound);
    EXPECT_FALSE(t.Active());

    // A second DeclareFields replaces the first list: were Cli_fax still declared, the code would
    // be kFieldNotFound again.
    t.DeclareFields({{"Cli_code", FieldType::Integer}});
    EXPECT_EQ(EngineCode([&] { t.Open(); }), code::kGeneral);  // type mismatch
    // With no declarations left, the open takes all eight fields of the table.
    t.ClearFieldDecls();
    t.Open();
    EXPECT_EQ(t.FieldCount(), 8);
}

TEST_P(SetupErrorsTest, TableNamesIgnoreCaseAndExtension) {
    AddClient("A", "a");
    for (const char* name : {"cli.DB", "CLI.db", "cli", "Cli.Db"}) {
        SCOPED_TRACE(name);
        Table t;
        // The trailing slash must lead to the same company as the plain directory name.
        t.SetDatabaseName(dir + "/");
        t.SetTableName(name);
        EXPECT_TRUE(t.Exists());
        t.Open();
        EXPECT_EQ(t.RecordCount(), 1);
    }
    // Creating follows the same name rule as opening, so "CLI.db" collides with the existing
    // cli.DB although the columns differ.
    EXPECT_EQ(EngineCode([&] {
                  CreateTableIn(dir, TableDef{"CLI.db", {{"x", FieldType::Integer}}, {}});
              }),
              code::kTableExists);
    EXPECT_EQ(EngineCode([&] { Database::CreateDataDirectory(dir); }), code::kTableExists);
    EXPECT_EQ(EngineCode([&] {
                  CreateTableIn(dir, TableDef{"bad name", {{"x", FieldType::Integer}}, {}});
              }),
              code::kBadDefinition);
}

TEST_P(SetupErrorsTest, AliasesResolveAndConnectionsFollowKeepConnection) {
    Table t;
    t.SetDatabaseName("no_such_alias");
    t.SetTableName("cli.DB");
    // No Database carries this name yet. The same Table object opens below, once one does.
    EXPECT_EQ(EngineCode([&] { t.Open(); }), code::kNotFound);
    {
        Database db("No_Such_Alias");
        db.Params() = {"path=" + dir};
        // With KeepConnection off, the connection lasts as long as a table uses it: open after
        // t.Open(), gone after t.Close().
        db.KeepConnection = false;
        t.Open();  // alias matched without case
        EXPECT_TRUE(db.Connected());
        EXPECT_EQ(db.directory(), dir);
        t.Close();
        EXPECT_FALSE(db.Connected());
        // The key is in capitals with spaces round the equals sign, and the directory does not
        // exist, so opening ends in kNotFound.
        db.Params() = {"PATH = " + root + "/nowhere"};
        EXPECT_EQ(EngineCode([&] { db.Open(); }), code::kNotFound);
    }
    // The Database went out of scope with the block, and its name must have left the session with
    // it.
    EXPECT_EQ(Session::Default().FindDatabase("no_such_alias"), nullptr);
}

NV_BOTH_ENGINES(SetupErrorsTest);
INSTANTIATE_TEST_SUITE_P(Engines, SqliteSetupErrorsTest, ::testing::Values(Engine::SQLite), EngineName);

}  // namespace
}  // namespace dbtest
