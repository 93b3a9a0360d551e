// Times the administration work on a demo installation: building it, checking
// it, and moving the transaction table out to CSV and back in.
//   bench_data [clients]   (default 300, the demo's own size)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "norvane/admin/csv_io.h"
#include "norvane/admin/demo.h"
#include "norvane/admin/installation_check.h"
#include "norvane/data/company_folder.h"
#include "norvane/db/session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// Wall time, from a clock that does not jump when the system time is set.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }
}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 300;
    // mkdtemp writes the folder's final name over the X's, so the pattern must be a writable
    // string.
    std::string pattern = (fs::temp_directory_path() / "norvane-bench-XXXXXX").string();
    const std::string root = mkdtemp(pattern.data());
    try {
        norvane::admin::DemoOptions o;
        o.directory = root + "/demo";
        o.programDir = root;
        o.resourceDir = NORVANE_BENCH_RESOURCES;
        o.clients = clients;
        auto t = Clock::now();
        const auto s = norvane::admin::BuildDemo(o);
        std::printf("demo build: %d clients, %d transactions in %.2f s\n", s.clients, s.transactions, Seconds(t));

        t = Clock::now();
        const auto problems = norvane::admin::CheckPath(o.directory, "");
        std::printf("check: %zu problem(s) in %.3f s\n", problems.size(), Seconds(t));

        const std::string company = o.directory + "/data/1";
        const std::string csv = root + "/car.csv";
        t = Clock::now();
        const int out = norvane::admin::ExportTable(company, "car.DB", csv);
        // Read once, before printing, so that the duration and the rate come from the same figure
        // and the output is not timed.
        const double exportSeconds = Seconds(t);
        std::printf("export car.DB: %d rows in %.3f s (%.0f rows/s)\n", out, exportSeconds, out / exportSeconds);

        const std::string copy = root + "/copy1";
        // The rows go into a second company with its own new tables, made before the clock
        // restarts, so the import figure leaves out the creation of tables.
        norvane::data::CreateTables(copy, norvane::data::Place::Company, true);
        t = Clock::now();
        const int in = norvane::admin::ImportTable(copy, "car.DB", csv);
        const double importSeconds = Seconds(t);
        std::printf("import car.DB: %d rows in %.3f s (%.0f rows/s)\n", in, importSeconds, in / importSeconds);
    } catch (const std::exception& e) {
        // An exception from any step ends the remaining timings but still reaches the cleanup
        // below.
        std::fprintf(stderr, "bench_data: %s\n", e.what());
    }
    // Comes before the folder is removed, after a failed run as well as a full one.
    norvane::db::Session::Default().DropTemporaryDatabases();
    std::error_code ec;
    // With an error code given, a file that cannot be removed does not throw out of main.
    fs::remove_all(root, ec);
    return 0;
}
