// Checking data folders: what a damaged company folder reports.
#include <gtest/gtest.h>

#include <fstream>

#include "norvane/admin/installation_check.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

namespace {
// Both words must stand in the same line. The default empty `b` is found in every string, so
// leaving it out tests for `a` alone.
bool Mentions(const std::vector<std::string>& lines, const std::string& a, const std::string& b = "") {
    for (const auto& l : lines)
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos) return true;
    return false;
}
}  // namespace

TEST(FolderCheck, NamesMissingTablesAndFieldsOfADamagedCompany) {
    TempFolder tmp;
    data::CreateTables(tmp.path(), data::Place::Company, false);
    {
        db::Database database;
        database.Params().push_back("path=" + tmp.path());
        database.Open();
        database.DeleteTable("carh.db");
        database.DeleteTable("cli.DB");
        // A copy of the definition, so damaging it here leaves the one the checker compares
        // against untouched.
        auto cli = data::FindTable("cli.DB")->def;
        cli.fields.erase(cli.fields.begin() + 12);  // Cli_email
        // Index 1 lies before the erased element, so the erase above did not shift it.
        cli.fields[1].size = 20;                    // Cli_name too short
        database.CreateTable(cli);
        database.Close();
    }
    const auto problems = admin::CheckPath(tmp.path(), "company");
    // One line for the missing table, one for the missing field and one for the short field; an
    // exact count also catches false reports about undamaged tables.
    EXPECT_EQ(problems.size(), 3u);
    EXPECT_TRUE(Mentions(problems, "carh.db", "missing"));
    EXPECT_TRUE(Mentions(problems, "cli.DB", "lacks field Cli_email"));
    EXPECT_TRUE(Mentions(problems, "cli.DB", "Cli_name"));
    for (const auto& p : problems) EXPECT_NE(p.find(tmp.path()), std::string::npos) << p;
}

TEST(FolderCheck, AFolderThatIsMissingOrNoDatabaseIsOneProblem) {
    TempFolder tmp;
    EXPECT_TRUE(Mentions(admin::CheckPath(tmp / "absent", "company"), "absent"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "absent")) << "checking creates nothing";
    std::filesystem::create_directories(tmp / "junk");
    // Plain text under the data file's name: the folder exists, but its database cannot be read.
    // That must give a single problem, not one for each table.
    std::ofstream(tmp / "junk/norvane.db") << "not a database at all";
    const auto problems = admin::CheckPath(tmp / "junk", "company");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, "junk"));
}
