// The table definitions against a fresh company: every table the modules
// declare exists with its fields, and the transaction table lists a client's
// lines the way the statements need them.
#include <gtest/gtest.h>

#include "norvane/data/company_folder.h"
#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/link_section.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

// CreateTables returns the tables it made, so the first call must list as many as are declared for
// the place and a repeated call none. An empty result from CheckFolder is a pass.
TEST(CompanyTables, FreshFoldersHoldEveryDeclaredTableAndPassTheCheck) {
    TempFolder tmp;
    const auto company = tmp / "data1";
    // In these tests the last argument is true where the folder doesn't exist yet, as here, and
    // false where it does.
    const auto made = data::CreateTables(company, data::Place::Company, true);
    data::CreateTables(tmp.path(), data::Place::Shared, false);
    EXPECT_EQ(made.size(), data::TablesOf(data::Place::Company).size());
    EXPECT_TRUE(data::CheckFolder(company, data::Place::Company).empty());
    EXPECT_TRUE(data::CheckFolder(tmp.path(), data::Place::Shared).empty());
    // Creating again keeps what is there and makes nothing.
    EXPECT_TRUE(data::CreateTables(company, data::Place::Company, false).empty());
}

// Table names come in mixed case and with or without the extension, and fields too: "Car_Invoice"
// here is written "Car_invoice" further down.
TEST(CompanyTables, ModulesOpenTheirTablesByTheNamesTheyWrite) {
    TempFolder tmp;
    data::CreateTables(tmp.path(), data::Place::Company, false);
    struct Case {
        const char* table;
        std::vector<const char*> fields;
    };
    const std::vector<Case> cases = {
        {"cli.DB", {"Cli_code", "Cli_ship_via", "Cli_current_bal", "Cli_email_statement", "Cli_format3"}},
        {"CAR.db", {"Car_client", "Car_Invoice", "Car_seq", "Car_Date", "Car_stamp"}},
        {"carh.db", {"Car_memo", "Car_fed_tax"}},
        {"ctrl.DB", {"Ctrl_record_no", "Ctrl_ar_days4", "Ctrl_curr4_sign", "Ctrl_ArCopies"}},
        {"Earecfrm2.db", {"Index", "Fontname"}},
        {"Fafrm1", {"Number", "Name"}},
    };
    for (const auto& c : cases) {
        db::Table t(c.table);
        t.SetDatabaseName(tmp.path());
        t.SetTableName(c.table);
        // A table that won't open ends the test, since its fields can't be looked up; a missing
        // field is reported and the loop goes on. FindField returns null for an unknown name,
        // where FieldByName would throw.
        ASSERT_NO_THROW(t.Open()) << c.table;
        for (const char* f : c.fields) EXPECT_NE(t.FindField(f), nullptr) << c.table << "." << f;
        t.Close();
    }
}

// The size together with the first and last names shows a field dropped, added or moved at either
// end. FindTable takes a name in either case, with or without ".db", and gives null for an unknown
// one, hence the fatal checks before each pointer is used.
TEST(CompanyTables, FieldTypesAndSizesFollowTheDeclarations) {
    const auto* cli = data::FindTable("CLI");
    ASSERT_NE(cli, nullptr);
    EXPECT_EQ(cli->def.fields.size(), 52u);
    EXPECT_EQ(cli->def.fields.front().name, "Cli_code");
    EXPECT_TRUE(cli->def.fields.front().required);
    EXPECT_EQ(cli->def.fields.back().name, "Cli_format3");
    const auto* ctrl = data::FindTable("ctrl.db");
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->def.fields.back().name, "Ctrl_ArCopies");
    const auto* virmem = data::FindTable("virmem");
    ASSERT_NE(virmem, nullptr);
    EXPECT_EQ(virmem->place, data::Place::Shared);
    EXPECT_EQ(virmem->def.fields.size(), 26u);
    EXPECT_EQ(data::FindTable("nosuch.db"), nullptr);
}

// Lines entered out of order come back by invoice number, the lines of one
// invoice in entry order, and only the master client's lines.
TEST(CompanyTables, TransactionsOfAClientListByInvoiceThenEntryOrder) {
    TempFolder tmp;
    data::CreateTables(tmp.path(), data::Place::Company, false);
    {
        // The block ends this cursor's life before the detail table below opens the same data.
        db::Table car("car");
        car.SetDatabaseName(tmp.path());
        car.SetTableName("car.DB");
        car.Open();
        // Counting from 1, client A's rows are 2 (300), 3 (100), 4 (300), 5 (100) and 6 (2). By
        // invoice and then entry they must come back as 3, 5, 6, 2, 4; row 1 belongs to B and
        // drops out.
        const std::vector<std::pair<const char*, const char*>> rows = {{"B", "200"}, {"A", "300"}, {"A", "100"},
                                                                       {"A", "300"}, {"A", "100"}, {"A", "2"}};
        for (const auto& [client, invoice] : rows) {
            car.Append();
            // Car_seq is left to the engine. The checks below compare two numbers with each other,
            // not with fixed values, so just their order counts.
            car.FieldByName("Car_client").SetAsString(client);
            car.FieldByName("Car_invoice").SetAsString(invoice);
            car.Post();
        }
    }
    db::Table cli("cli");
    cli.SetDatabaseName(tmp.path());
    cli.SetTableName("cli.DB");
    cli.Open();
    // The detail table takes its client from the master's current record, so a record with code A
    // has to exist and be current before car opens.
    cli.Append();
    cli.FieldByName("Cli_code").SetAsString("A");
    cli.Post();
    db::Table car("detail");
    car.SetDatabaseName(tmp.path());
    car.SetTableName("car.DB");
    car.SetMasterSource(&cli);
    // Names the field in the master. No index is chosen for the detail, so the order checked is
    // the one the table gives by itself.
    car.SetMasterFields("Cli_code");
    car.Open();
    std::vector<std::pair<std::string, int>> seen;
    for (car.First(); !car.Eof(); car.Next())
        seen.emplace_back(car.FieldByName("Car_invoice").AsString(), car.FieldByName("Car_seq").AsInteger());
    // Fatal, because the checks below index up to seen[4].
    ASSERT_EQ(seen.size(), 5u);
    // Invoice numbers are text: "100" < "2" < "300".
    EXPECT_EQ(seen[0].first, "100");
    EXPECT_EQ(seen[1].first, "100");
    EXPECT_LT(seen[0].second, seen[1].second);
    EXPECT_EQ(seen[2].first, "2");
    EXPECT_EQ(seen[3].first, "300");
    EXPECT_LT(seen[3].second, seen[4].second);
}

TEST(Connections, CompanyDirectoryIsDataRootFollowedByTheCode) {
    struct Case {
        const char *root, *code, *want;
    };
    // The code is joined on without a separator: "data" and "12" give the sibling folder data12,
    // while a root ending in a slash gives the subfolder data/1. Backslashes become slashes, and
    // an empty code leaves the root as it is.
    const Case cases[] = {
        {"e:\\corlab\\data", "12", "e:/corlab/data12"},
        {"e:\\corlab\\data\\", "1", "e:/corlab/data/1"},
        {"/srv/norvane/data/", "1", "/srv/norvane/data/1"},
        {"/srv/norvane/data", "", "/srv/norvane/data"},
    };
    for (const auto& c : cases) EXPECT_EQ(data::CompanyDirectory(c.root, c.code), c.want) << c.root;
}

TEST(Connections, ModuleDatabasesPointAtTheCompanyAndSharedFolders) {
    // Declared first and so destroyed last: the folder goes after the link section and the
    // databases that point into it.
    TempFolder tmp;
    const std::string root = tmp.path() + "/data";
    data::CreateTables(root, data::Place::Shared, true);
    // Code "7" makes the company folder a sibling of the shared one, data7 beside data, which is
    // the path expected of sttmdb below.
    data::CreateTables(root + "7", data::Place::Company, true);
    LinkSectionCopy link;
    link.set(&TLinkSection::DataRoot, root);
    link.set(&TLinkSection::CompanyCode, "7");

    db::Database company, shared, clmt;
    // Has to run before a table is opened by alias, since it gives the databases the names and
    // paths those aliases are looked up by.
    data::SetupSttmDatabases(company, shared, link.get());
    EXPECT_EQ(company.DatabaseName(), "sttmdb");
    EXPECT_EQ(company.Params(), std::vector<std::string>{"path=" + root + "7"});
    EXPECT_FALSE(company.KeepConnection);
    EXPECT_EQ(shared.Params(), std::vector<std::string>{"path=" + root});
    EXPECT_TRUE(shared.KeepConnection);
    data::SetupClmtDatabase(clmt, link.get());
    EXPECT_EQ(clmt.DatabaseName(), "ppclmt");
    EXPECT_EQ(clmt.TransIsolation(), db::Isolation::DirtyRead);

    // Tables reach them through the aliases.
    for (auto [alias, table] :
         {std::pair{"sttmdb", "ctrl.DB"}, std::pair{"mydbsttm", "virmem.DB"}, std::pair{"ppclmt", "cli.DB"}}) {
        // ctrl and cli are company tables and virmem is a shared one, so opening them shows that
        // sttmdb and ppclmt reach the company's folder and mydbsttm the shared one.
        db::Table t(table);
        t.SetDatabaseName(alias);
        t.SetTableName(table);
        EXPECT_NO_THROW(t.Open()) << alias;
        t.Close();
    }
    company.Close();
    shared.Close();
    clmt.Close();
}
