#pragma once
// One company opened for a run without a screen, the one way the batch
// statement run, the e-mail run and the dry run open it: the settings file,
// the company's two databases under the statements module's aliases (a folder
// or a database server), the run options checked, the date index when lines
// go by date, and the company held at one moment with its currency rates read
// in it. Statement report forms are made on demand as the screen makes them.
#include <memory>
#include <optional>
#include <string>

#include "norvane/db/session.h"
#include "norvane/rtl/settings.h"
#include "statements_run.h"
#include "sttm/currency_unit_converter.h"
#include "sttm/process_formats.h"
#include "sttm/run_options.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::statements {

class CompanySession {
public:
    // Throws norvane::Exception with a message for the user when the company
    // cannot be opened or an option is not valid.
    explicit CompanySession(const BatchOptions& options);
    ~CompanySession();
    CompanySession(const CompanySession&) = delete;
    CompanySession& operator=(const CompanySession&) = delete;

    // A statement report form over options (read as the run goes), with the
    // report masks adjusted.
    std::unique_ptr<sttm::Tsttm_qrfrm1> MakeForm();

    SettingsStore settings;
    std::string companyDir;
    sttm::ProcessValueFormats formats;
    sttm::FixedRunOptions options;
    sttm::CurrencyUnitConverter converter;

private:
    db::Database companyDb_, sharedDb_;
    // Released before the databases: the statements of one run show the
    // company at one moment, a payment and its counterpart posted meanwhile
    // both seen or neither.
    std::optional<db::ReadSnapshot> moment_;
    sttm::ReportFormContext ctx_;
};

}  // namespace norvane::statements
