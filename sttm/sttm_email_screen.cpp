#include "sttm_email_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include "norvane/data/connections.h"
#include "norvane/db/table.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/settings.h"
#include "sttm/run_options.h"
#include "sttm_frm_u.h"

namespace norvane::sttm {

SttmEmailScreen::SttmEmailScreen(Tsttm_frm& form, db::Table& clients, const ValueFormats& formats)
    : form_(form), formats_(formats), clients_(clients) {}

QWidget* SttmEmailScreen::Widget() { return &form_; }
int SttmEmailScreen::Language() const { return frame::LinkSection().get().Language; }
std::string SttmEmailScreen::Message(int line) const { return form_.Message(line); }

EmailSenderSettings SttmEmailScreen::SenderFields() const {
    // The connection settings are not on the screen; they are read as the run starts.
    EmailSenderSettings s = ReadEmailSenderSettings(SettingsStore::Open());
    s.user = form_.email_user->Text();
    s.host = form_.email_host->Text();
    s.returnAddress = form_.email_return->Text();
    s.subject = form_.email_subject->Text();
    s.message = form_.email_message->toPlainText().toStdString();
    return s;
}

std::string SttmEmailScreen::From_client() const { return form_.From_client->Text(); }
std::string SttmEmailScreen::To_Client() const { return form_.To_Client->Text(); }
std::string SttmEmailScreen::Territory() const { return form_.Territory->Text(); }
std::string SttmEmailScreen::Min_bal() const { return form_.Min_bal->Text(); }
int SttmEmailScreen::printCurrency() const { return form_.ComboBox2->currentIndex(); }

std::optional<Currency> SttmEmailScreen::ParseMoney(std::string_view text) const { return formats_.parseMoney(text); }

void SttmEmailScreen::SetClientRange(const std::string& code) {
    form_.From_client->SetText(code);
    form_.To_Client->SetText(code);
}

void SttmEmailScreen::ClearPrintDialog() { form_.PrintDialog->setChecked(false); }
bool SttmEmailScreen::CheckParameters() { return form_.CheckParameters(); }
void SttmEmailScreen::SetButtonsEnabled(bool enabled) { form_.SetButtonsEnabled(enabled); }
void SttmEmailScreen::CloseScreen() { form_.close(); }

// A company on a database server has no folder on this machine: its run logs
// go to the user's own data folder for this program, and each statement
// document, for the moment it is sent, to a folder of the run's own.
std::string SttmEmailScreen::CompanyFolder() const {
    const std::string company = data::CompanyDirectory(frame::LinkSection().get());  // already "/"-separated
    if (!OnServer(company)) return company;
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/run-logs";
    if (!QDir().mkpath(logs)) throw ERunWideFault("no folder for the run log: " + logs.toStdString());
    return logs.toStdString();
}

std::string SttmEmailScreen::DocumentFolder() const {
    const std::string company = data::CompanyDirectory(frame::LinkSection().get());
    if (!OnServer(company)) return company;
    if (!documents_) documents_ = std::make_unique<QTemporaryDir>();
    if (!documents_->isValid())
        throw ERunWideFault("no folder for the statement documents: " + documents_->errorString().toStdString());
    return documents_->path().toStdString();
}

bool SttmEmailScreen::OnServer(const std::string& company) {
    return company.rfind("postgresql://", 0) == 0 || company.rfind("postgres://", 0) == 0;
}

std::string SttmEmailScreen::PrinterIndex() const { return frame::LinkSection().str(&TLinkSection::PrinterIndex); }

bool SttmEmailScreen::CompanyTableExists(const std::string& name) const {
    db::Table table;
    table.SetDatabaseName(data::kSttmCompanyAlias);
    table.SetTableName(name);
    return table.Exists();
}

}  // namespace norvane::sttm
