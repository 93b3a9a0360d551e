// CSV import into a company on a PostgreSQL server beside plain `psql \copy`
// of the same file into the same table, in the same run: processor seconds of
// the program (or psql) and of the server together, wall seconds, and this
// program's memory along the import (resident and anonymous), which must stay
// flat however many rows the file holds.
//
//   bench_import_pg [rows] [folder] [server-location]
//
// Defaults: 1,000,000 rows, a temporary folder, a server of its own (started
// with the tests' script). A location names a database ("postgresql://.../norvane").
#include <libpq-fe.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../common/plain_pg.h"
#include "../common/server_cpu.h"
#include "norvane/admin/csv_io.h"
#include "norvane/data/company_folder.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"

namespace fs = std::filesystem;

namespace {

// Serves both clocks: CLOCK_MONOTONIC for wall time, CLOCK_PROCESS_CPUTIME_ID for the processor
// time of all threads here.
double Now(clockid_t c) {
    timespec ts{};
    clock_gettime(c, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The kernel adds a child's time only once it has ended and been waited for. std::system waits, so
// the difference across such a call is the cost of the shell and the psql it ran.
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// VmRSS and RssAnon of this process, in MB.
void Memory(double& rss, double& anon) {
    std::ifstream status("/proc/self/status");
    rss = anon = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atof(line.c_str() + 6) / 1024.0;
        if (line.rfind("RssAnon:", 0) == 0) anon = std::atof(line.c_str() + 8) / 1024.0;
    }
}

// Samples the memory every 100 ms while it lives.
class MemorySampler {
public:
    MemorySampler()
        : thread_([this] {
              while (!stop_) {
                  double rss, anon;
                  Memory(rss, anon);
                  rss_.push_back(rss);
                  anon_.push_back(anon);
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    // Call it once, and before Print: the vectors have no lock, and only the join makes them free
    // to read. It can take up to 100 ms, as the thread finishes its sleep first.
    void Stop() {
        stop_ = true;
        thread_.join();
    }
    void Print() const {
        if (anon_.empty()) return;
        std::printf("  memory: peak resident %.0f MB, peak anonymous %.0f MB; anonymous MB along the import:",
                    *std::max_element(rss_.begin(), rss_.end()), *std::max_element(anon_.begin(), anon_.end()));
        // Eleven samples evenly spaced from first to last: with 51 samples, numbers 0, 5, 10 and
        // so on to 50. With fewer than eleven, some are printed more than once.
        for (int k = 0; k <= 10; ++k) std::printf(" %.0f", anon_[(anon_.size() - 1) * k / 10]);
        std::printf("\n");
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<double> rss_, anon_;
    // Must stay the last member. Members are built in the order declared, and the thread uses
    // stop_ and both vectors as soon as it starts.
    std::thread thread_;
};

// Transactions of 2,000 clients over a year, written as the export writes
// them (the numbering field given, so that both loads do the same work).
void WriteCsv(const std::string& path, long rows) {
    std::ofstream out(path, std::ios::binary);
    out << "Car_client,Car_invoice,Car_ref,Car_date,Car_type,Car_seq,Car_du_date,Car_amount,Car_memo,Car_slsm,"
           "Car_pro_tax,Car_fed_tax,Car_user,Car_stamp\r\n";
    char line[512];
    for (long i = 0; i < rows; ++i) {
        const int client = static_cast<int>(i % 2000);
        const int day = 1 + static_cast<int>(i % 28), month = 1 + static_cast<int>((i / 28) % 12);
        // 7919 shares no factor with 100000, so the whole part of the amount takes each value from
        // 0 to 99999 once in 100,000 rows. Car_seq is i + 1, so it counts from 1 without gaps.
        const int n =
            std::snprintf(line, sizeof line,
                          "C%05d,I%09ld,R%09ld,2026-%02d-%02d,%d,%ld,2026-%02d-%02d,%ld.%02ld,\"Memo, line %ld\","
                          "REP%d,%ld.%02ld,%ld.%02ld,BENCH,2026-%02d-%02d 09:45:00\r\n",
                          client, i, i, month, day, 1 + static_cast<int>(i % 3), i + 1, month, day, (i * 7919) % 100000,
                          i % 100, i, client % 7, (i * 13) % 1000, i % 100, (i * 5) % 1000, i % 100, month, day);
        out.write(line, n);
    }
}

// Cost of one load. Here own is the time of whichever program did the loading, this one or psql;
// wall time stays out of cpu().
struct Figure {
    double wall = 0, own = 0, server = 0;
    double cpu() const { return own + server; }
};

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::string root;
    // A dash stands for the temporary folder, so that a server location can be given without
    // naming a folder.
    if (argc > 2 && std::string(argv[2]) != "-") {
        root = argv[2];
        fs::create_directories(root);
    } else {
        std::string pattern = (fs::temp_directory_path() / "norvane-bench-import-pg-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    // The server runs as its own system user when we are root: it must reach
    // its folder, and read the file for psql's copy (psql reads it, in fact).
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    std::string server;
    // Decides both whether a server is started here and whether it is stopped at the end.
    const bool own = argc <= 3;
    if (!own) {
        server = argv[3];
    } else {
        const std::string cmd = std::string(NORVANE_PG_SERVER_SCRIPT) + " start " + root + "/pg >/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "bench_import_pg: the server did not start\n");
            return 2;
        }
        std::string host;
        // libpq takes a host that begins with a slash as a socket folder, but a bare slash would
        // end the host part of the URI. So /tmp/x/pg becomes %2Ftmp%2Fx%2Fpg.
        for (char ch : root + "/pg") host += ch == '/' ? std::string("%2F") : std::string(1, ch);
        server = "postgresql://postgres@" + host + "/norvane";
    }
    int status = 0;
    try {
        const std::string schema = "bench_import";
        const std::string company = server + "/" + schema;
        PGconn* raw = plainpg::Connect(server);
        // Clears what an interrupted run may have left, so that the tables are created afresh.
        plainpg::Exec(raw, "SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        const int postmaster = benchcpu::PostmasterOf(raw);
        if (!postmaster) std::printf("(the server runs elsewhere: its processor time is not counted)\n");

        const std::string csv = root + "/car.csv";
        double t = Now(CLOCK_MONOTONIC);
        WriteCsv(csv, rows);
        std::printf("csv: %ld rows, %.0f MB, written in %.1f s\n", rows, fs::file_size(csv) / 1048576.0,
                    Now(CLOCK_MONOTONIC) - t);
        norvane::data::CreateTables(company, norvane::data::Place::Company, true);
        norvane::db::Session::Default().DropTemporaryDatabases();

        // psql's own copy of the same file into the same table, columns named.
        const norvane::db::TableDef car = norvane::data::FindTable(norvane::data::tbl::kCar)->def;
        std::string cols;
        // \copy fills the columns by position and only skips the header line, so the fields of the
        // definition must come in the order WriteCsv writes them. The quotes keep PostgreSQL from
        // folding the names to lower case.
        for (const auto& f : car.fields) cols += (cols.empty() ? "\"" : ", \"") + f.name + "\"";
        const std::string script = root + "/copy.sql";
        // \copy has to stand on one line. The temporary stream closes with the statement, so the
        // script is complete before psql runs.
        std::ofstream(script) << "\\copy " << schema << ".car (" << cols << ") FROM '" << csv
                              << "' WITH (FORMAT csv, HEADER true)\n";
        // -X ignores the user's psqlrc, and ON_ERROR_STOP turns a failed copy into a non-zero exit
        // status, which the check after std::system relies on.
        const std::string psql = "psql -X -q -v ON_ERROR_STOP=1 -d '" + server + "' -f '" + script + "'";

        auto empty = [&] {
            // Sent one at a time because VACUUM cannot run in a transaction block, which several
            // statements in one string would form.
            for (const char* step : {"TRUNCATE ", "VACUUM "}) plainpg::Exec(raw, step + schema + ".car");
            // Writes out the pages still dirty from the previous load, so that the next one is not
            // charged for them.
            plainpg::Exec(raw, "CHECKPOINT");
        };
        auto count = [&] {
            PGresult* r = PQexec(raw, ("SELECT count(*) FROM " + schema + ".car").c_str());
            const long n = std::atol(PQgetvalue(r, 0, 0));
            PQclear(r);
            return n;
        };
        Figure best[2];
        for (int pass = 0; pass < 2; ++pass) {
            // The two loads take turns within a pass, so a slow spell on the machine is less
            // likely to fall on one of them alone.
            for (int which = 0; which < 2; ++which) {
                empty();
                Figure f;
                // Read after empty(), which keeps the emptying out of the figures.
                const double wall = Now(CLOCK_MONOTONIC), cpu = Now(CLOCK_PROCESS_CPUTIME_ID), children = ChildrenCpu(),
                             srv = benchcpu::ServerCpu(postmaster);
                long loaded;
                if (which == 0) {
                    MemorySampler memory;
                    loaded = norvane::admin::ImportTable(company, "car.DB", csv);
                    memory.Stop();
                    f.own = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu;
                    if (pass == 0) memory.Print();
                } else {
                    if (std::system(psql.c_str()) != 0) throw std::runtime_error("psql \\copy failed");
                    // psql runs as a child process, so its time shows in ChildrenCpu and not in
                    // this process's own clock.
                    f.own = ChildrenCpu() - children;
                    loaded = count();
                }
                f.wall = Now(CLOCK_MONOTONIC) - wall;
                f.server = benchcpu::ServerCpu(postmaster) - srv;
                norvane::db::Session::Default().DropTemporaryDatabases();
                // The import's own row count is checked against the file and the table alike; a
                // short load would make its time meaningless.
                if (loaded != rows || count() != rows) throw std::runtime_error("a load lost rows");
                std::printf("pass %d, %-13s %ld rows: %6.2f s wall, %6.2f s of processor (%.2f own + %.2f server)\n",
                            pass + 1, which == 0 ? "import:" : "psql \\copy:", rows, f.wall, f.cpu(), f.own, f.server);
                // The better pass is the one with less processor time, so the wall time printed
                // with it need not be the shorter of the two.
                if (pass == 0 || f.cpu() < best[which].cpu()) best[which] = f;
            }
        }
        std::printf(
            "best of two: import %.2f s of processor, psql \\copy %.2f s: %.2fx (wall %.2f s against %.2f s: "
            "%.2fx)\n",
            best[0].cpu(), best[1].cpu(), best[0].cpu() / best[1].cpu(), best[0].wall, best[1].wall,
            best[0].wall / best[1].wall);
        plainpg::Exec(raw, "DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        PQfinish(raw);
    } catch (const std::exception& e) {
        // A location can carry a password, and an error message may repeat the location.
        std::fprintf(stderr, "bench_import_pg: %s\n", norvane::db::HideServerSecrets(e.what()).c_str());
        status = 1;
    }
    norvane::db::Session::Default().DropTemporaryDatabases();
    // A server given by the caller is left running. Our own stops before the folder goes, as its
    // files are in it.
    if (own) std::system((std::string(NORVANE_PG_SERVER_SCRIPT) + " stop " + root + "/pg").c_str());
    std::error_code ec;
    // Only a folder made here is removed; one named by the caller stays, with the CSV and the
    // script in it.
    if (argc <= 2 || std::string(argv[2]) == "-") fs::remove_all(root, ec);
    return status;
}
