#pragma once
// The statements screen as the e-mail run reads it: its controls, the module's
// link record and the data module's client table. The screen's BitBtn2Click
// builds one of these and an EmailRun, and calls Execute.
#include <memory>

#include <QString>

#include "db_email_client_table.h"
#include "email_run.h"

namespace norvane::db {
class Table;
struct ServerPlace;
}  // namespace norvane::db

namespace norvane::sttm {

class Tsttm_frm;
class ValueFormats;

class SttmEmailScreen final : public EmailRunScreen {
public:
    // clients: the data module's cli.DB table (Tsttm_dm::Table2); formats: the
    // module's process formats, for the minimum balance.
    SttmEmailScreen(Tsttm_frm& form, db::Table& clients, const ValueFormats& formats);

    QWidget* Widget() override;
    int Language() const override;
    std::string Message(int line) const override;
    EmailSenderSettings SenderFields() const override;
    std::string From_client() const override;
    std::string To_Client() const override;
    std::string Territory() const override;
    std::string Min_bal() const override;
    int printCurrency() const override;
    std::optional<Currency> ParseMoney(std::string_view text) const override;
    void SetClientRange(const std::string& code) override;
    void ClearPrintDialog() override;
    bool CheckParameters() override;
    void SetButtonsEnabled(bool enabled) override;
    void CloseScreen() override;
    std::string CompanyFolder() const override;
    std::string DocumentFolder() const override;
    std::string PrinterIndex() const override;
    bool CompanyTableExists(const std::string& name) const override;
    EmailClientTable& Clients() override { return clients_; }
    std::string CompanyCode() const override;
    std::string CompanyLocation() const override;
    std::vector<std::pair<std::string, std::string>> LoggedOptions() const override;

    // The folder, under the user's data folder, for the run logs of a company on a
    // database server: its server, database and schema as a readable name, then a
    // short digest of them (names that read alike stay apart). The address's login,
    // password and options play no part: a new password keeps the folder.
    static QString ServerCompanyFolderName(const db::ServerPlace& place);

private:
    Tsttm_frm& form_;
    const ValueFormats& formats_;
    DbEmailClientTable clients_;
    mutable RunDocumentFolder documents_;
};

}  // namespace norvane::sttm
