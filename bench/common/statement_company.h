#pragma once
// A company for the statement benchmarks: a demo installation (reference
// tables, statement and e-mail layouts, logo) whose clients and transactions
// are then replaced by `clients` clients with `lines` transactions each,
// written with plain SQLite so that building a large company takes seconds.
// Half the lines are invoices, half payments on them, over the year up to
// 30/11/2026; every client takes its statements by e-mail.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "norvane/admin/demo.h"
#include "norvane/db/session.h"
#include "norvane/rtl/date.h"

namespace norvane::bench {

inline void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err ? err : "?");
        std::exit(1);
    }
}

// The rows of the company, in the order written: each client's transactions,
// then the client (code, name, balance, e-mail). Dates are day numbers.
struct CarRow {
    const char* client;
    const char* invoice;
    TDate date;
    bool payment;
    int seq;
    double amount;
};
template <class OnCar, class OnClient>
void ForEachCompanyRow(int clients, int lines, OnCar&& onCar, OnClient&& onClient) {
    const TDate printDate = *EncodeDate(2026, 11, 30);
    int seq = 0;
    for (int c = 0; c < clients; ++c) {
        char code[16];
        std::snprintf(code, sizeof code, "C%07d", c);
        unsigned seed = 2654435761u * static_cast<unsigned>(c + 1);
        auto rnd = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) & 0xFFFF;
        };
        double balance = 0;
        for (int n = 0; n < lines; ++n) {
            const bool payment = n % 2 == 1;
            char inv[16];
            std::snprintf(inv, sizeof inv, "%07d", c * 1000 + n / 2);
            const TDate date = printDate - 360 + (n * 360) / std::max(1, lines) + (payment ? 10 : 0);
            const double amount = payment ? -static_cast<double>(rnd() % 40000) / 100.0
                                          : static_cast<double>(rnd() % 90000 + 1000) / 100.0;
            balance += amount;
            onCar(CarRow{code, inv, date, payment, ++seq, amount});
        }
        const std::string name = "Client " + std::string(code) + " inc.";
        const std::string email = "c" + std::string(code + 1) + "@example.com";
        onClient(std::string(code), name, balance > 0 ? balance : 1.0, email);
    }
}

inline void FillCompany(const std::string& companyDir, int clients, int lines) {
    sqlite3* db = nullptr;
    if (sqlite3_open((companyDir + "/norvane.db").c_str(), &db) != SQLITE_OK) std::exit(1);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN");
    Exec(db, "DELETE FROM cli; DELETE FROM car");
    sqlite3_stmt *cli = nullptr, *car = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO cli(Cli_code, Cli_name, Cli_contact, Cli_adr1, Cli_city, Cli_prov, Cli_postal_code,"
                       " Cli_terr, Cli_current_bal, Cli_currency, Cli_email, Cli_email_statement)"
                       " VALUES (?1, ?2, 'Mme Côté', '1200 rue Sainte-Catherine', 'Montréal', 'QC', 'H2X 1Y4',"
                       " 'MTL', ?3, 0, ?4, 1)",
                       -1, &cli, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO car(Car_client, Car_invoice, Car_ref, Car_date, Car_type, Car_seq, Car_du_date,"
                       " Car_amount) VALUES (?1, ?2, '', ?3, ?4, ?5, ?6, ?7)",
                       -1, &car, nullptr);
    ForEachCompanyRow(
        clients, lines,
        [&](const CarRow& r) {
            sqlite3_bind_text(car, 1, r.client, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(car, 2, r.invoice, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(car, 3, r.date);
            sqlite3_bind_text(car, 4, r.payment ? "2" : "1", -1, SQLITE_STATIC);
            sqlite3_bind_int(car, 5, r.seq);
            sqlite3_bind_int(car, 6, r.date + 30);
            sqlite3_bind_double(car, 7, r.amount);
            sqlite3_step(car);
            sqlite3_reset(car);
        },
        [&](const std::string& code, const std::string& name, double balance, const std::string& email) {
            sqlite3_bind_text(cli, 1, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(cli, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(cli, 3, balance);
            sqlite3_bind_text(cli, 4, email.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(cli);
            sqlite3_reset(cli);
        });
    sqlite3_finalize(cli);
    sqlite3_finalize(car);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

// Builds the installation in `installation` (program files in `programDir`)
// and returns its company folder.
inline std::string BuildStatementCompany(const std::string& installation, const std::string& programDir, int clients,
                                         int lines) {
    admin::DemoOptions demo;
    demo.directory = installation;
    demo.programDir = programDir;
    demo.resourceDir = NORVANE_RESOURCE_DIR;
    demo.clients = 3;
    admin::BuildDemo(demo);
    db::Session::Default().DropTemporaryDatabases();
    const std::string companyDir = installation + "/data/1";
    FillCompany(companyDir, clients, lines);
    return companyDir;
}

}  // namespace norvane::bench
