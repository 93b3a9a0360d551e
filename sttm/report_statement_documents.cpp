/*
 * Produces one statement document at a time, either exported for e-mail or printed on paper.
 * PrepareReport must come before each document, because both output methods use form_ unchecked
 * and release it on the way out, whether they succeed or throw.
 */
#include "report_statement_documents.h"

#include <QPrinterInfo>

#include <algorithm>

#include "docoutput/Exportunit1.h"
#include "docoutput/Statusboxunit.h"
#include "norvane/report/report_error.h"
#include "norvane/rtl/exceptions.h"
#include "sttm_qrfrm1_u.h"

namespace norvane::sttm {

ReportStatementDocuments::ReportStatementDocuments(QWidget* owner, Hooks hooks)
    : owner_(owner), hooks_(std::move(hooks)) {}

void ReportStatementDocuments::PrepareReport() {
    // Releases a form left from an earlier document before asking for a new one.
    FreeReport();
    form_ = hooks_.prepare();
    if (!form_) throw Exception("The statement report could not be created.");
}

void ReportStatementDocuments::FreeReport() {
    if (!form_) return;
    // Cleared before the hook runs, so a second call, even one made from inside the hook, finds
    // nothing left to release.
    form_ = nullptr;
    hooks_.release();
}

int ReportStatementDocuments::ExportEmailStatement(const std::string& targetFileName) {
    // The dialog, the box and the form go whatever the export does.
    struct Free {
        // The dialog goes first because it was given both the status box and the form's report,
        // and the form goes last.
        ReportStatementDocuments& d;
        ~Free() {
            delete ExportDialog1;
            ExportDialog1 = nullptr;
            delete StatusBox;
            StatusBox = nullptr;
            d.FreeReport();
        }
    } free{*this};
    StatusBox = new docoutput::TStatusBox(owner_);
    form_->UseEmailLayout();
    ExportDialog1 = new docoutput::TExportDialog1(owner_, form_->QuickRep1, StatusBox);
    ExportDialog1->TargetFileName = targetFileName;
    const bool written = ExportDialog1->ShowModal() == 1;
    // A cancelled report is raised as an abort, not returned as 0, which stands for a dialog that
    // ended without writing. A written file counts as at least one page.
    if (form_->QuickRep1.Cancelled()) throw EAbort();
    return written ? std::max(1, form_->QuickRep1.PageNumber()) : 0;
}

int ReportStatementDocuments::PrintPaperStatement(int printerIndex) {
    struct Free {
        ReportStatementDocuments& d;
        ~Free() { d.FreeReport(); }
    } free{*this};
    form_->UseStatementLayout();
    try {
        return hooks_.print(*form_, printerIndex);
    } catch (const report::ReportError& e) {
        // Without a printer every later paper statement fails the same way.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) throw ERunWideFault(e.what());
        throw;
    }
}

}  // namespace norvane::sttm
