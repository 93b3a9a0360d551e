#pragma once
// The dry run: what an e-mail run (or a statement run) would do for every
// client of the code range, with nothing sent, printed or written.
#include <iosfwd>
#include <string>
#include <vector>

#include "company_session.h"
#include "email_run.h"

namespace norvane::statements {

struct DryRunOptions {
    bool email = false;           // e-mail run: delivery and address columns
    bool paperForOthers = false;  // clients without e-mail go on paper
    bool csv = false;             // CSV instead of a text table
};

// One row per client of the range: selected or why not, the delivery, the
// address or why it cannot be used, pages, balance and total due. Returns the
// exit status (0).
int WriteDryRun(CompanySession& company, sttm::EmailClientTable& clients, const sttm::ClientSelection& selection,
                const DryRunOptions& options, std::ostream& out);

}  // namespace norvane::statements
