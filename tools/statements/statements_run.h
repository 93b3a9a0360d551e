#pragma once
// A batch statement run: options as a command line gives them, the output
// written through the statement report form. Separate from main() so tests can
// call it with their own arguments.
#include <functional>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sttm/process_formats.h"
#include "sttm/run_options.h"

namespace norvane::statements {

struct BatchOptions {
    std::string installation;  // folder holding norvane.ini
    std::string settingsFile;  // explicit settings file (wins over installation)
    std::string dataRoot;      // overrides the settings' DataRoot
    std::string company = "1";
    std::string fromClient, toClient, territory, minBalance;
    std::string printDate;  // empty: today; "month-end": the latest month's last day
    std::string interestRate = "0";
    bool includeSubsequent = false;
    int printCurrency = 0;       // list position: 0 all, 1 default, k+1 currency k
    int convertCurrency = 0;     // list position: 0 no conversion
    int order = 0;               // 0 invoice number, 1 invoice date
    std::string format = "pdf";  // pdf, rtf, html, txt, csv
    bool perClient = false;
    bool monthFolder = false;  // documents into the output folder's YYYY-MM of the print date
    bool emailLayout = false;
    std::string output;  // file (merged) or folder (per client, or merged into it)
    int sessionId = -1;  // -1: the process id
    bool quiet = false;
    bool email = false;           // e-mail the statements as the screen's E-mail button does
    bool paperForOthers = false;  // with --email: clients without e-mail get paper statements
    bool dryRun = false;          // say what a run would do; nothing sent, printed or written
    std::string resendLog;        // send again to the clients that failed in this run log
    std::set<std::string> given;  // the options the command line named ("--print-date"...)
};

// Parses arguments (without the program name). Returns an error text for a bad
// command line; sets help when --help was asked.
std::optional<std::string> ParseArguments(const std::vector<std::string>& args, BatchOptions& out, bool& help);
std::string UsageText();
// The run options of a batch run, checked: the interest rate, the print date and
// the minimum balance must read in the installation's formats. Throws
// norvane::Exception with the message for the user. Statement runs and e-mail
// runs both take their options from here.
sttm::FixedRunOptions CheckedRunOptions(const BatchOptions& o, const sttm::ProcessValueFormats& formats);

struct BatchResult {
    int clients = 0;  // clients with a statement
    int pages = 0;
    std::vector<std::string> files;  // documents written
};

// Runs the statements. Throws norvane::Exception (and its kinds) with a message
// for the user when the run cannot be made. `progress` gets clients done of
// clients selected and may return false to stop between clients.
BatchResult RunStatements(const BatchOptions& options, const std::function<bool(int done, int total)>& progress = {});

}  // namespace norvane::statements
