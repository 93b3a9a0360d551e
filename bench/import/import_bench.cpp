// CSV import and export of a large transaction table: rows a second and the
// peak memory of each, so that a company of any size fits an office machine.
//   bench_import [rows] [folder]   (default 4,000,000 rows, in the temporary folder)
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "norvane/admin/csv_io.h"
#include "norvane/data/company_folder.h"
#include "norvane/db/session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Processor time of this process: on a shared machine, the figure that does
// not depend on what else runs.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Peak resident memory since the last reset, in MB (VmHWM).
double PeakMb() {
    std::ifstream status("/proc/self/status");
    // The kernel gives the figure in kB; atof skips the blanks before it and stops at the unit.
    // Without such a line the result is -1.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

double CurrentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// Writing 5 sets the kernel's peak back to the present resident size, not to zero. The temporary
// stream closes at the end of the statement, so the reset is done on return.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Transactions of 2,000 clients over a year, written as the export writes them.
void WriteCsv(const std::string& path, long rows) {
    std::ofstream out(path, std::ios::binary);
    out << "Car_client,Car_invoice,Car_ref,Car_date,Car_type,Car_du_date,Car_amount,Car_memo,Car_slsm,"
           "Car_pro_tax,Car_fed_tax,Car_user,Car_stamp\r\n";
    char line[512];
    for (long i = 0; i < rows; ++i) {
        const int client = static_cast<int>(i % 2000);
        // Days stop at 28 so that every month has them: row 27 is 28 January, row 28 is 1
        // February, and row 336 is 1 January again.
        const int day = 1 + static_cast<int>(i % 28), month = 1 + static_cast<int>((i / 28) % 12);
        // The memo holds a comma inside quotes, so the reader has to handle quoted cells on every
        // row. Row 29, for example, gets client C00029, date 2026-02-02, type 3, amount 29651.29
        // and REP1.
        const int n =
            std::snprintf(line, sizeof line,
                          "C%05d,I%09ld,R%09ld,2026-%02d-%02d,%d,2026-%02d-%02d,%ld.%02ld,\"Memo, line %ld\","
                          "REP%d,%ld.%02ld,%ld.%02ld,BENCH,2026-%02d-%02d 09:45:00\r\n",
                          client, i, i, month, day, 1 + static_cast<int>(i % 3), month, day, (i * 7919) % 100000,
                          i % 100, i, client % 7, (i * 13) % 1000, i % 100, (i * 5) % 1000, i % 100, month, day);
        out.write(line, n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 4000000;
    std::string root;
    if (argc > 2) {
        root = argv[2];
        fs::create_directories(root);
    } else {
        // mkdtemp writes the final name over the X's, so it needs a string it may change.
        std::string pattern = (fs::temp_directory_path() / "norvane-bench-import-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    try {
        const std::string csv = root + "/car.csv";
        auto t = Clock::now();
        WriteCsv(csv, rows);
        std::printf("csv: %ld rows, %.0f MB, written in %.1f s\n", rows, fs::file_size(csv) / 1048576.0, Seconds(t));

        const std::string company = root + "/data1";
        norvane::data::CreateTables(company, norvane::data::Place::Company, true);
        norvane::db::Session::Default().DropTemporaryDatabases();
        // Read after the tables are made, so what that work left resident counts as memory before
        // the import and not as its cost.
        const double base = CurrentMb();
        ResetPeak();
        t = Clock::now();
        double cpu = CpuSeconds();
        const int in = norvane::admin::ImportTable(company, "car.DB", csv);
        const double importSeconds = Seconds(t);
        // From here cpu holds the time spent, no longer the starting reading.
        cpu = CpuSeconds() - cpu;
        std::printf(
            "import car.DB: %d rows in %.1f s (%.0f rows/s; %.1f s of processor, %.0f rows per processor "
            "second), peak memory %.0f MB (%.0f MB before)\n",
            in, importSeconds, in / importSeconds, cpu, in / cpu, PeakMb(), base);
        norvane::db::Session::Default().DropTemporaryDatabases();

        // The input goes before the export starts, so the disk need not hold both CSV files at
        // once.
        fs::remove(csv);
        // Without a second reset the export would report the import's peak if that was higher.
        // Memory still held from the import does count in the new figure.
        ResetPeak();
        t = Clock::now();
        cpu = CpuSeconds();
        const int out = norvane::admin::ExportTable(company, "car.DB", root + "/out.csv");
        const double exportSeconds = Seconds(t);
        cpu = CpuSeconds() - cpu;
        std::printf(
            "export car.DB: %d rows in %.1f s (%.0f rows/s; %.1f s of processor, %.0f rows per processor "
            "second), peak memory %.0f MB\n",
            out, exportSeconds, out / exportSeconds, cpu, out / cpu, PeakMb());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
    }
    // Reached after a failure too, since the handler above only prints.
    norvane::db::Session::Default().DropTemporaryDatabases();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
