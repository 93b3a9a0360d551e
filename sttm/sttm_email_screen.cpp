#include "sttm_email_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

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
// go to a folder of its own in the user's data folder for this program, and each
// statement document, for the moment it is sent, to a folder of the run's own.
std::string SttmEmailScreen::CompanyFolder() const {
    const std::string company = data::CompanyDirectory(frame::LinkSection().get());  // already "/"-separated
    if (!OnServer(company)) return company;
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/run-logs/" +
                         ServerCompanyFolderName(company);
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

QString SttmEmailScreen::ServerCompanyFolderName(const std::string& company) {
    const QString uri = QString::fromStdString(company);
    const qsizetype scheme = uri.indexOf(QLatin1String("://"));
    const QString rest = scheme < 0 ? uri : uri.mid(scheme + 3);
    // host[:port] and the path after it; the query's options go, what follows "#" stays.
    qsizetype end = rest.indexOf('/');
    for (QChar c : {QChar('?'), QChar('#')}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0 && (end < 0 || at < end)) end = at;
    }
    QString authority = end < 0 ? rest : rest.left(end);
    authority = authority.mid(authority.lastIndexOf('@') + 1);  // no login, no password
    const QString full = end < 0 ? QString() : rest.mid(end);
    QString path = full;
    const qsizetype query = path.indexOf('?');
    if (query >= 0) {
        const qsizetype fragment = path.indexOf('#', query);
        path = path.left(query) + (fragment >= 0 ? path.mid(fragment) : QString());
    }
    const QString readable = QUrl::fromPercentEncoding((authority + path).toUtf8());
    QString name;
    for (QChar c : readable) {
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
    // The digest is of the whole address (a database named in its options counts)
    // without its login and password, so that a new password does not start a new folder.
    QString options = full;
    options.remove(QRegularExpression(QStringLiteral("(?<=[?&])password=[^&#]*&?")));
    const QByteArray key = (uri.left(scheme < 0 ? 0 : scheme + 3) + authority + options).toUtf8();
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(8));
    return name.isEmpty() ? digest : name + "-" + digest;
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
