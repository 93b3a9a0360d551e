/*
 * Creates and fills the benchmark tables through the engine, then reads them back in four ways
 * that a caller can time. CreateBenchTables must come before InsertClients, and the transactions
 * are left to the caller. Each workload opens its own tables under the database name it is given,
 * calls the two marks right around its loop, and returns a Tally. The caller sets that against its
 * own reading of the same rows, so a wrong result shows up as well as a slow one.
 */
#pragma once
// The company both data-engine benchmarks build: a client table keyed by code
// and a transaction table keyed by client, invoice and sequence.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "norvane/db/db.h"

namespace dbbench {

// Zeros pad the number to seven digits so that text order is number order: 42 gives C0000042,
// which sorts before C0000100. The eight characters fit the ten of the key fields.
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
    // A client can have several rows with the same invoice number, so the sequence is what makes
    // the key unique. The client comes first in it, which keeps each client's rows together for
    // the detail scan.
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
    // The table below names this database, not the folder, so that its inserts fall inside the
    // transaction started here.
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
        // Stores 1 for clients 0, 3, 6 and so on, and 0 for the others.
        cli.FieldByName("Cli_currency").SetAsInteger(i % 3 == 0);
        cli.Post();
    }
    db.Commit();
}

// The engine's side of the four workloads, the same on both engines. `start`
// is called where the timed part begins, `stop` where it ends.
struct Tally {
    long rows = 0;   // rows read (clients for the detail scan, found keys for lookups)
    long inner = 0;  // detail rows
    // Fixed point with four decimals, so two sums of the same rows can be compared exactly.
    norvane::Currency sum;
    // Total length of the text read, which makes each loop really fetch its strings and gives a
    // second value to compare.
    std::size_t chars = 0;
};
using Mark = std::function<void()>;

// With a database given, the loop reads inside one read snapshot of it.
inline Tally ScanTransactions(const std::string& alias, const Mark& start, const Mark& stop,
                              norvane::db::Database* snapshot = nullptr) {
    using namespace norvane::db;
    Table car;
    car.SetDatabaseName(alias);
    car.SetTableName("car.DB");
    car.DeclareFields({{"Car_client"}, {"Car_invoice"}, {"Car_date"}, {"Car_type"}, {"Car_amount"}});
    car.Open();
    // Looked up once, outside the timed part; each reference then reads whichever row the cursor
    // is on.
    Field& client = car.FieldByName("Car_client");
    Field& date = car.FieldByName("Car_date");
    Field& amount = car.FieldByName("Car_amount");
    Tally t;
    // Opened before the start mark and closed after the stop mark, so the figure covers only the
    // reading.
    if (snapshot) snapshot->BeginReadSnapshot();
    start();
    for (car.First(); !car.Eof(); car.Next(), ++t.rows) {
        t.sum += amount.AsCurrency();
        // The low bit of the day number makes the date count too: C0000042 on day 45001 adds 8 + 1
        // = 9.
        t.chars += client.AsString().size() + static_cast<std::size_t>(date.AsDate() & 1);
    }
    stop();
    if (snapshot) snapshot->EndReadSnapshot();
    return t;
}

// The database is used only when a snapshot is asked for, and should be the one the alias names.
inline Tally DetailPerClient(const std::string& alias, norvane::db::Database& db, bool snapshot, const Mark& start,
                             const Mark& stop) {
    using namespace norvane::db;
    Table cli, car;
    cli.SetDatabaseName(alias);
    cli.SetTableName("cli.DB");
    cli.DeclareFields({{"Cli_code"}});
    car.SetDatabaseName(alias);
    car.SetTableName("car.DB");
    car.DeclareFields({{"Car_client"}, {"Car_invoice"}, {"Car_date"}, {"Car_amount"}});
    // Ties the transactions to the current client: moving the client cursor changes which rows the
    // second table shows.
    car.SetMasterSource(&cli);
    car.SetMasterFields("Cli_code");
    cli.Open();
    car.Open();
    Field& amount = car.FieldByName("Car_amount");
    if (snapshot) db.BeginReadSnapshot();
    Tally t;
    start();
    // The inner loop needs no First, since each move of the client cursor leaves the detail table
    // on that client's first row. A client without transactions still counts in rows and adds
    // nothing to inner.
    for (cli.First(); !cli.Eof(); cli.Next(), ++t.rows)
        for (; !car.Eof(); car.Next(), ++t.inner) t.sum += amount.AsCurrency();
    stop();
    if (snapshot) db.EndReadSnapshot();
    return t;
}

inline Tally LookUpClients(const std::string& alias, const std::vector<std::string>& keys, const Mark& start,
                           const Mark& stop) {
    using namespace norvane::db;
    Table cli;
    cli.SetDatabaseName(alias);
    cli.SetTableName("cli.DB");
    cli.Open();
    Field& name = cli.FieldByName("Cli_name");
    Tally t;
    start();
    // A key that is not in the table adds nothing, so rows can be less than the number of keys.
    // With 100,000 clients, C0100000 is such a key.
    for (const auto& k : keys)
        if (cli.FindKey({k})) ++t.rows, t.chars += name.AsString().size();
    stop();
    return t;
}

inline Tally NextOverClients(const std::string& alias, int reps, const Mark& start, const Mark& stop,
                             norvane::db::Database* snapshot = nullptr) {
    using namespace norvane::db;
    Table cli;
    cli.SetDatabaseName(alias);
    cli.SetTableName("cli.DB");
    cli.DeclareFields({{"Cli_code"}, {"Cli_name"}});
    cli.Open();
    Field& code = cli.FieldByName("Cli_code");
    Field& name = cli.FieldByName("Cli_name");
    Tally t;
    if (snapshot) snapshot->BeginReadSnapshot();
    start();
    // Rows and characters add up over all repetitions: 10 passes over 100,000 clients give
    // 1,000,000 rows.
    for (int r = 0; r < reps; ++r)
        for (cli.First(); !cli.Eof(); cli.Next(), ++t.rows) t.chars += code.AsString().size() + name.AsString().size();
    stop();
    if (snapshot) snapshot->EndReadSnapshot();
    return t;
}

}  // namespace dbbench
