// The demo installation: complete, consistent and the same on every build.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "norvane/admin/csv_io.h"
#include "norvane/admin/demo.h"
#include "norvane/admin/installation_check.h"
#include "norvane/db/db.h"
#include "norvane/rtl/settings.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

namespace {

admin::DemoSummary Build(const std::string& dir, bool replace = false) {
    admin::DemoOptions o;
    o.directory = dir;
    o.replace = replace;
    o.programDir = "/opt/norvane/bin";
    o.resourceDir = NORVANE_TEST_RESOURCES;
    return admin::BuildDemo(o);
}

std::string Export(const std::string& dir, const std::string& table, const std::string& file) {
    admin::ExportTable(dir, table, file);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Demo, BuildsACompleteInstallationThatChecksClean) {
    TempFolder tmp;
    const auto s = Build(tmp / "demo");
    EXPECT_GE(s.clients, 200);
    EXPECT_GE(s.transactions, 2000);
    EXPECT_TRUE(admin::CheckPath(tmp / "demo", "").empty());

    const auto settings = SettingsStore::Open(tmp / "demo/norvane.ini");
    EXPECT_EQ(settings.DataRoot(), tmp / "demo/data/");
    EXPECT_EQ(settings.LanguageDir(), tmp / "demo/languages");
    EXPECT_EQ(settings.ProgramDir(), "/opt/norvane/bin");
    for (const char* name : {"DateFmt", "CurrSmbl", "CurrAlign", "Intl", "Email User", "Email Host", "Email Return",
                             "Email Stmt Subject", "Email Stmt Message", "StatementPrinter"})
        EXPECT_TRUE(settings.Value("Settings", name).has_value()) << name;

    // The logo file names a picture that exists.
    std::ifstream dat(tmp / "demo/data/1/arecfrmI.dat");
    std::string first;
    std::getline(dat, first);
    ASSERT_GE(first.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(first.substr(1, first.find('"', 1) - 1))) << first;
}

// A folder with a demo is kept unless asked to be made anew; a folder with
// anything else in it is never touched.
TEST(Demo, AnEarlierDemoIsKeptAndOtherFoldersAreRefused) {
    TempFolder tmp;
    Build(tmp / "demo");
    EXPECT_THROW(Build(tmp / "demo"), admin::DemoExists);
    EXPECT_NO_THROW(Build(tmp / "demo", true));
    EXPECT_TRUE(admin::CheckPath(tmp / "demo", "").empty());

    std::filesystem::create_directories(tmp / "mine");
    std::ofstream(tmp / "mine/notes.txt") << "keep me";
    EXPECT_THROW(Build(tmp / "mine", true), std::runtime_error);
    EXPECT_TRUE(std::filesystem::exists(tmp / "mine/notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "mine/data"));
}

// A demo whose database server cannot be reached (or has no such database)
// fails with the server's reason and leaves the folder as it found it: no
// empty folder that looks like a demo was made, nothing in a folder given empty.
TEST(Demo, ADemoOnAServerThatCannotBeReachedLeavesNothingBehind) {
    TempFolder tmp;
    std::filesystem::create_directories(tmp / "given");
    for (const std::string& dir : {tmp / "new/demo", tmp / "given"}) {
        SCOPED_TRACE(dir);
        admin::DemoOptions o;
        o.directory = dir;
        o.resourceDir = NORVANE_TEST_RESOURCES;
        // A socket folder where no server listens.
        o.dataRoot = "postgresql:///norvane_demo?host=" + tmp / "no-server";
        try {
            admin::BuildDemo(o);
            ADD_FAILURE() << "built without a server";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("database server"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "new/demo"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "given"));
}

// Every client's stored balance is the sum of its transactions, both
// currencies and both territories are there, some invoices are overdue on the
// demo's date and some are paid.
TEST(Demo, BalancesMatchTheTransactions) {
    TempFolder tmp;
    Build(tmp / "demo");
    const std::string company = tmp / "demo/data/1";
    std::map<std::string, std::int64_t> sums;
    int payments = 0, overdue = 0;
    const TDate today = *EncodeDate(2026, 11, 30);
    db::Table car("car");
    car.SetDatabaseName(company);
    car.SetTableName("car.DB");
    car.Open();
    for (car.First(); !car.Eof(); car.Next()) {
        sums[car.FieldByName("Car_client").AsString()] += car.FieldByName("Car_amount").AsCurrency().raw();
        payments += car.FieldByName("Car_type").AsString() == "2";
        overdue +=
            car.FieldByName("Car_type").AsString() == "1" && car.FieldByName("Car_du_date").AsDate() < today - 90;
        EXPECT_LE(car.FieldByName("Car_date").AsDate(), today);
    }
    car.Close();
    EXPECT_GT(payments, 1000);
    EXPECT_GT(overdue, 100);
    std::map<int, int> currencies;
    std::map<std::string, int> territories;
    db::Table cli("cli");
    cli.SetDatabaseName(company);
    cli.SetTableName("cli.DB");
    cli.Open();
    for (cli.First(); !cli.Eof(); cli.Next()) {
        const auto code = cli.FieldByName("Cli_code").AsString();
        EXPECT_EQ(cli.FieldByName("Cli_current_bal").AsCurrency().raw(), sums[code]) << code;
        ++currencies[cli.FieldByName("Cli_currency").AsInteger()];
        ++territories[cli.FieldByName("Cli_terr").AsString()];
    }
    cli.Close();
    EXPECT_EQ(currencies.size(), 2u);
    EXPECT_EQ(territories.size(), 2u);
}

TEST(Demo, TwoBuildsAreIdentical) {
    TempFolder tmp;
    Build(tmp / "a");
    Build(tmp / "b");
    for (const char* table : {"cli.DB", "car.DB", "arecfrm.DB", "arecfrm2.DB"})
        EXPECT_EQ(Export(tmp / "a/data/1", table, tmp / "a.csv"), Export(tmp / "b/data/1", table, tmp / "b.csv"))
            << table;
}
