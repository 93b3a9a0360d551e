// Brings a company of N clients and M transactions over from Paradox files and
// prints rows a second and the import's peak memory, at a tenth of the size
// and at full size: memory that stays flat between the two shows the import
// streams the tables instead of holding them.
//
//   bench_paradox [clients] [transactions] [work-folder]
//
// Defaults: 100000 clients, 2000000 transactions, a folder under /tmp. The
// Paradox files of each size are kept in the work folder and reused.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "norvane/admin/paradox_import.h"
#include "norvane/db/session.h"
#include "paradox_writer.h"

using namespace norvane;
using namespace norvane::paradox_test;
namespace fs = std::filesystem;

namespace {

// Every value is computed from the row number, so the same counts give the same rows on each run.
// Transactions pick their client with i % clients, so clients must be at least 1 whenever there
// are transactions to write.
void Generate(const std::string& dir, long clients, long transactions) {
    fs::create_directories(dir);
    {
        // The braces around this table end its writer's life before the writer of car.DB is
        // created.
        TableWriter w(dir + "/cli.DB",
                      {{"Cli_code", ParadoxType::Alpha, 10},
                       {"Cli_name", ParadoxType::Alpha, 60},
                       {"Cli_adr1", ParadoxType::Alpha, 40},
                       {"Cli_city", ParadoxType::Alpha, 40},
                       {"Cli_prov", ParadoxType::Alpha, 40},
                       {"Cli_postal_code", ParadoxType::Alpha, 30},
                       {"Cli_email", ParadoxType::Alpha, 60},
                       {"Cli_current_bal", ParadoxType::Money},
                       {"Cli_terms", ParadoxType::Long},
                       {"Cli_tax_fed", ParadoxType::Logical},
                       {"Cli_date_created", ParadoxType::Date},
                       {"Cli_comments", ParadoxType::Memo, 30},
                       {"Cli_currency", ParadoxType::Long}},
                      863, true);
        for (long i = 0; i < clients; ++i) {
            char code[32];
            // The code is a C and at least seven digits: client 42 is C0000042. The transaction
            // loop must use the same format, or its rows would name clients that cli.DB does not
            // have.
            std::snprintf(code, sizeof code, "C%07ld", i);
            // Balances run from 0.00 to 999.99 and then repeat: client 123456 gets 234.56. Every
            // tenth client has a memo, and the others get an empty Cell in that column.
            w.Add({std::string(code), "Société numéro " + std::to_string(i), std::string("1200, rue Sainte-Catherine"),
                   std::string("Montréal"), std::string("Québec"), std::string("H3B 1K9"),
                   "compte" + std::to_string(i) + "@exemple.ca", static_cast<double>(i % 100000) / 100.0,
                   std::int64_t{30}, std::int64_t{i % 2}, ParadoxDays(2020, 1, 1) + i % 1500,
                   i % 10 == 0 ? Cell(std::string("Client de longue date; relancer avant la fin du mois.")) : Cell(),
                   std::int64_t{i % 3 == 0 ? 1 : 0}});
        }
    }
    TableWriter w(dir + "/car.DB",
                  {{"Car_client", ParadoxType::Alpha, 10},
                   {"Car_invoice", ParadoxType::Alpha, 10},
                   {"Car_ref", ParadoxType::Alpha, 10},
                   {"Car_date", ParadoxType::Date},
                   {"Car_type", ParadoxType::Alpha, 1},
                   {"Car_seq", ParadoxType::AutoInc},
                   {"Car_du_date", ParadoxType::Date},
                   {"Car_amount", ParadoxType::Money},
                   {"Car_slsm", ParadoxType::Alpha, 10},
                   {"Car_pro_tax", ParadoxType::Money},
                   {"Car_fed_tax", ParadoxType::Money},
                   {"Car_user", ParadoxType::Alpha, 10}},
                  863, true);
    for (long i = 0; i < transactions; ++i) {
        char code[32], invoice[32];
        // Transactions go round the clients in turn, so each gets an equal share, give or take
        // one: 20 each with the default counts.
        std::snprintf(code, sizeof code, "C%07ld", i % clients);
        std::snprintf(invoice, sizeof invoice, "%08ld", i);
        const std::int64_t day = ParadoxDays(2025, 12, 1) + i % 365;
        const double amount = static_cast<double>(i % 500000) / 100.0;
        // Every fourth row, starting with row 0, is of type P and the rest are I. The sequence
        // starts at 1, not 0, and the due date is 30 days after the transaction's.
        w.Add({std::string(code), std::string(invoice), std::string("REF"), day, std::string(i % 4 ? "I" : "P"),
               std::int64_t{i + 1}, day + 30, amount, std::string("REP1"), amount * 0.09975, amount * 0.05,
               std::string("admin")});
    }
}

// Anonymous resident memory, in MB: the heap and SQLite's page cache, without
// the pages of the database file the engine maps (those come and go with the
// file and the kernel reclaims them).
long AnonymousMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    // The literal prefix must match before a number is stored, so other lines leave kb at -1. If
    // no line matches, the integer division below turns that into 0; -1 is returned only when the
    // file cannot be opened.
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs `work` in a child so that its peak memory is its own.
template <class F>
int InChild(F work) {
    // Text still in the buffer would be copied into the child by fork and printed a second time by
    // the child's own flush.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 0;
        try {
            // This runs on the child's copy of memory, so nothing it assigns reaches the parent;
            // results have to be printed here or passed through the exit code.
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            rc = 1;
        }
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the parent. It does
        // not flush stdio either, hence the flush just before.
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, for instance when memory runs out, has no exit code and counts as
    // failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const long clients = argc > 1 ? std::atol(argv[1]) : 100000;
    const long transactions = argc > 2 ? std::atol(argv[2]) : 2000000;
    const std::string work = argc > 3 ? argv[3] : "/tmp/norvane-paradox-bench";
    std::printf("paradox import: %ld clients, %ld transactions (and a tenth of that first)\n", clients, transactions);
    for (long scale : {10L, 1L}) {
        // The defaults give 10000 clients and 200000 transactions first, then the full counts. The
        // division drops remainders.
        const long c = clients / scale, t = transactions / scale;
        const std::string source = work + "/source-" + std::to_string(c) + "-" + std::to_string(t);
        if (!fs::exists(source + "/car.DB")) {
            const auto start = std::chrono::steady_clock::now();
            // Generating in a child keeps its heap out of this process, from which the import's
            // child is forked later.
            if (InChild([&] { Generate(source, c, t); }) != 0) return 1;
            std::printf("  generated %ld + %ld records in %.1f s\n", c, t, Seconds(start));
        }
        const std::string target = work + "/target";
        // Clears what an earlier size or an interrupted run left, so each import starts without a
        // target folder.
        fs::remove_all(target);
        const int rc = InChild([&] {
            admin::ParadoxImportOptions o;
            o.source = source;
            o.target = target;
            long peakAnon = 0;
            std::vector<long> samples;  // along the import, every 100,000 records and at each table
            o.progress = [&](const std::string&) {
                samples.push_back(AnonymousMb());
                // The peak is the highest of the samples, so a rise and fall between two progress
                // calls does not show in it.
                peakAnon = std::max(peakAnon, samples.back());
            };
            const auto start = std::chrono::steady_clock::now();
            const auto report = admin::ImportParadox(o);
            const double s = Seconds(start);
            long rows = 0;
            for (const auto& r : report.tables) rows += static_cast<long>(r.written);
            rusage ru{};
            // A forked child's processor times start at zero, so these cover the import without
            // the generation or the other size.
            getrusage(RUSAGE_SELF, &ru);
            peakAnon = std::max(peakAnon, AnonymousMb());
            const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
            std::printf("  %8ld rows in %6.1f s (%.1f s of CPU): %8.0f rows/s, %8.0f rows per CPU second\n", rows, s,
                        cpu, rows / s, rows / cpu);
            // Linux gives ru_maxrss in kB. It also counts resident file-backed pages, so it can be
            // well above the anonymous figure.
            std::printf("  peak resident %ld MB, of it anonymous %ld MB; anonymous MB along the import:",
                        ru.ru_maxrss / 1024, peakAnon);
            for (long m : samples) std::printf(" %ld", m);
            std::printf("\n");
        });
        if (rc != 0) return 1;
    }
    // Only the import's result goes; the source folders stay for the next run with the same
    // counts.
    fs::remove_all(work + "/target");
    return 0;
}
