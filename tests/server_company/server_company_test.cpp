// The demo company built on the tests' PostgreSQL server: the batch statement
// run writes the same data and the same pages as on SQLite, the admin tool's
// check finds nothing wrong, and copying a company there and back changes no
// value of any table.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_output.h"
#include "demo_as_paradox.h"
#include "norvane/admin/backup.h"
#include "norvane/admin/copy_data.h"
#include "norvane/admin/demo.h"
#include "norvane/admin/installation_check.h"
#include "norvane/admin/paradox_import.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "statements_run.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The test server's URI with another database name.
std::string WithDatabase(const std::string& server, const std::string& dbname) {
    return server.substr(0, server.rfind('/') + 1) + dbname;
}

void ServerSql(const std::string& sql) {
    PGconn* c = PQconnectdb(std::getenv("NORVANE_TEST_PG"));
    PGresult* r = PQexec(c, sql.c_str());
    ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
}

// Two demo installations built from one seed, one on SQLite and one whose data
// lives in a database of the server made for this process.
class ServerCompany : public ::testing::Test {
protected:
    // Built in the first test's SetUp: a failure there fails the test.
    void SetUp() override {
        if (dir_) return;
        const char* server = std::getenv("NORVANE_TEST_PG");
        ASSERT_TRUE(server && *server) << "NORVANE_TEST_PG is not set: run through ctest, whose fixture starts "
                                          "the tests' own PostgreSQL server";
        dir_ = new QTemporaryDir;
        dbname_ = "company_" + std::to_string(getpid());
        ServerSql("CREATE DATABASE " + dbname_);
        serverDb_ = WithDatabase(server, dbname_);
        for (bool onServer : {false, true}) {
            admin::DemoOptions o;
            o.directory = Root(onServer ? "server" : "sqlite");
            o.programDir = dir_->path().toStdString();
            o.resourceDir = NORVANE_RESOURCE_DIR;
            o.clients = 12;
            if (onServer) o.dataRoot = serverDb_;
            admin::BuildDemo(o);
        }
        db::Session::Default().DropTemporaryDatabases();
    }
    static void TearDownTestSuite() {
        if (!dir_) return;
        db::Session::Default().DropTemporaryDatabases();
        ServerSql("DROP DATABASE IF EXISTS " + dbname_ + " WITH (FORCE)");
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Root(const std::string& name) { return (fs::path(dir_->path().toStdString()) / name).string(); }

    statements::BatchOptions Options(const std::string& installation, const std::string& format,
                                     const std::string& output) {
        statements::BatchOptions o;
        o.installation = installation;
        o.printDate = "30/11/2026";
        o.interestRate = "18";
        o.printCurrency = 1;
        o.quiet = true;
        o.sessionId = 7;
        o.format = format;
        o.output = output;
        return o;
    }

    static QTemporaryDir* dir_;
    static std::string dbname_, serverDb_;
};
QTemporaryDir* ServerCompany::dir_ = nullptr;
std::string ServerCompany::dbname_, ServerCompany::serverDb_;

TEST_F(ServerCompany, StatementRunWritesTheSameDataAndPagesAsOnSqlite) {
    const std::string ini = ReadFile(Root("server") + "/norvane.ini");
    EXPECT_NE(ini.find("DataRoot=" + serverDb_ + "/data"), std::string::npos) << ini;
    EXPECT_NE(ini.find(serverDb_ + "/languages"), std::string::npos) << ini;
    std::string problems;
    for (const auto& p : admin::CheckPath(Root("server"), "company")) problems += p + "\n";
    EXPECT_EQ("", problems);

    std::string data[2], pages[2];
    for (int side = 0; side < 2; ++side) {
        const std::string inst = Root(side ? "server" : "sqlite");
        const std::string csv = Root("run" + std::to_string(side) + ".csv");
        const std::string pdf = Root("run" + std::to_string(side) + ".pdf");
        statements::RunStatements(Options(inst, "csv", csv));
        auto r = statements::RunStatements(Options(inst, "pdf", pdf));
        EXPECT_GT(r.clients, 0);
        data[side] = ReadFile(csv);
        pages[side] = norvane::testing_support::CommandOutput("pdftotext -layout '" + pdf + "' -");
        db::Session::Default().DropTemporaryDatabases();
    }
    EXPECT_GT(data[0].size(), 200u);
    EXPECT_EQ(data[1], data[0]);
    EXPECT_GT(pages[0].size(), 200u);
    EXPECT_EQ(pages[1], pages[0]);
}

// Every row of every table of a location, as text a mismatch can be read from.
std::vector<std::string> Dump(const std::string& location) {
    std::vector<std::string> out;
    db::Database d;
    d.Params().push_back("path=" + location);
    for (const auto& name : d.TableNames()) {
        db::Table t("dump");
        t.SetDatabaseName(location);
        t.SetTableName(name);
        t.Open();
        out.push_back("table " + name + " " + std::to_string(t.RecordCount()) + " rows");
        for (t.First(); !t.Eof(); t.Next()) {
            std::string row;
            for (const auto& f : t.Fields()) {
                row += f->FieldName() + "=";
                if (f->IsNull())
                    row += "null";
                else if (f->DataType() == db::FieldType::Money)
                    row += std::to_string(f->AsCurrency().raw());
                else if (f->DataType() == db::FieldType::Timestamp) {
                    // To the millisecond: the server keeps microseconds.
                    row += std::to_string(std::llround(f->AsDateTime() * 86400000.0));
                } else if (f->DataType() == db::FieldType::Float) {
                    char buf[40];
                    std::snprintf(buf, sizeof buf, "%.17g", f->AsFloat());
                    row += buf;
                } else
                    row += f->AsValue().asText();
                row += ";";
            }
            out.push_back(row);
        }
        for (const auto& ix : d.GetTableDef(name).indexes) {
            std::string fields;
            for (const auto& f : ix.fields) fields += f + ",";
            out.push_back("index " + ix.name + "(" + fields + ")" + (ix.unique ? " unique" : ""));
        }
    }
    return out;
}

TEST_F(ServerCompany, CopyThereAndBackLeavesEveryTableEqual) {
    const std::string sqliteRoot = Root("sqlite") + "/data/";
    const std::string serverRoot = serverDb_ + "/copy";
    const std::string backRoot = Root("back") + "/data/";
    auto there = admin::CopyData(sqliteRoot, serverRoot);
    auto back = admin::CopyData(serverRoot, backRoot);
    ASSERT_EQ(there.size(), back.size());
    ASSERT_GT(there.size(), 10u);
    for (const std::string& code : {std::string(""), std::string("1")}) {
        SCOPED_TRACE(code);
        const auto original = Dump(code.empty() ? Root("sqlite") + "/data" : data::CompanyDirectory(sqliteRoot, code));
        const auto onServer = Dump(code.empty() ? serverRoot : data::CompanyDirectory(serverRoot, code));
        const auto returned = Dump(code.empty() ? Root("back") + "/data" : data::CompanyDirectory(backRoot, code));
        ASSERT_GT(original.size(), 10u);
        ASSERT_EQ(onServer.size(), original.size());
        ASSERT_EQ(returned.size(), original.size());
        for (size_t i = 0; i < original.size(); ++i) {
            EXPECT_EQ(onServer[i], original[i]);
            EXPECT_EQ(returned[i], original[i]);
        }
    }
    db::Session::Default().DropTemporaryDatabases();
    // A destination that already holds rows is refused before anything is written.
    try {
        admin::CopyData(sqliteRoot, serverRoot);
        ADD_FAILURE() << "a second copy onto the same rows went through";
    } catch (const admin::CopyError& e) {
        EXPECT_NE(std::string(e.what()).find("already holds rows"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Dump(serverRoot), Dump(Root("sqlite") + "/data"));
}

// A copy that stops half-way leaves the destination as it was, so that the
// same command runs again; one onto rows already there is refused unless it
// is to replace them.
TEST_F(ServerCompany, ACopyThatStopsLeavesNothingAndReplaceRunsItAgain) {
    const std::string from = Root("sqlite") + "/data/1";
    const std::string to = serverDb_ + "/halfway1";
    // A transaction table the source's rows cannot all go into: the copy stops
    // at its second transaction of a client, after the clients went in.
    db::Database::CreateDataDirectory(to);
    db::TableDef car = data::FindTable(data::tbl::kCar)->def;
    car.indexes.push_back({"OnePerClient", {"Car_client"}, false, true});
    db::CreateTableIn(to, car);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_THROW(admin::CopyData(from, to), std::exception);
    db::Session::Default().DropTemporaryDatabases();
    for (const auto& line : Dump(to)) {
        if (line.rfind("table ", 0) == 0) {
            EXPECT_NE(line.find(" 0 rows"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(db::CompanyFileNames(to), std::vector<std::string>{});

    {
        db::Database d;
        d.Params().push_back("path=" + to);
        d.DeleteTable(data::tbl::kCar);
    }
    // The table made again comes last in the catalogue: rows compared in any order.
    auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    admin::CopyData(from, to);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(sorted(Dump(to)), sorted(Dump(from)));
    try {
        admin::CopyData(from, to);
        ADD_FAILURE() << "a second copy onto the same rows went through";
    } catch (const admin::CopyError& e) {
        EXPECT_NE(std::string(e.what()).find("--replace"), std::string::npos) << e.what();
    }
    admin::CopyData(from, to, true);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(sorted(Dump(to)), sorted(Dump(from)));
}

// A data root is copied with its companies as a whole: a company that
// cannot be copied leaves the shared place as it was too.
TEST_F(ServerCompany, ACopyOfARootThatStopsOnACompanyLeavesEveryPlaceAsItWas) {
    const std::string from = Root("sqlite") + "/data/";
    const std::string to = serverDb_ + "/several";
    const std::string company = data::CompanyDirectory(to, "1");
    db::Database::CreateDataDirectory(company);
    db::TableDef car = data::FindTable(data::tbl::kCar)->def;
    car.indexes.push_back({"OnePerClient", {"Car_client"}, false, true});
    db::CreateTableIn(company, car);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_THROW(admin::CopyData(from, to), std::exception);
    db::Session::Default().DropTemporaryDatabases();
    for (const auto& place : {to, company}) {
        SCOPED_TRACE(place);
        int tables = 0;
        for (const auto& line : Dump(place)) {
            if (line.rfind("table ", 0) != 0) continue;
            ++tables;
            EXPECT_NE(line.find(" 0 rows"), std::string::npos) << line;
        }
        EXPECT_GT(tables, 0);
    }
}

// A server company backed up to one file and restored: every table and its
// logo come back as they were; a restore while a clerk has it open is refused.
TEST_F(ServerCompany, AServerCompanyIsBackedUpToOneFileAndRestoredWhole) {
    auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::string company = serverDb_ + "/data1";
    const auto before = Dump(company);
    const auto logo = db::ReadCompanyFile(company, "logo.png");
    ASSERT_TRUE(logo.has_value());
    const std::string file = Root("server-company.db");
    EXPECT_GT(admin::BackupCompany(company, file), 0u);
    db::Session::Default().DropTemporaryDatabases();

    PGconn* conn = PQconnectdb(serverDb_.c_str());
    PQclear(PQexec(conn, "DELETE FROM data1.car; UPDATE data1.cli SET \"Cli_name\" = 'changed'"));
    PQfinish(conn);
    db::WriteCompanyFile(company, "logo.png", "not a picture");
    ASSERT_NE(Dump(company), before);
    {
        db::Table open("clerk");
        open.SetDatabaseName(company);
        open.SetTableName("cli.DB");
        open.Open();
        try {
            admin::RestoreCompany(file, company);
            ADD_FAILURE() << "restored while in use";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
        }
    }
    db::Session::Default().DropTemporaryDatabases();
    admin::RestoreCompany(file, company);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(Dump(company), before);
    EXPECT_EQ(db::ReadCompanyFile(company, "logo.png"), logo);
    // The same file is a company backup like any other: it comes back into a folder too.
    const std::string folder = Root("from-server");
    fs::create_directories(folder);
    admin::RestoreCompany(file, folder);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(sorted(Dump(folder)), sorted(before));
    EXPECT_EQ(db::ReadCompanyFile(folder, "logo.png"), logo);
    EXPECT_EQ(admin::CheckPath(folder, "company", true), std::vector<std::string>{});
}

// A company copied from its folder to the server carries its logo: the
// statements there print the picture, and their data and text are those of
// the folder's. A pointer naming a picture the server does not hold is an
// error naming it, and the check reports it, never a file of this machine.
TEST_F(ServerCompany, ACopiedCompanyPrintsItsLogoFromTheServer) {
    const std::string root = serverDb_ + "/logo";
    admin::CopyData(Root("sqlite") + "/data/", root);
    admin::CopyData(Root("sqlite") + "/languages", serverDb_ + "/logolang");
    db::Session::Default().DropTemporaryDatabases();
    const std::string company = data::CompanyDirectory(root, "1");
    EXPECT_EQ(db::CompanyFileNames(company), (std::vector<std::string>{"arecfrmI.dat", "logo.png"}));
    EXPECT_EQ(db::ReadCompanyFile(company, "logo.png"), ReadFile(Root("sqlite") + "/data/1/logo.png"));
    EXPECT_EQ(admin::CheckPath(company, "company"), std::vector<std::string>{});

    // An installation whose settings point at the copy.
    const std::string inst = Root("logo-inst");
    fs::create_directories(inst);
    std::string ini = ReadFile(Root("sqlite") + "/norvane.ini");
    std::string rewritten;
    std::istringstream lines(ini);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("DataRoot=", 0) == 0) line = "DataRoot=" + root;
        if (line.rfind("LanguageDir=", 0) == 0) line = "LanguageDir=" + serverDb_ + "/logolang";
        rewritten += line + "\n";
    }
    std::ofstream(inst + "/norvane.ini") << rewritten;

    std::string data[2], pages[2], images[2];
    for (int side = 0; side < 2; ++side) {
        const std::string from = side ? inst : Root("sqlite");
        const std::string csv = Root("logo" + std::to_string(side) + ".csv");
        const std::string pdf = Root("logo" + std::to_string(side) + ".pdf");
        statements::RunStatements(Options(from, "csv", csv));
        statements::RunStatements(Options(from, "pdf", pdf));
        data[side] = ReadFile(csv);
        pages[side] = norvane::testing_support::CommandOutput("pdftotext -layout '" + pdf + "' -");
        images[side] = norvane::testing_support::CommandOutput("pdfimages -list '" + pdf + "' | tail -n +3 | wc -l");
        db::Session::Default().DropTemporaryDatabases();
    }
    EXPECT_GT(data[0].size(), 200u);
    EXPECT_EQ(data[1], data[0]);
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_NE(images[0], "0\n");
    EXPECT_EQ(images[1], images[0]);

    // A picture on this machine that the server does not hold.
    const std::string elsewhere = Root("elsewhere.png");
    fs::copy_file(Root("sqlite") + "/data/1/logo.png", elsewhere);
    db::WriteCompanyFile(company, "arecfrmI.dat", "\"" + elsewhere + "\"\r\n");
    std::string problems;
    for (const auto& p : admin::CheckPath(company, "company")) problems += p + "\n";
    EXPECT_NE(problems.find("the picture " + elsewhere + " named by arecfrmI.dat is missing"), std::string::npos)
        << problems;
    try {
        statements::RunStatements(Options(inst, "pdf", Root("elsewhere.pdf")));
        ADD_FAILURE() << "printed with a picture the server does not hold";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(elsewhere), std::string::npos) << e.what();
    }
    db::Session::Default().DropTemporaryDatabases();
}

// Tables changed by hand on the server are found by the check, which reads
// the server's own catalogue and not only the company's.
TEST_F(ServerCompany, CheckFindsWhatWasChangedOnTheServerByHand) {
    struct Case {
        std::string sql, said;
    };
    const Case cases[] = {
        {"DROP TABLE @.car", "table car.DB is missing from the server"},
        {"ALTER TABLE @.cli DROP COLUMN \"Cli_name\"", "table cli.DB lacks field Cli_name on the server"},
        {"DROP INDEX @.cli__pk", "table cli.DB lacks its index cli__pk on the server"},
        {"ALTER TABLE @.cli ALTER COLUMN \"Cli_name\" TYPE varchar(10)",
         "field Cli_name is character varying(10) on the server, expected character varying(60)"},
        {"ALTER TABLE @.car ALTER COLUMN \"Car_amount\" TYPE double precision",
         "field Car_amount is double precision on the server, expected numeric(19,4)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string schema = "handmade" + std::to_string(++n);
        const std::string location = serverDb_ + "/" + schema;
        SCOPED_TRACE(c.sql);
        data::CreateTables(location, data::Place::Company, true);
        db::Session::Default().DropTemporaryDatabases();
        EXPECT_EQ(admin::CheckPath(location, "company"), std::vector<std::string>{});
        std::string sql = c.sql;
        sql.replace(sql.find('@'), 1, schema);
        PGconn* conn = PQconnectdb(serverDb_.c_str());
        PGresult* r = PQexec(conn, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(r);
        PQfinish(conn);
        std::string all;
        for (const auto& p : admin::CheckPath(location, "company")) all += p + "\n";
        EXPECT_NE(all.find(c.said), std::string::npos) << all;
    }
}

// A company of the old system imported straight into a schema of the server
// that holds no company yet: the schema is made and filled, not refused as
// one that "holds no company data".
TEST_F(ServerCompany, ParadoxImportIntoANewSchemaBuildsIt) {
    const std::string company = Root("sqlite") + "/data/1";
    const std::string old = Root("old/data1");
    paradox_test::WriteFolderAsParadox(company, data::Place::Company, old);
    db::Session::Default().DropTemporaryDatabases();
    const std::string target = serverDb_ + "/imported1";
    ASSERT_FALSE(db::Database::IsDataDirectory(target));
    admin::ParadoxImportOptions o;
    o.source = old;
    o.target = target;
    const auto report = admin::ImportParadox(o);
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(report.kind, "company");
    ASSERT_TRUE(db::Database::IsDataDirectory(target));
    for (const char* table : {"cli.DB", "car.DB", "ctrl.DB", "arecfrm.DB", "Earecfrm.db"}) {
        SCOPED_TRACE(table);
        auto rows = [&](const std::string& location) {
            db::Table t("count");
            t.SetDatabaseName(location);
            t.SetTableName(table);
            t.Open();
            return t.RecordCount();
        };
        EXPECT_GT(rows(company), 0);
        EXPECT_EQ(rows(target), rows(company));
    }
    db::Session::Default().DropTemporaryDatabases();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
