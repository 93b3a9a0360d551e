#pragma once
// One company opened for a run without a screen: its settings, its two
// databases under the statements module's aliases, the run options checked,
// and statement report forms made on demand as the screen makes them.
#include <memory>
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
    // The company's database, for a run that reads it at one moment.
    db::Database& companyDatabase() { return companyDb_; }

    SettingsStore settings;
    std::string companyDir;
    sttm::ProcessValueFormats formats;
    sttm::FixedRunOptions options;
    sttm::CurrencyUnitConverter converter;

private:
    db::Database companyDb_, sharedDb_;
    sttm::ReportFormContext ctx_;
};

}  // namespace norvane::statements
