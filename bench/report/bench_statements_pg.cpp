// The statement run to PDF with the company on PostgreSQL against the same
// run with the company in a SQLite folder, on the same rows.
//
//   bench_statements_pg [clients=20000] [lines per client=100] [server database URI|-] [work dir=/tmp]
//
// Builds two demo installations: one in a folder, its company filled with
// plain SQLite (bench/common/statement_company.h), one whose data lives on
// the server (schemas data, data1, languages), its company filled with the
// same rows by COPY. Then runs, on each, the statement data as CSV (the two
// files must be equal) and the statements to one PDF. Figures are processor
// seconds: this process's, plus the server's when it runs on this machine.
// Without a URI ("-") the bench starts a server of its own in a temporary
// folder (Unix socket only) and removes it at the end.
#include <libpq-fe.h>
#include <unistd.h>

#include <QGuiApplication>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plain_pg.h"
#include "server_cpu.h"
#include "server_statement_company.h"
#include "statement_company.h"
#include "statements_run.h"

namespace fs = std::filesystem;
using namespace norvane;

namespace {

int g_postmaster = 0;

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Figure {
    double here = 0, server = 0, wall = 0;
    int clients = 0, pages = 0;
    double total() const { return here + server; }
};

// The server's time counts for the runs that use it.
Figure Time(const statements::BatchOptions& o, bool onServer) {
    Figure f;
    const int postmaster = onServer ? g_postmaster : 0;
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds(), s0 = benchcpu::ServerCpu(postmaster);
    statements::BatchResult r = statements::RunStatements(o);
    f.here = CpuSeconds() - c0;
    f.server = benchcpu::ServerCpu(postmaster) - s0;
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    f.clients = r.clients;
    f.pages = r.pages;
    return f;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 100;
    std::string uri = argc > 3 ? argv[3] : "-";
    const fs::path work = fs::path(argc > 4 ? argv[4] : "/tmp") / ("bench_statements_pg_" + std::to_string(getpid()));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    fs::create_directories(work);

    std::string serverFolder;
    if (uri == "-") {
        // The server runs as its own system user when we are root.
        serverFolder = (work / "pg").string();
        fs::permissions(work, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        if (std::system((std::string(NORVANE_PG_SERVER_SCRIPT) + " start " + serverFolder).c_str()) != 0) {
            std::fprintf(stderr, "bench_statements_pg: the server did not start\n");
            return 2;
        }
        std::string host;
        for (char ch : serverFolder) host += ch == '/' ? std::string("%2F") : std::string(1, ch);
        uri = "postgresql://postgres@" + host + "/norvane";
    }
    PGconn* raw = plainpg::Connect(uri);
    g_postmaster = benchcpu::PostmasterOf(raw);
    if (!g_postmaster) std::printf("(the server runs elsewhere: its processor time is not counted)\n");

    auto t0 = std::chrono::steady_clock::now();
    const std::string local = (work / "local").string();
    bench::BuildStatementCompany(local, work.string(), clients, lines);
    admin::DemoOptions demo;
    demo.directory = (work / "server").string();
    demo.programDir = work.string();
    demo.resourceDir = NORVANE_RESOURCE_DIR;
    demo.clients = 3;
    demo.dataRoot = uri;
    admin::BuildDemo(demo);
    db::Session::Default().DropTemporaryDatabases();
    bench::FillServerCompany(raw, "data1", clients, lines);
    std::printf("bench_statements_pg: %d clients x %d transactions, both companies built in %.1f s\n", clients, lines,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    auto options = [&](const std::string& installation, const char* format, const std::string& output) {
        statements::BatchOptions o;
        o.installation = installation;
        o.printDate = "30/11/2026";
        o.interestRate = "18";
        o.quiet = true;
        o.sessionId = 1;
        o.format = format;
        o.output = output;
        return o;
    };
    std::printf("  %-14s %10s %10s %10s %10s %8s\n", "run", "CPU s", "(here", "+ server)", "(wall s)", "pages");
    auto row = [](const char* name, const Figure& f) {
        std::printf("  %-14s %10.2f %10.2f %10.2f %10.2f %8d\n", name, f.total(), f.here, f.server, f.wall, f.pages);
    };
    const Figure csvLocal = Time(options(local, "csv", (work / "local.csv").string()), false);
    row("csv, SQLite", csvLocal);
    const Figure csvServer = Time(options(demo.directory, "csv", (work / "server.csv").string()), true);
    row("csv, server", csvServer);
    const bool same = ReadFile((work / "local.csv").string()) == ReadFile((work / "server.csv").string());
    std::printf("  statement data: %s\n", same ? "the same on both" : "DIFFERENT");
    const Figure pdfLocal = Time(options(local, "pdf", (work / "local.pdf").string()), false);
    row("pdf, SQLite", pdfLocal);
    const Figure pdfServer = Time(options(demo.directory, "pdf", (work / "server.pdf").string()), true);
    row("pdf, server", pdfServer);
    std::printf("  cost on the server: csv %.2fx, pdf %.2fx (processor time)\n", csvServer.total() / csvLocal.total(),
                pdfServer.total() / pdfLocal.total());

    PQfinish(raw);
    db::Session::Default().DropTemporaryDatabases();
    if (!serverFolder.empty() &&
        std::system((std::string(NORVANE_PG_SERVER_SCRIPT) + " stop " + serverFolder).c_str()) != 0)
        std::fprintf(stderr, "bench_statements_pg: stopping the server failed\n");
    std::error_code ec;
    fs::remove_all(work, ec);
    return same ? 0 : 1;
}
