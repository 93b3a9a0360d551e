/*
 * Asks for a format and a file name and writes a report there. The list offers the built-in
 * formats followed by the report's own exports, and a position in the combo box is the same
 * position in formats_. OK checks the name, asks before replacing a file and writes while the
 * status box tracks the report; if nothing was written the dialog stays open for another try. An
 * error closes the dialog and is thrown to the caller of ShowModal.
 */
#include "docoutput/Exportunit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "norvane/edit/message_box.h"
#include "norvane/report/report_output.h"

docoutput::TExportDialog* ExportDialog = nullptr;

namespace docoutput {

using norvane::report::ExportFormat;

TExportDialog::TExportDialog(QWidget* owner, norvane::report::Report& report, TStatusBox* statusBox)
    : QDialog(owner), report_(report), status_(statusBox) {
    setObjectName("ExportDialog");
    setWindowTitle(tr("Export"));
    // The last two values tell the kinds apart: a built-in format has its ExportFormat number and
    // -1, while one of the report's own has -1 and its position in customExports. ExportNow
    // decides by the last value.
    formats_ = {
        {tr("PDF document"), "pdf", int(ExportFormat::Pdf), -1},
        {tr("RTF document (Word, LibreOffice)"), "rtf", int(ExportFormat::Rtf), -1},
        {tr("Web page (HTML)"), "html", int(ExportFormat::Html), -1},
        {tr("Plain text"), "txt", int(ExportFormat::Text), -1},
    };
    for (size_t i = 0; i < report.customExports.size(); ++i)
        formats_.push_back({QString::fromStdString(report.customExports[i].name),
                            QString::fromStdString(report.customExports[i].extension), -1, int(i)});

    formatBox_ = new QComboBox(this);
    formatBox_->setObjectName("FormatBox");
    for (const Format& f : formats_) formatBox_->addItem(f.name);
    fileEdit_ = new QLineEdit(this);
    fileEdit_->setObjectName("FileEdit");
    fileEdit_->setMinimumWidth(360);
    // The extension matches the PDF entry, which is selected at first because it was added first.
    fileEdit_->setText(QDir::home().filePath("statements.pdf"));
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName("BrowseButton");
    browse->setAutoDefault(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileEdit_, 1);
    fileRow->addWidget(browse);

    auto* form = new QFormLayout;
    auto* formatLabel = new QLabel(tr("Fo&rmat:"), this);
    formatLabel->setBuddy(formatBox_);
    auto* fileLabel = new QLabel(tr("&File:"), this);
    fileLabel->setBuddy(fileEdit_);
    form->addRow(formatLabel, formatBox_);
    form->addRow(fileLabel, fileRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    okButton_->setObjectName("OkButton");
    okButton_->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addWidget(buttons);

    // Connected only now because adding the first item already changes the current index, at a
    // time when the file box does not exist yet.
    connect(formatBox_, &QComboBox::currentIndexChanged, this, [this] { FormatChanged(); });
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OkClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(2); });
    ExportDialog = this;
}

int TExportDialog::formatCount() const { return static_cast<int>(formats_.size()); }
QString TExportDialog::formatName(int i) const { return formats_.at(static_cast<size_t>(i)).name; }
void TExportDialog::setFormat(int i) { formatBox_->setCurrentIndex(i); }
int TExportDialog::format() const { return formatBox_->currentIndex(); }
void TExportDialog::setFileName(const QString& p) { fileEdit_->setText(p); }
QString TExportDialog::fileName() const { return fileEdit_->text().trimmed(); }

// Keeps the file name's extension in step with the format chosen.
void TExportDialog::FormatChanged() {
    const Format& f = formats_.at(static_cast<size_t>(format()));
    QString path = fileName();
    if (path.isEmpty()) return;
    QFileInfo info(path);
    bool known = false;
    for (const Format& g : formats_)
        if (info.suffix().compare(g.extension, Qt::CaseInsensitive) == 0) known = true;
    // An extension from the list is exchanged, so statements.pdf becomes statements.html. A name
    // without an extension gets one, and an unknown extension, as in report.v2, is left as typed.
    if (known)
        path = info.dir().filePath(info.completeBaseName() + "." + f.extension);
    else if (info.suffix().isEmpty())
        path += "." + f.extension;
    fileEdit_->setText(path);
}

// The file dialog does not ask about replacing a file, because ExportNow asks for typed and chosen
// names alike. A cancelled choice comes back empty and leaves the name unchanged.
void TExportDialog::Browse() {
    const Format& f = formats_.at(static_cast<size_t>(format()));
    QString chosen =
        QFileDialog::getSaveFileName(this, tr("Export to"), fileName(), QString("%1 (*.%2)").arg(f.name, f.extension),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) fileEdit_->setText(chosen);
}

// Returns true only after something was written. Each refusal returns false, so that OkClicked
// leaves the dialog open.
bool TExportDialog::ExportNow() {
    const QString path = fileName();
    if (path.isEmpty()) {
        norvane::ui::MessageBox(this, tr("Type the name of the file to write."), tr("Export"),
                                norvane::ui::Icon::Warning);
        fileEdit_->setFocus();
        return false;
    }
    QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        norvane::ui::MessageBox(this, tr("The folder %1 does not exist.").arg(info.absolutePath()), tr("Export"),
                                norvane::ui::Icon::Warning);
        fileEdit_->setFocus();
        return false;
    }
    // Tested before the question about replacing, since exists() is also true for a folder.
    if (info.isDir()) {
        norvane::ui::MessageBox(this, tr("%1 is a folder: type a file name.").arg(path), tr("Export"),
                                norvane::ui::Icon::Warning);
        fileEdit_->setFocus();
        return false;
    }
    if (info.exists() &&
        norvane::ui::MessageBox(this, tr("The file %1 exists. Replace it?").arg(path), tr("Export"),
                                norvane::ui::Icon::Question, norvane::ui::Yes | norvane::ui::No) != norvane::ui::Yes)
        return false;

    const Format& f = formats_.at(static_cast<size_t>(format()));
    const std::string target = path.toStdString();
    int written = 0;
    {
        // Lives only in this block, so the tracking ends before the messages below appear, and
        // also when writing throws.
        TStatusBox::Tracking tracking(status_, report_);
        if (status_) status_->SetStatus(tr("Writing %1").arg(QFileInfo(path).fileName()));
        if (f.custom >= 0) {
            report_.customExports.at(static_cast<size_t>(f.custom)).write(target);
            written = QFileInfo::exists(path) ? 1 : 0;
        } else {
            written = norvane::report::ExportReport(report_, static_cast<ExportFormat>(f.page), target);
        }
    }
    // Tested before the count, so that a cancelled export that wrote nothing is not reported as a
    // report without pages.
    if (report_.Cancelled()) {
        norvane::ui::MessageBox(this, tr("The export was cancelled; nothing was written."), tr("Export"),
                                norvane::ui::Icon::Information);
        return false;
    }
    if (written == 0) {
        norvane::ui::MessageBox(this, tr("The report has no pages for these options: nothing was written."),
                                tr("Export"), norvane::ui::Icon::Information);
        return false;
    }
    return true;
}

void TExportDialog::OkClicked() {
    try {
        if (ExportNow()) done(1);
    } catch (...) {
        // Raised again from ShowModal, outside the dialog's event loop.
        error_ = std::current_exception();
        done(2);
    }
}

// Returns 1 after a successful export and 2 in all other cases, including a dialog closed with
// Escape, for which Qt's own result is 0. The stored error is emptied as it is thrown, so the next
// call starts without it.
int TExportDialog::ShowModal() {
    error_ = nullptr;
    int result = norvane::ui::ExecModal(*this);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return result == 1 ? 1 : 2;
}

}  // namespace docoutput
