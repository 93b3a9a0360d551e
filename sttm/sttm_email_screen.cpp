#include "sttm_email_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QPlainTextEdit>
#include <QStandardPaths>

#include "norvane/data/connections.h"
#include "norvane/db/session.h"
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
// go to a folder of its own in the user's data folder for this program, and each
// statement document, for the moment it is sent, to a folder of the run's own.
std::string SttmEmailScreen::CompanyFolder() const {
    const std::string company = data::CompanyDirectory(frame::LinkSection().get());  // already "/"-separated
    const std::optional<db::ServerPlace> place = db::DescribeServerLocation(company);
    if (!place) return company;
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/run-logs/" +
                         ServerCompanyFolderName(*place);
    if (!QDir().mkpath(logs)) throw ERunWideFault("no folder for the run log: " + logs.toStdString());
    return logs.toStdString();
}

std::string SttmEmailScreen::DocumentFolder() const {
    const std::string company = data::CompanyDirectory(frame::LinkSection().get());
    if (!db::DescribeServerLocation(company)) return company;
    return documents_.Path();
}

QString SttmEmailScreen::ServerCompanyFolderName(const db::ServerPlace& place) {
    QStringList parts;
    for (const std::string* part : {&place.host, &place.port, &place.database, &place.schema}) {
        if (!part->empty()) parts << QString::fromStdString(*part);
    }
    const QString whole = parts.join('/');
    // Letters, digits, dots and hyphens as they are; any other run of characters
    // (a socket folder's slashes) one underscore; never a leading dot.
    QString name;
    for (QChar c : whole) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (plain)
            name += c;
        else if (!name.endsWith('_'))
            name += '_';
    }
    name = name.right(80);
    while (name.startsWith('_') || name.startsWith('.')) name.remove(0, 1);
    while (name.endsWith('_')) name.chop(1);
    // Two places whose names read alike (a/b_c and a_b/c) stay apart.
    const QByteArray key = QStringList{QString::fromStdString(place.host), QString::fromStdString(place.port),
                                       QString::fromStdString(place.database), QString::fromStdString(place.schema)}
                               .join(QChar(0))
                               .toUtf8();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(8));
    return name.isEmpty() ? digest : name + "-" + digest;
}

std::string SttmEmailScreen::CompanyCode() const { return frame::LinkSection().str(&TLinkSection::CompanyCode); }

std::string SttmEmailScreen::CompanyLocation() const {
    return CompanyLocationText(data::CompanyDirectory(frame::LinkSection().get()));
}

std::vector<std::pair<std::string, std::string>> SttmEmailScreen::LoggedOptions() const {
    return LoggedRunOptions(form_.runOptions());
}

std::string SttmEmailScreen::PrinterIndex() const { return frame::LinkSection().str(&TLinkSection::PrinterIndex); }

bool SttmEmailScreen::CompanyTableExists(const std::string& name) const {
    db::Table table;
    table.SetDatabaseName(data::kSttmCompanyAlias);
    table.SetTableName(name);
    return table.Exists();
}

}  // namespace norvane::sttm
