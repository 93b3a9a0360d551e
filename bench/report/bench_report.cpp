// Statement runs to documents against the figures-only run of the same data.
//
//   bench_report [clients=20000] [lines per client=100] [work dir=/tmp]
//
// Builds a company (bench/common/statement_company.h), then times,
// in one process and over the same tables, the batch command's runs:
//   figures  the statement data as CSV: tables read, every figure computed
//   pdf      the statements of every client to one PDF
//   rtf      the same to one RTF document
// and samples the process's memory as the clients go by: with pages written as
// they are made it stays flat.
#include <unistd.h>

#include <QGuiApplication>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "statement_company.h"
#include "statements_run.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace norvane;

namespace {

// Resident memory in kB from /proc/self/status: "VmRSS" is all of it, which
// includes the company file that SQLite maps into memory while it reads it
// (shared, file-backed pages the kernel takes back at will); "RssAnon" is the
// process's own memory, where pages held by a run would show.
long StatusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return 0;
}

// CPU time of this process: the machines these run on are shared, and wall
// time would measure the neighbours. Wall time is shown beside it.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Figure {
    double seconds = 0, wall = 0;
    long anonStart = 0, anonTenth = 0, anonMax = 0, anonEnd = 0, rssMax = 0;
    int clients = 0, pages = 0;
    std::uintmax_t bytes = 0;
};

Figure Time(statements::BatchOptions o) {
    Figure f;
    f.anonStart = StatusKb("RssAnon");
    auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    int lastSample = -1;
    statements::BatchResult r = statements::RunStatements(o, [&](int done, int all) {
        // Forty samples over the run: the process's own memory after the
        // first tenth of the clients against the most it reached.
        const int sample = all > 0 ? static_cast<int>(40LL * done / all) : 0;
        if (sample != lastSample) {
            lastSample = sample;
            const long anon = StatusKb("RssAnon");
            if (sample == 4) f.anonTenth = anon;
            f.anonMax = std::max(f.anonMax, anon);
            f.rssMax = std::max(f.rssMax, StatusKb("VmRSS"));
        }
        return true;
    });
    f.seconds = CpuSeconds() - c0;
    f.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    f.anonEnd = StatusKb("RssAnon");
    f.clients = r.clients;
    f.pages = r.pages;
    if (!r.files.empty() && fs::exists(r.files.front())) f.bytes = fs::file_size(r.files.front());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int clients = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 100;
    const fs::path work = fs::path(argc > 3 ? argv[3] : "/tmp") / ("bench_report_" + std::to_string(getpid()));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come, also into a file
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QGuiApplication app(qargc, argv);

    auto t0 = Clock::now();
    const std::string installation = (work / "inst").string();
    bench::BuildStatementCompany(installation, work.string(), clients, lines);
    std::printf("bench_report: %d clients x %d transactions, company built in %.1f s\n", clients, lines,
                std::chrono::duration<double>(Clock::now() - t0).count());

    statements::BatchOptions o;
    o.installation = installation;
    o.printDate = "30/11/2026";
    o.interestRate = "18";
    o.quiet = true;
    o.sessionId = 1;

    statements::BatchOptions figures = o;
    figures.format = "csv";
    figures.output = (work / "statements.csv").string();
    statements::BatchOptions pdf = o;
    pdf.output = (work / "statements.pdf").string();
    statements::BatchOptions rtf = o;
    rtf.format = "rtf";
    rtf.output = (work / "statements.rtf").string();

    Figure ff = Time(figures);
    Figure fp = Time(pdf);
    Figure fr = Time(rtf);
    std::printf("  %-8s %8s %10s %8s %8s %10s   %s\n", "run", "CPU s", "(wall s)", "x figs", "pages", "MB out",
                "own memory MB: start / at 1/10 / most / end; all resident incl. mapped company file: most");
    auto row = [&](const char* name, const Figure& f) {
        std::printf("  %-8s %8.2f %10.2f %8.2f %8d %10.1f   ", name, f.seconds, f.wall, f.seconds / ff.seconds, f.pages,
                    f.bytes / 1048576.0);
        if (f.anonMax > 0)
            std::printf("%ld / %ld / %ld / %ld; %ld\n", f.anonStart / 1024, f.anonTenth / 1024, f.anonMax / 1024,
                        f.anonEnd / 1024, f.rssMax / 1024);
        else  // the data export reports no progress to sample at
            std::printf("%ld / - / - / %ld\n", f.anonStart / 1024, f.anonEnd / 1024);
    };
    row("figures", ff);
    row("pdf", fp);
    row("rtf", fr);
    // What a mailbox or a word processor has to carry for each page.
    auto perPage = [](const Figure& f) { return f.pages > 0 ? f.bytes / 1024.0 / f.pages : 0.0; };
    std::printf("  size per page: pdf %.1f KB, rtf %.1f KB\n", perPage(fp), perPage(fr));
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
