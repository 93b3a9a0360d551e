// Data engine against the plain SQLite C API on the same company file, in the
// same run: ordered scan of the transactions, detail scan per client through
// the master-detail link, key lookups, and Next over the clients.
//
//   bench_db [clients=100000] [transactions=2000000] [directory]
//
// Without a directory the company is built in a temporary folder and removed;
// with one, it is built there when missing and reused otherwise.
#include <sqlite3.h>
#include <stdlib.h>

#include <time.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_tables.h"
#include "norvane/db/db.h"

using namespace norvane::db;
using dbbench::ClientCode;
namespace {

// Figures are per second of this process's CPU time: the machines these run
// on are shared, and wall time would measure the neighbours.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
};

double Seconds(double since) { return Clock::now() - since; }

void Check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(2);
    }
}

void BuildCompany(const std::string& dir, int clients, int trans) {
    Database::CreateDataDirectory(dir, true);
    dbbench::CreateBenchTables(dir);

    // Clients through the engine, in one transaction.
    auto t0 = Clock::now();
    dbbench::InsertClients(dir, clients);
    double tc = Seconds(t0);
    std::printf("build: %d clients through the engine in %.2f s (%.0f inserts/s)\n", clients, tc, clients / tc);

    // Transactions with the plain API: this is data generation, not a figure.
    t0 = Clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2((dir + "/" + kDataFileName).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO car(Car_client, Car_invoice, Car_ref, Car_date, Car_type, Car_seq, "
                             "Car_du_date, Car_amount) VALUES (?,?,?,?,?,?,?,?)",
                             -1, &st, nullptr),
          db);
    std::mt19937 rng(42);
    for (int i = 0; i < trans; ++i) {
        std::string client = ClientCode(static_cast<int>(rng() % static_cast<unsigned>(clients)));
        char inv[16];
        std::snprintf(inv, sizeof inv, "I%u", static_cast<unsigned>(rng() % 100000));
        int date = 45000 + static_cast<int>(rng() % 365);
        sqlite3_bind_text(st, 1, client.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, inv, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "REF", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 4, date);
        sqlite3_bind_text(st, 5, i % 4 ? "1" : "2", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 6, i + 1);
        sqlite3_bind_int(st, 7, date + 30);
        sqlite3_bind_double(st, 8, static_cast<double>(rng() % 1000000) / 100.0);
        Check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(
              db, "UPDATE _nv_tables SET autoinc_next = (SELECT MAX(Car_seq) + 1 FROM car) WHERE key = 'car'; COMMIT",
              nullptr, nullptr, nullptr),
          db);
    sqlite3_close(db);
    std::printf("build: %d transactions with the plain API in %.2f s\n", trans, Seconds(t0));
}

struct Figure {
    const char* name;
    const char* unit;
    double engine, plain;  // units per second
};

void Report(const Figure& f) {
    std::printf("%-28s engine %10.0f %s   plain %10.0f %s   cost %.2fx\n", f.name, f.engine, f.unit, f.plain, f.unit,
                f.plain / f.engine);
    std::fflush(stdout);
}

// The best figure of each side over the passes.
void Keep(std::vector<Figure>& best, const Figure& f) {
    for (auto& b : best)
        if (std::string(b.name) == f.name) {
            b.engine = std::max(b.engine, f.engine);
            b.plain = std::max(b.plain, f.plain);
            return;
        }
    best.push_back(f);
}

}  // namespace

int main(int argc, char** argv) {
    int clients = argc > 1 ? std::atoi(argv[1]) : 100000;
    int trans = argc > 2 ? std::atoi(argv[2]) : 2000000;
    std::string dir;
    bool temporary = argc <= 3;
    if (temporary) {
        char tmpl[] = "/tmp/nvbenchXXXXXX";
        dir = std::string(mkdtemp(tmpl)) + "/data1";
    } else {
        dir = argv[3];
    }
    if (!Database::IsDataDirectory(dir)) BuildCompany(dir, clients, trans);

    Database db("bench");
    db.Params() = {"path=" + dir};
    sqlite3* raw = nullptr;
    sqlite3_open_v2((dir + "/" + kDataFileName).c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The plain side gets the page cache and mapped reads the engine's connections use.
    sqlite3_exec(raw, "PRAGMA cache_size=-65536; PRAGMA mmap_size=1073741824;", nullptr, nullptr, nullptr);

    // Each section runs twice; the first pass warms the page caches of both
    // sides, the figures are the better of the two passes.
    std::vector<Figure> best;
    for (int pass = 0; pass < 2; ++pass) {
        std::printf("-- pass %d\n", pass + 1);
        // 1. Ordered scan of the transactions, with and without one read snapshot around it.
        for (bool snapshot : {false, true}) {
            Figure scan{snapshot ? "ordered scan, read snapshot" : "ordered scan of car.DB", "rows/s", 0, 0};
            {
                double t0 = 0;
                auto e = dbbench::ScanTransactions(
                    "bench", [&] { t0 = Clock::now(); }, [&] { scan.engine = 1 / Seconds(t0); },
                    snapshot ? &db : nullptr);
                const long n = e.rows;
                const norvane::Currency sum = e.sum;
                const std::size_t chars = e.chars;
                scan.engine *= static_cast<double>(n);
                t0 = Clock::now();
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw,
                                   "SELECT Car_client, Car_invoice, Car_date, Car_type, Car_amount FROM car "
                                   "ORDER BY Car_client, Car_invoice, Car_seq",
                                   -1, &st, nullptr);
                long m = 0;
                norvane::Currency sum2;
                std::size_t chars2 = 0;
                while (sqlite3_step(st) == SQLITE_ROW) {
                    ++m;
                    sum2 += norvane::Currency::FromRaw(std::llround(sqlite3_column_double(st, 4) * 10000));
                    chars2 += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).size() +
                              static_cast<std::size_t>(sqlite3_column_int(st, 2) & 1);
                }
                sqlite3_finalize(st);
                scan.plain = m / Seconds(t0);
                if (n != m || sum != sum2 || chars != chars2) std::printf("MISMATCH in scan (%ld vs %ld rows)\n", n, m);
            }
            Report(scan);
            Keep(best, scan);
        }

        // 2. Each client's transactions through the master-detail link.
        // Once with a read transaction per query, once inside one read snapshot
        // (as the plain side reads, its inner queries under the outer statement).
        for (bool snapshot : {false, true}) {
            Figure detail{snapshot ? "detail scan, read snapshot" : "detail scan per client", "clients/s", 0, 0};
            {
                double t0 = 0;
                auto e = dbbench::DetailPerClient(
                    "bench", db, snapshot, [&] { t0 = Clock::now(); }, [&] { detail.engine = 1 / Seconds(t0); });
                const long n = e.rows, rows = e.inner;
                const norvane::Currency sum = e.sum;
                detail.engine *= static_cast<double>(n);
                t0 = Clock::now();
                sqlite3_stmt* cs = nullptr;
                sqlite3_stmt* ds = nullptr;
                sqlite3_prepare_v2(raw, "SELECT Cli_code FROM cli ORDER BY Cli_code", -1, &cs, nullptr);
                sqlite3_prepare_v2(raw,
                                   "SELECT Car_client, Car_invoice, Car_date, Car_amount FROM car WHERE Car_client = ? "
                                   "ORDER BY Car_client, Car_invoice, Car_seq",
                                   -1, &ds, nullptr);
                long m = 0, rows2 = 0;
                norvane::Currency sum2;
                while (sqlite3_step(cs) == SQLITE_ROW) {
                    ++m;
                    std::string code = reinterpret_cast<const char*>(sqlite3_column_text(cs, 0));
                    sqlite3_bind_text(ds, 1, code.c_str(), -1, SQLITE_TRANSIENT);
                    while (sqlite3_step(ds) == SQLITE_ROW) {
                        ++rows2;
                        sum2 += norvane::Currency::FromRaw(std::llround(sqlite3_column_double(ds, 3) * 10000));
                    }
                    sqlite3_reset(ds);
                }
                sqlite3_finalize(cs);
                sqlite3_finalize(ds);
                detail.plain = m / Seconds(t0);
                if (n != m || rows != rows2 || sum != sum2) std::printf("MISMATCH in detail scan\n");
            }
            Report(detail);
            Keep(best, detail);
        }

        // 3. Key lookups on the client table.
        Figure lookup{"100,000 key lookups", "lookups/s", 0, 0};
        {
            const int count = 100000;
            std::vector<std::string> keys;
            std::mt19937 rng(9);
            for (int i = 0; i < count; ++i)
                keys.push_back(ClientCode(static_cast<int>(rng() % static_cast<unsigned>(clients + clients / 10))));
            double t0 = 0;
            auto e = dbbench::LookUpClients(
                "bench", keys, [&] { t0 = Clock::now(); }, [&] { lookup.engine = count / Seconds(t0); });
            const long found = e.rows;
            const std::size_t chars = e.chars;
            t0 = Clock::now();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(
                raw, "SELECT Cli_code, Cli_name, Cli_terr, Cli_current_bal, Cli_currency FROM cli WHERE Cli_code = ?",
                -1, &st, nullptr);
            long found2 = 0;
            std::size_t chars2 = 0;
            for (const auto& k : keys) {
                sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(st) == SQLITE_ROW)
                    ++found2, chars2 += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).size();
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            lookup.plain = count / Seconds(t0);
            if (found != found2 || chars != chars2) std::printf("MISMATCH in lookups\n");
        }
        Report(lookup);
        Keep(best, lookup);

        // 4. Next over the client table. A scan of the clients alone is short;
        // both sides repeat it so that each figure covers about a million rows;
        // with and without one read snapshot around it.
        for (bool snapshot : {false, true}) {
            Figure next{snapshot ? "Next over cli.DB, snapshot" : "Next over cli.DB", "rows/s", 0, 0};
            {
                const int reps = std::max(1, 1000000 / std::max(1, clients));
                double t0 = 0;
                auto e = dbbench::NextOverClients(
                    "bench", reps, [&] { t0 = Clock::now(); }, [&] { next.engine = 1 / Seconds(t0); },
                    snapshot ? &db : nullptr);
                const long n = e.rows;
                const std::size_t chars = e.chars;
                next.engine *= static_cast<double>(n);
                t0 = Clock::now();
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw, "SELECT Cli_code, Cli_name FROM cli ORDER BY Cli_code", -1, &st, nullptr);
                long m = 0;
                std::size_t chars2 = 0;
                for (int r = 0; r < reps; ++r) {
                    while (sqlite3_step(st) == SQLITE_ROW) {
                        ++m;
                        chars2 += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).size() +
                                  std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).size();
                    }
                    sqlite3_reset(st);
                }
                sqlite3_finalize(st);
                next.plain = m / Seconds(t0);
                if (n != m || chars != chars2) std::printf("MISMATCH in Next\n");
            }
            Report(next);
            Keep(best, next);
        }
    }
    std::printf("-- best of the passes\n");
    for (const auto& f : best) Report(f);

    sqlite3_close(raw);
    db.Close();
    if (temporary) std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
    return 0;
}
