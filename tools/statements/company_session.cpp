#include "company_session.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "norvane/data/connections.h"
#include "norvane/data/date_index.h"
#include "norvane/db/table.h"
#include "norvane/frame/CurrencyUnit.h"
#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"

namespace norvane::statements {

namespace fs = std::filesystem;

namespace {

// The installation's settings, read through the same store the screens read.
// A settings path that would block the run or is no file at all (a FIFO, a
// device, a folder) stops it.
SettingsStore OpenSettings(const BatchOptions& o) {
    std::string path = o.settingsFile;
    if (path.empty() && !o.installation.empty()) path = (fs::path(o.installation) / "norvane.ini").string();
    if (!path.empty()) {
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (!fs::exists(st)) throw Exception("The settings file " + path + " does not exist.");
        if (!fs::is_regular_file(st)) throw Exception("The settings file " + path + " is not a regular file.");
        setenv(kSettingsEnv, path.c_str(), 1);
    }
    return SettingsStore::Open();
}

void ReadCurrencyRates() {
    db::Table ctrl("ctrl");
    ctrl.SetDatabaseName(data::kSttmCompanyAlias);
    ctrl.SetTableName("ctrl.DB");
    ctrl.ReadOnly = true;
    ctrl.Open();
    ctrl.First();
    float rates[4] = {0, 0, 0, 0};
    std::string signs[4];
    for (int k = 1; k <= 4 && !ctrl.Eof(); ++k) {
        rates[k - 1] = static_cast<float>(ctrl.FieldByName("Ctrl_curr" + std::to_string(k) + "_rate").AsFloat());
        signs[k - 1] = ctrl.FieldByName("Ctrl_curr" + std::to_string(k) + "_sign").AsString();
    }
    ctrl.Close();
    frame::set_currency_rates(1.0f, rates[0], rates[1], rates[2], rates[3]);
    frame::read_currency_settings(signs[0], signs[1], signs[2], signs[3]);
}

}  // namespace

CompanySession::CompanySession(const BatchOptions& o) : settings(OpenSettings(o)) {
    frame::ReadDateSettings();
    const std::string dataRoot = o.dataRoot.empty() ? settings.DataRoot() : o.dataRoot;
    companyDir = data::CompanyDirectory(dataRoot, o.company);
    // A company on a database server has no folder: its location is a URI,
    // and the server says what stands in the way (not reached, login refused,
    // no company there).
    if (const auto place = db::DescribeServerLocation(companyDir)) {
        if (auto problem = db::ServerLocationProblem(companyDir))
            throw Exception("Company " + o.company + " cannot be opened. " + *problem);
    } else if (!fs::is_directory(companyDir)) {
        throw Exception("The folder of company " + o.company + ", " + companyDir + ", does not exist.");
    } else if (!db::Database::IsDataDirectory(companyDir)) {
        throw Exception("The folder " + companyDir + " holds no company data.");
    }
    data::PointDatabase(companyDb_, data::kSttmCompanyAlias, companyDir);
    data::PointDatabase(sharedDb_, data::kSttmSharedAlias, data::ToForwardSlashes(dataRoot));

    options = CheckedRunOptions(o, formats);
    if (o.order == 1) {
        db::Table tblCar("tblCar");
        tblCar.SetDatabaseName(data::kSttmCompanyAlias);
        tblCar.SetTableName("car.DB");
        data::SleepingLockWait wait(std::chrono::seconds(10));
        data::CheckDateIndex(tblCar, companyDb_, 1, wait);
    }

    moment_.emplace(companyDb_);
    ReadCurrencyRates();

    ctx_.options = &options;
    ctx_.formats = &formats;
    ctx_.converter = &converter;
    ctx_.companyCode = o.company;
    ctx_.companyDir = companyDir;
    ctx_.sessionId = o.sessionId >= 0 ? o.sessionId : static_cast<int>(getpid());
}

// The databases leave the session as they are destroyed, also when the
// constructor stops half-way.
CompanySession::~CompanySession() = default;

std::unique_ptr<sttm::Tsttm_qrfrm1> CompanySession::MakeForm() {
    auto form = std::make_unique<sttm::Tsttm_qrfrm1>(ctx_);
    frame::AdjustReportMasks(form->ReportMasks());
    return form;
}

}  // namespace norvane::statements
