#pragma once
// The report's output operations as a screen uses them: print, modal preview,
// printer set-up and export to a document. Each generates the report afresh and
// fires the report's AfterPrint (print, export) or AfterPreview (preview).
#include <memory>
#include <string>
#include <vector>

#include <QPrinterInfo>

#include "norvane/report/api.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/report.h"

class QPrinter;
class QWidget;

namespace norvane::report {

// The system's printers in list order (CUPS); the index of a printer is its
// position here.
NORVANE_REPORT_API QList<QPrinterInfo> SystemPrinters();

// A printer set up as the settings ask: by name when the set-up dialog chose
// one, else by index, falling back to the default printer when the index is out
// of range. With an output file it prints to PDF instead. Throws ReportError
// when there is no printer at all.
NORVANE_REPORT_API std::unique_ptr<QPrinter> MakePrinter(const PrinterSettings& settings);

// Prints the report; returns the number of pages sent to the printer (0 for an
// empty report, which sends nothing).
NORVANE_REPORT_API int PrintReport(Report& report);

// Prints pages already made (printing from the preview window).
NORVANE_REPORT_API void PrintPages(const std::vector<Page>& pages, const PrinterSettings& settings);

// Generates the report and shows it in the modal preview window until closed.
NORVANE_REPORT_API void PreviewModal(Report& report, QWidget* parent = nullptr);

// The system's printer dialog on the report's printer settings; true when the
// user accepted it (the settings then hold the printer and copies chosen).
NORVANE_REPORT_API bool PrinterSetup(Report& report, QWidget* parent = nullptr);

// Generates the report into a sink with the screen's font measures; the report's
// after-print event runs whether or not the run ends well.
NORVANE_REPORT_API void RunForPrint(Report& report, PageSink& sink);

// Generates the report into a document file; returns the pages written.
NORVANE_REPORT_API int ExportReport(Report& report, ExportFormat format, const std::string& path);

}  // namespace norvane::report
