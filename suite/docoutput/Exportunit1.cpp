/*
 * ShowModal never opens this dialog: it runs the export synchronously and turns the page count and
 * the cancel flag into a dialog result.
 */
#include "docoutput/Exportunit1.h"

#include <QFileInfo>

#include "norvane/report/report_output.h"

docoutput::TExportDialog1* ExportDialog1 = nullptr;

namespace docoutput {

TExportDialog1::TExportDialog1(QWidget* owner, norvane::report::Report& report, TStatusBox* statusBox)
    : QDialog(owner), report_(report), status_(statusBox) {
    setObjectName("ExportDialog1");
    setWindowTitle(tr("Export"));
    ExportDialog1 = this;
}

int TExportDialog1::ShowModal() {
    const std::string path = DocumentPath();
    // The guard's destructor puts back the report's progress handler and hides the box, also when
    // ExportReport throws.
    TStatusBox::Tracking tracking(status_, report_);
    if (status_) status_->SetStatus(tr("Writing %1").arg(QFileInfo(QString::fromStdString(path)).fileName()));
    int pages = norvane::report::ExportReport(report_, norvane::report::ExportFormat::Rtf, path);
    return pages > 0 && !report_.Cancelled() ? 1 : 2;
}

}  // namespace docoutput
