#pragma once
// The month-end e-mail run without a screen: --email (the statements screen's
// own run, fed by the command line and the settings file), --resend LOG and
// --dry-run. Separate from main() so tests call it with their own streams.
#include <functional>
#include <iosfwd>

#include "statements_run.h"

namespace norvane::sttm {
struct EmailRunResult;
}

namespace norvane::statements {

// Exit statuses of the e-mail run.
enum EmailExit : int {
    kEmailAllDone = 0,     // every selected client sent, printed or with nothing to send
    kEmailNotStarted = 1,  // no server, settings or layout tables missing
    kEmailBadInput = 2,    // bad arguments, a run log that is not one
    kEmailSomeFailed = 3,  // some clients failed or were not reached: the run log names them
};

struct EmailJobIo {
    std::ostream& out;                       // the dry run's table, the summary
    std::ostream& err;                       // messages and progress
    bool terminal = false;                   // progress lines on err
    bool quiet = false;                      // only failures are told
    std::function<bool()> stopAsked;         // true: stop before the next client
    sttm::EmailRunResult* result = nullptr;  // when set, receives the e-mail run's account
};

// Runs --email, --resend or --dry-run as the options say and returns the exit
// status. Problems that stop the run before it starts are written to io.err.
int RunEmailJob(const BatchOptions& options, EmailJobIo& io);

}  // namespace norvane::statements
