// One huge CSV cell imported and exported: the peak memory of each as a
// multiple of the cell, so that a memo of a gigabyte goes through on an office
// machine instead of taking several times its size.
//   bench_csv_cell [megabytes] [folder]   (default 256 MB, in the temporary folder)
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

double StatusMb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A client row whose comment is `bytes` of text with a quote, a comma and a
// line break now and then, quoted as a CSV writer quotes it.
void WriteCsv(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "Cli_code,Cli_name,Cli_comments\r\nC0001,One big memo,\"";
    std::string piece(4096, 'x');
    piece[1000] = ',';
    piece[2000] = '\n';
    piece.replace(3000, 2, "\"\"");  // one quote, doubled
    for (std::size_t written = 0; written < bytes; written += piece.size() - 1) out << piece;
    out << "\"\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    const long mb = argc > 1 ? std::atol(argv[1]) : 256;
    std::string root;
    if (argc > 2) {
        root = argv[2];
        fs::create_directories(root);
    } else {
        std::string pattern = (fs::temp_directory_path() / "norvane-bench-cell-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    try {
        const std::string csv = root + "/cli.csv";
        WriteCsv(csv, static_cast<std::size_t>(mb) << 20);
        const double cellMb = static_cast<double>(fs::file_size(csv)) / 1048576.0;
        const std::string company = root + "/data1";
        norvane::data::CreateTables(company, norvane::data::Place::Company, true);
        norvane::db::Session::Default().DropTemporaryDatabases();

        const double base = StatusMb("VmRSS:");
        ResetPeak();
        auto t = Clock::now();
        norvane::admin::ImportTable(company, "cli.DB", csv);
        const double importPeak = StatusMb("VmHWM:");
        std::printf("import of a %.0f MB cell: %.1f s, peak memory %.0f MB (%.0f MB before): %.1f times the cell\n",
                    cellMb, Seconds(t), importPeak, base, (importPeak - base) / cellMb);
        norvane::db::Session::Default().DropTemporaryDatabases();
        fs::remove(csv);

        const double before = StatusMb("VmRSS:");
        ResetPeak();
        t = Clock::now();
        norvane::admin::ExportTable(company, "cli.DB", root + "/out.csv");
        const double exportPeak = StatusMb("VmHWM:");
        std::printf("export of the same:     %.1f s, peak memory %.0f MB (%.0f MB before): %.1f times the cell\n",
                    Seconds(t), exportPeak, before, (exportPeak - before) / cellMb);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_csv_cell: %s\n", e.what());
    }
    norvane::db::Session::Default().DropTemporaryDatabases();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
