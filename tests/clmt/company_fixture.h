#pragma once
// A fresh company in a temp folder: shared folder DataRoot, company folder
// DataRoot + "1", every table made from the suite's definitions and a few
// reference rows (representative R1, territory EST, terms 30 with 45 days,
// account 4000, invoice formats, control record) to point clients at.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "norvane/data/company_folder.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"

struct TempCompany {
    std::string root;  // DataRoot, ending in "/" (a server schema name's prefix on a server)
    std::string company() const { return root + "1"; }
    std::string shared() const { return root; }

    TempCompany() {
        if (const char* server = std::getenv("NORVANE_TEST_COMPANY_SERVER"); server && *server) {
            // The same company in schemas of the tests' PostgreSQL server,
            // which goes away with everything in it at the end of the run.
            static int counter = 0;
            root = std::string(server) + "/clmt" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_";
        } else {
            char tmpl[] = "/tmp/clmt-test-XXXXXX";
            root = std::string(mkdtemp(tmpl)) + "/";
        }
        norvane::data::CreateTables(shared(), norvane::data::Place::Shared, true);
        norvane::data::CreateTables(company(), norvane::data::Place::Company, true);
        Seed();
    }
    ~TempCompany() {
        norvane::db::Session::Default().DropTemporaryDatabases();
        std::error_code ec;
        if (root.front() == '/') std::filesystem::remove_all(root, ec);
    }

    // Appends one row to a table of `dir`, fields by name.
    void Add(const std::string& dir, const std::string& table,
             const std::vector<std::pair<std::string, norvane::db::Value>>& values) {
        norvane::db::Table t("seed");
        t.SetDatabaseName(dir);
        t.SetTableName(table);
        t.Open();
        t.Append();
        for (const auto& [name, v] : values) t.FieldByName(name).SetValue(v);
        t.Post();
        t.Close();
    }

    void AddClient(const std::string& code, const std::string& name = "Client") {
        Add(company(), "cli.DB",
            {{"Cli_code", code},
             {"Cli_name", name},
             {"Cli_salesrep", "R1"},
             {"Cli_terms", 30},
             {"Cli_postal_code", "H2X 1Y4"},
             {"Cli_price_list", 1},
             {"Cli_currency", 0},
             {"Cli_copies", 1},
             {"Cli_language", "1"}});
    }

    // Number of rows of a company table whose `field` equals `value`.
    int Count(const std::string& table, const std::string& field, const norvane::db::Value& value) {
        norvane::db::Table t("count");
        t.SetDatabaseName(company());
        t.SetTableName(table);
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldByName(field).AsValue() == value) ++n;
        t.Close();
        return n;
    }

private:
    void Seed() {
        Add(company(), "slsm.db", {{"Slsm_code", "R1"}, {"Slsm_name", "Rep One"}});
        Add(shared(), "arterr.db", {{"Arterr_code", "EST"}, {"Arterr_desc", "Est"}});
        Add(shared(), "arterms.db", {{"Arterms_code", 30}, {"Arterms_desc", "Net 30"}, {"Arterms_days", 45}});
        Add(company(), "glm.db", {{"Glm_account", 4000}, {"Glm_description", "Sales"}});
        Add(company(), "Fafrm1.db", {{"Name", "Standard"}});
        Add(company(), "Fafrm1.db", {{"Name", "Détaillé"}});
        Add(company(), "ctrl.DB",
            {{"Ctrl_record_no", 1},
             {"Ctrl_pl_name1", "Détail"},
             {"Ctrl_pl_name2", ""},
             {"Ctrl_pl_name3", "Gros"},
             {"Ctrl_curr1_name", "US"},
             {"Ctrl_curr1_sign", "US"},
             {"Ctrl_ArCopies", 2}});
        Add(company(), "ivctrl.DB", {{"Ivctrl_pl_name6", "Spécial"}});
    }
};
