#pragma once
// The company both data-engine benchmarks build: a client table keyed by code
// and a transaction table keyed by client, invoice and sequence.
#include <cstdio>
#include <string>

#include "norvane/db/db.h"

namespace dbbench {

inline std::string ClientCode(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "C%07d", i);
    return b;
}

inline void CreateBenchTables(const std::string& location) {
    using namespace norvane::db;
    CreateTableIn(location, TableDef{"cli.DB",
                                     {{"Cli_code", FieldType::String, 10, true},
                                      {"Cli_name", FieldType::String, 60},
                                      {"Cli_terr", FieldType::String, 12},
                                      {"Cli_current_bal", FieldType::Money},
                                      {"Cli_currency", FieldType::Integer}},
                                     {{"", {"Cli_code"}, true}}});
    CreateTableIn(location, TableDef{"car.DB",
                                     {{"Car_client", FieldType::String, 10},
                                      {"Car_invoice", FieldType::String, 10},
                                      {"Car_ref", FieldType::String, 10},
                                      {"Car_date", FieldType::Date},
                                      {"Car_type", FieldType::String, 1},
                                      {"Car_seq", FieldType::AutoInc},
                                      {"Car_du_date", FieldType::Date},
                                      {"Car_amount", FieldType::Money}},
                                     {{"", {"Car_client", "Car_invoice", "Car_seq"}, true}}});
}

// Clients 0..count-1 through the engine, in one transaction.
inline void InsertClients(const std::string& location, int count) {
    using namespace norvane::db;
    Database db("bench_build");
    db.Params() = {"path=" + location};
    Table cli;
    cli.SetDatabaseName("bench_build");
    cli.SetTableName("cli.DB");
    cli.Open();
    db.StartTransaction();
    for (int i = 0; i < count; ++i) {
        cli.Insert();
        cli.FieldByName("Cli_code").SetAsString(ClientCode(i));
        cli.FieldByName("Cli_name").SetAsString("Client numéro " + std::to_string(i));
        cli.FieldByName("Cli_terr").SetAsString(i % 2 ? "QC" : "ON");
        cli.FieldByName("Cli_currency").SetAsInteger(i % 3 == 0);
        cli.Post();
    }
    db.Commit();
}

}  // namespace dbbench
