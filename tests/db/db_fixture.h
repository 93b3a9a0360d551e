#pragma once
// A fresh data directory per test with a small client table and a
// transaction table, created the way the admin tool creates them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "norvane/db/db.h"

namespace dbtest {

using namespace norvane::db;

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

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/nvdbXXXXXX";
        root = mkdtemp(tmpl);
        dir = root + "/data1";
        Database::CreateDataDirectory(dir, true);
        CreateTableIn(dir, ClientDef());
        CreateTableIn(dir, CarDef());
    }
    void TearDown() override {
        Session::Default().DropTemporaryDatabases();
        std::filesystem::remove_all(root);
    }

    // Inserts through a cursor of its own.
    void AddClient(const std::string& code, const std::string& name, const std::string& terr = {}) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        t.Insert();
        t.FieldByName("Cli_code").SetAsString(code);
        t.FieldByName("Cli_name").SetAsString(name);
        if (!terr.empty()) t.FieldByName("Cli_terr").SetAsString(terr);
        t.Post();
    }
    void AddCar(const std::string& client, const std::string& invoice, const char* type = "1", int cents = 100) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("car.DB");
        t.Open();
        t.Insert();
        t.FieldByName("Car_client").SetAsString(client);
        t.FieldByName("Car_invoice").SetAsString(invoice);
        t.FieldByName("Car_type").SetAsString(type);
        t.FieldByName("Car_amount").SetAsCurrency(norvane::Currency::FromCents(cents));
        t.Post();
    }
    static std::string Codes(Table& t, const char* field = "Cli_code") {
        std::string s;
        for (t.First(); !t.Eof(); t.Next()) s += t.FieldByName(field).AsString() + " ";
        return s;
    }

    std::string root, dir;
};

// The code of an engine error thrown by f, or 0.
template <class F>
int EngineCode(F&& f) {
    try {
        f();
    } catch (const norvane::EDBEngineError& e) {
        return e.last().code;
    }
    return 0;
}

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
