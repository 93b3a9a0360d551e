// Data engine on PostgreSQL against plain libpq on the same server and the
// same schema, in the same run: ordered scan of the transactions, detail scan
// per client through the master-detail link, key lookups, Next over the
// clients.
//
//   bench_db_pg [clients=100000] [transactions=2000000] [location|-] [workloads]
//
// workloads: any of scan, detail, lookup, next, joined by commas (all when
// not given); "-" for the location starts a server of the bench's own.
//
// Without a location the bench starts a server of its own in a temporary
// folder (Unix socket only) and removes it at the end. Most of the work is
// the server's, in other processes, and the machine may be shared: each
// figure is given as processor seconds of this process plus the server's
// (its backends, the parallel workers they start, when the server runs on
// this machine), with wall time beside it. The cost is taken on processor
// time when the server's is known.
#include <libpq-fe.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../common/plain_pg.h"
#include "../common/server_cpu.h"
#include "bench_tables.h"
#include "norvane/db/db.h"

using namespace norvane::db;
using dbbench::ClientCode;
namespace {

double Now(clockid_t c) {
    timespec ts{};
    clock_gettime(c, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The server's postmaster when it runs on this machine (0 when unknown).
int g_postmaster = 0;

double ServerCpu() { return benchcpu::ServerCpu(g_postmaster); }

struct Stopwatch {
    double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID), server = ServerCpu();
    double wallSeconds() const { return Now(CLOCK_MONOTONIC) - wall; }
    double cpuSeconds() const { return Now(CLOCK_PROCESS_CPUTIME_ID) - cpu; }
    double serverSeconds() const { return ServerCpu() - server; }
};

using plainpg::Connect;
using plainpg::Copy;
using plainpg::Exec;

std::string DateText(int day) {
    // Day numbers count from 1899-12-30.
    time_t t = static_cast<time_t>(day - 25569) * 86400;
    tm g{};
    gmtime_r(&t, &g);
    char b[16];
    std::strftime(b, sizeof b, "%Y-%m-%d", &g);
    return b;
}

void BuildCompany(const std::string& location, const std::string& server, const std::string& schema, int clients,
                  int trans) {
    Database::CreateDataDirectory(location);
    dbbench::CreateBenchTables(location);
    // A sample of the clients through the engine, in one transaction: the
    // insert rate is a figure; the rest is loaded with COPY.
    const int sample = std::min(clients, 5000);
    Stopwatch sw;
    dbbench::InsertClients(location, sample);
    double tc = sw.wallSeconds();
    std::printf("build: %d clients through the engine in %.2f s (%.0f inserts/s)\n", sample, tc, sample / tc);
    sw = Stopwatch();
    PGconn* c = Connect(server);
    std::string q = "\"" + schema + "\"";
    std::string data;
    for (int i = sample; i < clients; ++i)
        data += ClientCode(i) + "\tClient numéro " + std::to_string(i) + "\t" + (i % 2 ? "QC" : "ON") + "\t\\N\t" +
                std::to_string(i % 3 == 0) + "\n";
    Copy(c,
         "COPY " + q +
             ".cli (\"Cli_code\", \"Cli_name\", \"Cli_terr\", \"Cli_current_bal\", \"Cli_currency\") FROM STDIN",
         data);
    std::mt19937 rng(42);
    const int chunk = 200000;
    for (int from = 0; from < trans; from += chunk) {
        data.clear();
        for (int i = from; i < std::min(trans, from + chunk); ++i) {
            std::string client = ClientCode(static_cast<int>(rng() % static_cast<unsigned>(clients)));
            char inv[16];
            std::snprintf(inv, sizeof inv, "I%u", static_cast<unsigned>(rng() % 100000));
            int date = 45000 + static_cast<int>(rng() % 365);
            char amount[32];
            std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(rng() % 1000000) / 100.0);
            data += client + "\t" + inv + "\tREF\t" + DateText(date) + "\t" + (i % 4 ? "1" : "2") + "\t" +
                    std::to_string(i + 1) + "\t" + DateText(date + 30) + "\t" + amount + "\n";
        }
        Copy(c,
             "COPY " + q +
                 ".car (\"Car_client\", \"Car_invoice\", \"Car_ref\", \"Car_date\", \"Car_type\", "
                 "\"Car_seq\", \"Car_du_date\", \"Car_amount\") FROM STDIN",
             data);
    }
    Exec(c, "UPDATE " + q + "._nv_tables SET autoinc_next = " + std::to_string(trans + 1) + " WHERE key = 'car'");
    Exec(c, "VACUUM ANALYZE " + q + ".cli");
    Exec(c, "VACUUM ANALYZE " + q + ".car");
    PQfinish(c);
    std::printf("build: %d clients and %d transactions with COPY in %.2f s\n", clients - sample, trans,
                sw.wallSeconds());
}

struct Figure {
    const char* name;
    const char* unit;
    double engine = 0, plain = 0;        // units per second of wall time
    double engineCpu = 0, plainCpu = 0;  // this process's processor seconds
    double engineSrv = 0, plainSrv = 0;  // the server's processor seconds
    double cost() const {
        if (engineSrv > 0 && plainSrv > 0) return (engineCpu + engineSrv) / (plainCpu + plainSrv);
        return plain / engine;
    }
};

void Report(const Figure& f) {
    std::printf(
        "%-28s cpu engine %6.2f s (%5.2f here + %5.2f server)  plain %6.2f s (%5.2f + %5.2f)  cost %.2fx"
        "   | wall: engine %9.0f %s, plain %9.0f, %.2fx\n",
        f.name, f.engineCpu + f.engineSrv, f.engineCpu, f.engineSrv, f.plainCpu + f.plainSrv, f.plainCpu, f.plainSrv,
        f.cost(), f.engine, f.unit, f.plain, f.plain / f.engine);
    std::fflush(stdout);
}

// Keeps, for each side, the pass that took the least processor time.
void Keep(std::vector<Figure>& best, const Figure& f) {
    for (auto& b : best)
        if (std::string(b.name) == f.name) {
            if (f.engineCpu + f.engineSrv < b.engineCpu + b.engineSrv)
                b.engine = f.engine, b.engineCpu = f.engineCpu, b.engineSrv = f.engineSrv;
            if (f.plainCpu + f.plainSrv < b.plainCpu + b.plainSrv)
                b.plain = f.plain, b.plainCpu = f.plainCpu, b.plainSrv = f.plainSrv;
            return;
        }
    best.push_back(f);
}

// Reads a whole query row by row, as a plain libpq program reads a large result.
template <class F>
long EachRow(PGconn* c, const char* sql, F&& row) {
    PQsendQueryParams(c, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsetSingleRowMode(c);
    long n = 0;
    while (PGresult* r = PQgetResult(c)) {
        if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            row(r);
            ++n;
        }
        PQclear(r);
    }
    return n;
}

bool Wanted(const std::string& only, const char* name) { return only.empty() || only.find(name) != std::string::npos; }

norvane::Currency Money(const char* text) {
    return norvane::Currency::FromRaw(std::llround(std::strtod(text, nullptr) * 10000));
}

}  // namespace

int main(int argc, char** argv) {
    int clients = argc > 1 ? std::atoi(argv[1]) : 100000;
    int trans = argc > 2 ? std::atoi(argv[2]) : 2000000;
    std::string folder, server, location;
    const std::string only = argc > 4 ? argv[4] : "";
    if (argc > 3 && std::string(argv[3]) != "-") {
        location = argv[3];
        server = location.substr(0, location.rfind('/'));
    } else {
        char tmpl[] = "/tmp/nvpgbenchXXXXXX";
        folder = mkdtemp(tmpl);
        // The server runs as its own system user when we are root.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
        std::string cmd = std::string(NORVANE_PG_SERVER_SCRIPT) + " start " + folder + "/pg";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench_db_pg: the server did not start\n");
            return 2;
        }
        std::string host;
        for (char ch : folder + "/pg") host += ch == '/' ? std::string("%2F") : std::string(1, ch);
        server = "postgresql://postgres@" + host + "/norvane";
        location = server + "/bench";
    }
    const std::string schema = location.substr(location.rfind('/') + 1);
    if (!Database::IsDataDirectory(location)) BuildCompany(location, server, schema, clients, trans);

    Database db("bench");
    db.Params() = {"path=" + location};
    PGconn* raw = Connect(server);
    const std::string q = "\"" + schema + "\"";
    {
        g_postmaster = benchcpu::PostmasterOf(raw);
        if (!g_postmaster) std::printf("(the server runs elsewhere: its processor time is not counted)\n");
    }

    std::vector<Figure> best;
    for (int pass = 0; pass < 2; ++pass) {
        std::printf("-- pass %d\n", pass + 1);
        // 1. Ordered scan of the transactions, with and without one read
        // snapshot around it.
        for (bool snapshot : {false, true}) {
            if (!Wanted(only, "scan")) break;
            Figure scan{snapshot ? "ordered scan, read snapshot" : "ordered scan of car.DB", "rows/s"};
            Stopwatch sw;
            double wall = 0;
            auto e = dbbench::ScanTransactions(
                "bench", [&] { sw = Stopwatch(); },
                [&] { wall = sw.wallSeconds(), scan.engineCpu = sw.cpuSeconds(), scan.engineSrv = sw.serverSeconds(); },
                snapshot ? &db : nullptr);
            const long n = e.rows;
            const norvane::Currency sum = e.sum;
            const std::size_t chars = e.chars;
            scan.engine = n / wall;
            sw = Stopwatch();
            norvane::Currency sum2;
            std::size_t chars2 = 0;
            std::string sql =
                "SELECT \"Car_client\", \"Car_invoice\", \"Car_date\" - date '1899-12-30', \"Car_type\", "
                "\"Car_amount\" FROM " +
                q + ".car ORDER BY \"Car_client\", \"Car_invoice\", \"Car_seq\"";
            long m = EachRow(raw, sql.c_str(), [&](PGresult* r) {
                sum2 += Money(PQgetvalue(r, 0, 4));
                chars2 +=
                    std::strlen(PQgetvalue(r, 0, 0)) + static_cast<std::size_t>(std::atoi(PQgetvalue(r, 0, 2)) & 1);
            });
            scan.plain = m / sw.wallSeconds();
            scan.plainCpu = sw.cpuSeconds();
            scan.plainSrv = sw.serverSeconds();
            if (n != m || sum != sum2 || chars != chars2) std::printf("MISMATCH in scan (%ld vs %ld rows)\n", n, m);
            Report(scan);
            Keep(best, scan);
        }

        // 2. Each client's transactions through the master-detail link, with
        // and without one read snapshot around the loop.
        for (bool snapshot : {false, true}) {
            if (!Wanted(only, "detail")) break;
            Figure detail{snapshot ? "detail scan, read snapshot" : "detail scan per client", "clients/s"};
            Stopwatch sw;
            double wall = 0;
            auto e = dbbench::DetailPerClient(
                "bench", db, snapshot, [&] { sw = Stopwatch(); },
                [&] {
                    wall = sw.wallSeconds(), detail.engineCpu = sw.cpuSeconds();
                    detail.engineSrv = sw.serverSeconds();
                });
            const long n = e.rows, rows = e.inner;
            const norvane::Currency sum = e.sum;
            detail.engine = n / wall;
            sw = Stopwatch();
            PGresult* prep =
                PQprepare(raw, snapshot ? "detail_s" : "detail",
                          ("SELECT \"Car_client\", \"Car_invoice\", \"Car_date\", \"Car_amount\" FROM " + q +
                           ".car WHERE \"Car_client\" = $1 ORDER BY \"Car_client\", \"Car_invoice\", \"Car_seq\"")
                              .c_str(),
                          1, nullptr);
            PQclear(prep);
            PGresult* cs = PQexec(raw, ("SELECT \"Cli_code\" FROM " + q + ".cli ORDER BY \"Cli_code\"").c_str());
            long m = 0, rows2 = 0;
            norvane::Currency sum2;
            for (int i = 0; i < PQntuples(cs); ++i, ++m) {
                const char* code = PQgetvalue(cs, i, 0);
                PGresult* d = PQexecPrepared(raw, snapshot ? "detail_s" : "detail", 1, &code, nullptr, nullptr, 0);
                for (int k = 0; k < PQntuples(d); ++k, ++rows2) sum2 += Money(PQgetvalue(d, k, 3));
                PQclear(d);
            }
            PQclear(cs);
            detail.plain = m / sw.wallSeconds();
            detail.plainCpu = sw.cpuSeconds();
            detail.plainSrv = sw.serverSeconds();
            if (n != m || rows != rows2 || sum != sum2) std::printf("MISMATCH in detail scan\n");
            Report(detail);
            Keep(best, detail);
        }

        // 3. Key lookups on the client table.
        Figure lookup{"100,000 key lookups", "lookups/s"};
        if (Wanted(only, "lookup")) {
            const int count = 100000;
            std::vector<std::string> keys;
            std::mt19937 rng(9);
            for (int i = 0; i < count; ++i)
                keys.push_back(ClientCode(static_cast<int>(rng() % static_cast<unsigned>(clients + clients / 10))));
            Stopwatch sw;
            double wall = 0;
            auto e = dbbench::LookUpClients(
                "bench", keys, [&] { sw = Stopwatch(); },
                [&] {
                    wall = sw.wallSeconds(), lookup.engineCpu = sw.cpuSeconds();
                    lookup.engineSrv = sw.serverSeconds();
                });
            const long found = e.rows;
            const std::size_t chars = e.chars;
            lookup.engine = count / wall;
            sw = Stopwatch();
            PQclear(PQprepare(
                raw, pass ? "lookup2" : "lookup1",
                ("SELECT \"Cli_code\", \"Cli_name\", \"Cli_terr\", \"Cli_current_bal\", \"Cli_currency\" FROM " + q +
                 ".cli WHERE \"Cli_code\" = $1")
                    .c_str(),
                1, nullptr));
            long found2 = 0;
            std::size_t chars2 = 0;
            for (const auto& k : keys) {
                const char* v = k.c_str();
                PGresult* r = PQexecPrepared(raw, pass ? "lookup2" : "lookup1", 1, &v, nullptr, nullptr, 0);
                if (PQntuples(r) > 0) ++found2, chars2 += std::strlen(PQgetvalue(r, 0, 1));
                PQclear(r);
            }
            lookup.plain = count / sw.wallSeconds();
            lookup.plainCpu = sw.cpuSeconds();
            lookup.plainSrv = sw.serverSeconds();
            if (found != found2 || chars != chars2) std::printf("MISMATCH in lookups\n");
            Report(lookup);
            Keep(best, lookup);
        }

        // 4. Next over the client table, about a million rows on each side,
        // with and without one read snapshot around it.
        for (bool snapshot : {false, true}) {
            if (!Wanted(only, "next")) break;
            Figure next{snapshot ? "Next over cli.DB, snapshot" : "Next over cli.DB", "rows/s"};
            const int reps = std::max(1, 1000000 / std::max(1, clients));
            Stopwatch sw;
            double wall = 0;
            auto e = dbbench::NextOverClients(
                "bench", reps, [&] { sw = Stopwatch(); },
                [&] { wall = sw.wallSeconds(), next.engineCpu = sw.cpuSeconds(), next.engineSrv = sw.serverSeconds(); },
                snapshot ? &db : nullptr);
            const long n = e.rows;
            const std::size_t chars = e.chars;
            next.engine = n / wall;
            sw = Stopwatch();
            long m = 0;
            std::size_t chars2 = 0;
            std::string sql = "SELECT \"Cli_code\", \"Cli_name\" FROM " + q + ".cli ORDER BY \"Cli_code\"";
            for (int r = 0; r < reps; ++r)
                m += EachRow(raw, sql.c_str(), [&](PGresult* res) {
                    chars2 += std::strlen(PQgetvalue(res, 0, 0)) + std::strlen(PQgetvalue(res, 0, 1));
                });
            next.plain = m / sw.wallSeconds();
            next.plainCpu = sw.cpuSeconds();
            next.plainSrv = sw.serverSeconds();
            if (n != m || chars != chars2) std::printf("MISMATCH in Next\n");
            Report(next);
            Keep(best, next);
        }
    }
    std::printf("-- best of the passes\n");
    for (const auto& f : best) Report(f);

    PQfinish(raw);
    db.Close();
    if (!folder.empty()) {
        std::string cmd = std::string(NORVANE_PG_SERVER_SCRIPT) + " stop " + folder + "/pg";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "bench_db_pg: stopping the server failed\n");
        std::filesystem::remove_all(folder);
    }
    return 0;
}
