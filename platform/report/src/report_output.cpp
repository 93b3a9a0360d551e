/*
 * Sends a report's pages to a printer, a document file or a preview window, and lets the user
 * choose the printer. Generate pushes pages into a PageSink: PrinterSink paints them on a
 * QPrinter, TitledSink forwards them to a file writer, and PageCollector gathers them for preview.
 * Printing or exporting a report goes through RunForPrint, which fires the after-print event,
 * while PrintPages replays finished pages and fires none. Settings stored by PrinterSetup are read
 * back by MakePrinter on a later print.
 */
#include "norvane/report/report_output.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "norvane/report/document_writers.h"
#include "norvane/report/page_painter.h"
#include "norvane/report/page_sink.h"
#include "norvane/report/preview_window.h"
#include "norvane/report/qt_font_metrics.h"
#include "norvane/report/report_error.h"

namespace norvane::report {

namespace {

std::string DocumentTitle(const Report& r) { return r.title.empty() ? r.definitionName : r.title; }

// Qt takes the size in portrait form plus an orientation, so the shorter side is passed as the
// width: 11 x 8.5 inches becomes 8.5 x 11 with Landscape. Square paper counts as portrait.
QPageLayout LayoutFor(const PageSetup& s) {
    double w = s.paperWidth, l = s.paperLength;
    bool landscape = w > l;
    QPageSize size(QSizeF(landscape ? l : w, landscape ? w : l), QPageSize::Inch, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Draws pages on a printer as they come; the print job starts with the first page.
class PrinterSink : public PageSink {
public:
    explicit PrinterSink(QPrinter& printer, const Report* report = nullptr) : printer_(printer), report_(report) {}
    // The job's name in the print queue, known once the report has started.
    void BeginDocument(const PageSetup&) override {
        if (report_) printer_.setDocName(QString::fromStdString(DocumentTitle(*report_)));
    }
    void AddPage(const Page& page) override {
        // The layout is set before begin for the first page and before newPage for later ones,
        // since Qt applies a change to the page started next. Pages of one job can therefore
        // differ in size.
        if (!painter_.isActive()) {
            printer_.setPageLayout(LayoutFor(page.setup));
            if (!painter_.begin(&printer_))
                throw ReportError("The printer \"" + printer_.printerName().toStdString() +
                                  "\" cannot start the print job.");
        } else {
            printer_.setPageLayout(LayoutFor(page.setup));
            printer_.newPage();
        }
        DrawPage(painter_, page, printer_.resolution());
        ++pages;
    }
    void EndDocument(bool ok) override {
        // Without an active painter no page was drawn, so there is no job to end.
        if (!painter_.isActive()) return;
        // Aborting comes before end, which would otherwise finish the job normally.
        if (!ok) printer_.abort();
        painter_.end();
    }
    int pages = 0;

private:
    QPrinter& printer_;
    const Report* report_;
    QPainter painter_;
};

// Hands the report's title to a document writer when the run starts, after
// the report's BeforePrint had its chance to name the document.
class TitledSink : public PageSink {
public:
    TitledSink(const Report& report, FileDocumentWriter& writer) : report_(report), writer_(writer) {}
    void BeginDocument(const PageSetup& setup) override {
        writer_.SetTitle(DocumentTitle(report_));
        writer_.BeginDocument(setup);
    }
    void AddPage(const Page& page) override { writer_.AddPage(page); }
    void AddRow(const LogicalRow& row) override { writer_.AddRow(row); }
    bool WantsRows() const override { return writer_.WantsRows(); }
    void EndDocument(bool ok) override { writer_.EndDocument(ok); }

private:
    const Report& report_;
    FileDocumentWriter& writer_;
};

// Swallows a failure of the clean-up call, so that the caller's rethrow still carries the first
// exception.
template <class F>
void Cleanup(F&& f) {
    try {
        f();
    } catch (...) {}
}

}  // namespace

QList<QPrinterInfo> SystemPrinters() { return QPrinterInfo::availablePrinters(); }

std::unique_ptr<QPrinter> MakePrinter(const PrinterSettings& s) {
    std::unique_ptr<QPrinter> printer;
    if (!s.outputFile.empty()) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(s.outputFile));
    } else {
        const QList<QPrinterInfo> list = SystemPrinters();
        if (list.isEmpty())
            throw ReportError(
                "No printer is installed on this computer. Add a printer in the system's "
                "printer settings, or export the statements to a file.");
        // The choice goes by name, then index, then system default, then first in the list, and
        // each later step applies only while chosen is null. With two printers, an unknown name
        // and index 2, the system default is taken.
        QPrinterInfo chosen;
        if (!s.printerName.empty()) {
            for (const QPrinterInfo& p : list)
                if (p.printerName().compare(QString::fromStdString(s.printerName), Qt::CaseInsensitive) == 0)
                    chosen = p;
        }
        if (chosen.isNull() && s.printerIndex >= 0 && s.printerIndex < list.size()) chosen = list[s.printerIndex];
        if (chosen.isNull()) chosen = QPrinterInfo::defaultPrinter();
        if (chosen.isNull()) chosen = list.front();
        printer = std::make_unique<QPrinter>(chosen, QPrinter::HighResolution);
    }
    // Full page puts the origin at the paper's corner, in line with the zero margins of LayoutFor.
    printer->setFullPage(true);
    // A count of zero or less still gives one copy.
    printer->setCopyCount(std::max(1, s.copies));
    printer->setCollateCopies(s.collate);
    if (s.duplex) printer->setDuplex(QPrinter::DuplexAuto);
    return printer;
}

// A run into a sink, with the report's after-print event whether it ends
// well or not.
void RunForPrint(Report& report, PageSink& sink) {
    QtFontMetrics metrics;
    try {
        report.Generate(metrics, sink);
    } catch (...) {
        Cleanup([&] { report.FireAfterPrint(); });
        throw;
    }
    // This call stands outside the try block: if the event throws here, the exception reaches the
    // caller and the event is not fired a second time.
    report.FireAfterPrint();
}

int PrintReport(Report& report) {
    if (!report.printer.outputFile.empty()) {
        // Printing to a file makes the same PDF as the export: one writer, so
        // a statement printed to a file reads the same as one exported.
        PdfDocumentWriter writer(report.printer.outputFile, report.definitionName);
        TitledSink titled(report, writer);
        RunForPrint(report, titled);
        return writer.PagesWritten();
    }
    // The sink keeps a reference to the printer and a painter working on it, so the printer is
    // declared first and destroyed last.
    std::unique_ptr<QPrinter> printer = MakePrinter(report.printer);
    PrinterSink sink(*printer, &report);
    RunForPrint(report, sink);
    return sink.pages;
}

void PrintPages(const std::vector<Page>& pages, const PrinterSettings& settings) {
    if (pages.empty()) return;
    if (!settings.outputFile.empty()) {
        PdfDocumentWriter writer(settings.outputFile, settings.jobName);
        writer.BeginDocument(pages.front().setup);
        for (const Page& p : pages) writer.AddPage(p);
        writer.EndDocument(true);
        return;
    }
    std::unique_ptr<QPrinter> printer = MakePrinter(settings);
    printer->setDocName(QString::fromStdString(settings.jobName));
    PrinterSink sink(*printer);
    // This sink has no report, so BeginDocument leaves the document name set above.
    sink.BeginDocument(pages.front().setup);
    for (const Page& p : pages) sink.AddPage(p);
    sink.EndDocument(true);
}

void PreviewModal(Report& report, QWidget* parent) {
    QtFontMetrics metrics;
    PageCollector pages;
    try {
        report.Generate(metrics, pages);
    } catch (...) {
        Cleanup([&] { report.FireAfterPreview(); });
        throw;
    }
    // Copied after Generate, so the title includes changes made during the run, and the job name
    // stays out of the report's own settings.
    PrinterSettings printer = report.printer;
    printer.jobName = DocumentTitle(report);
    PreviewWindow window(std::move(pages.pages), printer, parent);
    window.setWindowTitle(window.windowTitle() + QStringLiteral(" — ") + QString::fromStdString(printer.jobName));
    window.exec();
    report.FireAfterPreview();
}

bool PrinterSetup(Report& report, QWidget* parent) {
    std::unique_ptr<QPrinter> printer;
    try {
        printer = MakePrinter(report.printer);
    } catch (const ReportError&) {
        // No printer installed: the dialog still offers printing to a file.
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    QPrintDialog dialog(printer.get(), parent);
    dialog.setObjectName("PrinterSetupDialog");
    // Cancelling leaves report.printer untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    PrinterSettings& s = report.printer;
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        s.outputFile = printer->outputFileName().toStdString();
    } else {
        // A name outranks printerIndex in MakePrinter, so the index can stay as it is. Clearing
        // outputFile keeps PrintReport from taking its file branch.
        s.printerName = printer->printerName().toStdString();
        s.outputFile.clear();
    }
    s.copies = printer->copyCount();
    s.collate = printer->collateCopies();
    // Any duplex mode is stored as true, which MakePrinter turns into DuplexAuto.
    s.duplex = printer->duplex() != QPrinter::DuplexNone;
    return true;
}

int ExportReport(Report& report, ExportFormat format, const std::string& path) {
    auto writer = MakeDocumentWriter(format, path, report.definitionName);
    // The sink only refers to the writer, which must outlive the run and is asked for its page
    // count afterwards.
    TitledSink titled(report, *writer);
    RunForPrint(report, titled);
    return writer->PagesWritten();
}

}  // namespace norvane::report
