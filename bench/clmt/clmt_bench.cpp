// bench_clmt [clients] [server location]: builds a company of that many
// clients (100,000 by default) in a temp folder, then times, in processor time
// per action, what the client screen's data module does for each user action
// and the plain SQLite statements that do the same reads and writes.
//
// Given a PostgreSQL location (a data root: "postgresql://…/norvane/clmt"
// puts the shared tables in schema clmt, the company in clmt1, both made
// when missing), the company lives there instead; the processor time is then
// this process's plus the server's, which must run on this machine to be
// counted, and there is no plain side.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../common/server_cpu.h"
#include "clmt/clmt_dm.h"
#include "norvane/data/company_folder.h"
#include "norvane/db/db.h"

namespace {

// The server's postmaster when the company is on a server of this machine.
int g_postmaster = 0;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6 +
           benchcpu::ServerCpu(g_postmaster);
}

// Processor time of one call, averaged over `n` calls, in microseconds.
double PerCall(int n, const std::function<void(int)>& fn) {
    const double t0 = CpuSeconds();
    for (int i = 0; i < n; ++i) fn(i);
    return (CpuSeconds() - t0) / n * 1e6;
}

std::string Code(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "C%07d", i);
    return buf;
}

void Report(const char* action, double engine, double plain) {
    if (plain < 0)
        std::printf("%-28s %10.1f us %13s %9s   (goal < 16667 us)\n", action, engine, "-", "-");
    else
        std::printf("%-28s %10.1f us %10.1f us %8.1fx   (goal < 16667 us)\n", action, engine, plain,
                    plain > 0 ? engine / plain : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool onServer = argc > 2;
    std::string root;
    if (onServer) {
        root = argv[2];
        // The server's own processes count with ours.
        PGconn* c = PQconnectdb(root.substr(0, root.rfind('/')).c_str());
        if (PQstatus(c) == CONNECTION_OK) g_postmaster = benchcpu::PostmasterOf(c);
        PQfinish(c);
        if (!g_postmaster) std::printf("(the server runs elsewhere or cannot be reached: its time is not counted)\n");
    } else {
        char tmpl[] = "/tmp/clmt-bench-XXXXXX";
        root = std::string(mkdtemp(tmpl)) + "/";
    }
    const std::string company = root + "1";
    const bool build = !norvane::db::Database::IsDataDirectory(company);
    norvane::data::CreateTables(root, norvane::data::Place::Shared, true);
    norvane::data::CreateTables(company, norvane::data::Place::Company, true);
    if (build) {
        std::printf("building %d clients in %s ...\n", clients, company.c_str());
        {
            norvane::db::Database db("bench_load");
            db.Params().push_back("path=" + company);
            db.Open();
            // Through the load's own database, so that every row is in its one
            // transaction: opened by path, the table would have a connection of
            // its own and sync each row to disk.
            norvane::db::Table t("load");
            t.SetDatabaseName("bench_load");
            t.SetTableName("cli.DB");
            t.Open();
            db.StartTransaction();
            for (int i = 0; i < clients; ++i) {
                t.Append();
                t.FieldByName("Cli_code").SetAsString(Code(i));
                t.FieldByName("Cli_name").SetAsString("Client " + std::to_string(i));
                t.FieldByName("Cli_salesrep").SetAsString("R1");
                t.FieldByName("Cli_terms").SetAsInteger(30);
                t.FieldByName("Cli_postal_code").SetAsString("H2X 1Y4");
                t.Post();
            }
            db.Commit();
            t.Close();
            norvane::db::Table rep("rep");
            rep.SetDatabaseName(company);
            rep.SetTableName("slsm.db");
            rep.Open();
            rep.Append();
            rep.FieldByName("Slsm_code").SetAsString("R1");
            rep.Post();
            norvane::db::Table terms("terms");
            terms.SetDatabaseName(root);
            terms.SetTableName("arterms.db");
            terms.Open();
            terms.Append();
            terms.FieldByName("Arterms_code").SetAsInteger(30);
            terms.FieldByName("Arterms_days").SetAsInteger(30);
            terms.Post();
        }
    }
    norvane::db::Session::Default().DropTemporaryDatabases();

    std::printf("%-28s %13s %13s %9s\n", onServer ? "action (cpu here + server)" : "action (processor time)",
                "data module", "plain SQLite", "ratio");

    // Opening: every table the screen opens, the client cursor on its first row.
    const double open = PerCall(20, [&](int) {
        norvane::clmt::Tclmt_dm dm;
        dm.PointAt(company, root);
        for (auto* t : dm.OpenOrder()) t->Open();
        dm.CloseAll();
    });
    sqlite3* raw = nullptr;
    if (!onServer)
        sqlite3_open_v2((company + "/" + norvane::db::kDataFileName).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::string cliTable = "cli";
    if (!onServer) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type='table' AND lower(name) LIKE 'cli%'", -1, &s,
                           nullptr);
        if (sqlite3_step(s) == SQLITE_ROW) cliTable = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    auto prepare = [&](const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (onServer) return s;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            std::printf("sql: %s\n", sqlite3_errmsg(raw));
        return s;
    };
    const std::string q = "\"" + cliTable + "\"";
    const double openPlain = onServer ? -1 : PerCall(20, [&](int) {
        sqlite3_stmt* s = prepare("SELECT * FROM " + q + " ORDER BY Cli_code LIMIT 1");
        sqlite3_step(s);
        sqlite3_finalize(s);
    });
    Report("open the screen's tables", open, openPlain);

    norvane::clmt::Tclmt_dm dm;
    dm.PointAt(company, root);
    for (auto* t : dm.OpenOrder()) t->Open();
    auto& t1 = dm.Table1;

    const double next = PerCall(2000, [&](int) { t1.Next(); });
    sqlite3_stmt* nextStmt = prepare("SELECT * FROM " + q + " WHERE Cli_code > ? ORDER BY Cli_code LIMIT 1");
    const double nextPlain = onServer ? -1 : PerCall(2000, [&](int i) {
        const std::string c = Code(i);
        sqlite3_bind_text(nextStmt, 1, c.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(nextStmt);
        sqlite3_reset(nextStmt);
    });
    Report("next client", next, nextPlain);

    const double find = PerCall(2000, [&](int i) { t1.FindKey({Code((i * 7919) % clients)}); });
    sqlite3_stmt* findStmt = prepare("SELECT * FROM " + q + " WHERE Cli_code = ?");
    const double findPlain = onServer ? -1 : PerCall(2000, [&](int i) {
        const std::string c = Code((i * 7919) % clients);
        sqlite3_bind_text(findStmt, 1, c.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(findStmt);
        sqlite3_reset(findStmt);
    });
    Report("find a client by code", find, findPlain);

    const double save = PerCall(200, [&](int i) {
        t1.FindKey({Code((i * 104729) % clients)});
        t1.Edit();
        t1.FieldByName("Cli_name").SetAsString("Changed " + std::to_string(i));
        t1.Post();
    });
    sqlite3_stmt* upd = prepare("UPDATE " + q + " SET Cli_name = ? WHERE Cli_code = ?");
    const double savePlain = onServer ? -1 : PerCall(200, [&](int i) {
        const std::string c = Code((i * 104729) % clients);
        const std::string n = "Plain " + std::to_string(i);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_text(upd, 1, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(upd, 2, c.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(upd);
        sqlite3_reset(upd);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
    });
    Report("save a change (checked)", save, savePlain);

    for (sqlite3_stmt* s : {nextStmt, findStmt, upd}) sqlite3_finalize(s);
    sqlite3_close(raw);
    dm.CloseAll();
    norvane::db::Session::Default().DropTemporaryDatabases();
    std::error_code ec;
    if (!onServer) std::filesystem::remove_all(root, ec);
    return 0;
}
