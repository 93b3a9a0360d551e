// norvane-statements: the statements of account of a company, without a screen.
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <QApplication>

#include "email_job.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/file_sharing.h"
#include "statements_run.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnInterrupt(int) { g_stop = 1; }

// The first SIGINT or SIGTERM asks the run to stop after the client in hand,
// keeping the documents finished so far; the handler then goes back to the
// default, so a second signal ends the program at once, whatever it waits on.
void CatchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
}  // namespace

int main(int argc, char** argv) {
    norvane::ShareNewFilesWithGroup();
    using namespace norvane::statements;
    CatchStopSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    BatchOptions options;
    bool help = false;
    if (auto err = ParseArguments(args, options, help)) {
        std::cerr << "norvane-statements: " << *err << "\n\n" << UsageText();
        return 2;
    }
    if (help) {
        std::cout << UsageText();
        return 0;
    }
    // Text is measured and drawn with the system's fonts; no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder; a batch run under cron has none.
        char dir[] = "/tmp/norvane-runtime-XXXXXX";
        if (mkdtemp(dir)) setenv("XDG_RUNTIME_DIR", dir, 1);
    }
    int qargc = 1;
    QApplication app(qargc, argv);

    const bool tty = isatty(2) && !options.quiet;
    try {
        if (options.email || options.dryRun) {
            EmailJobIo io{std::cout, std::cerr, tty, options.quiet, [] { return g_stop != 0; }};
            return RunEmailJob(options, io);
        }
        BatchResult r = RunStatements(options, [&](int done, int total) {
            if (tty)
                std::cerr << "\rStatements: " << done << " of " << (total >= 0 ? std::to_string(total) : "?")
                          << " clients" << std::flush;
            return g_stop == 0;
        });
        if (tty) std::cerr << "\n";
        if (options.quiet) return 0;  // a scheduled run: only failures speak
        if (r.files.empty()) {
            std::cout << "No client matches the options: nothing was written.\n";
            return 0;
        }
        std::cout << "Statements of " << r.clients << " client" << (r.clients == 1 ? "" : "s");
        if (r.pages) std::cout << ", " << r.pages << " page" << (r.pages == 1 ? "" : "s");
        if (r.files.size() == 1)
            std::cout << ", written to " << r.files.front() << "\n";
        else
            std::cout << ", written to " << r.files.size() << " files in "
                      << (options.output.empty() ? "." : options.output) << "\n";
        return 0;
    } catch (const norvane::EAbort&) {
        if (tty) std::cerr << "\n";
        std::cerr << "norvane-statements: stopped; the documents of the clients finished so far are kept.\n";
        return 130;
    } catch (const norvane::EDBEngineError& e) {
        std::cerr << "\nnorvane-statements: " << e.what() << " (error " << e.last().code << ")\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "\nnorvane-statements: " << e.what() << "\n";
        return 1;
    }
}
