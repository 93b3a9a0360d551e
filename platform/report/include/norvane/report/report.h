#pragma once
// The report definition: paper, bands, elements and events, over a master data
// set and an optional linked detail data set. Elements may be added or changed
// up to the end of the report's BeforePrint event, so a report can build its
// layout from tables at the start of each run. Knows nothing of what it prints.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "norvane/report/api.h"
#include "norvane/report/dataset.h"
#include "norvane/report/page_model.h"

namespace norvane::report {

class Paginator;
class Report;

enum class ElementKind { DataText, Label, Picture, Expression };

class NORVANE_REPORT_API Element {
public:
    ElementKind kind = ElementKind::Label;
    std::string name;
    double top = 0, left = 0;  // inches, from the band's top-left corner
    double width = 2.0 / 3.0;  // inches; the anchor of right/centre text when auto-sized
    bool autoSize = true;      // width follows the text
    Align alignment = Align::Left;
    Font font;
    std::string caption;                         // Label
    Dataset* dataset = nullptr;                  // DataText: not owned
    std::string field;                           // DataText
    std::shared_ptr<const PictureData> picture;  // Picture: drawn at its own size
    // Expression: a number formatted through the display mask ("#,##0.00",
    // "$#,##0.00", "#,##0.00FF"; "$" stands for the currency symbol of the run
    // when the mask has not been adjusted). An empty mask prints the number as is.
    std::function<double()> value;
    std::string displayMask;
    std::string currencySymbol = "$";

    // The text this element prints for the current records.
    std::string Text() const;

private:
    // The field's position in its data set, found at the first Text().
    mutable const Dataset* indexedIn_ = nullptr;
    mutable std::string indexedField_;
    mutable int fieldIndex_ = -1;
};

enum class BandKind { PageHeader, MasterDetail, SubDetail, GroupFooter, PageFooter };

class NORVANE_REPORT_API Band {
public:
    Band(BandKind kind, std::string name) : kind(kind), name(std::move(name)) {}
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    const BandKind kind;
    const std::string name;
    double height = 0;          // inches
    bool forceNewPage = false;  // MasterDetail: each record starts on a new page
    bool enabled = true;

    // print: starts true; set false to skip this band this time.
    std::function<void(Band&, bool& print)> BeforePrint;
    std::function<void(Band&, bool printed)> AfterPrint;

    Element& Add(ElementKind kind, std::string name = {});
    void Clear() { elements_.clear(); }
    const std::vector<std::unique_ptr<Element>>& elements() const { return elements_; }

private:
    std::vector<std::unique_ptr<Element>> elements_;
};

// Printer choice and settings kept with the report between its set-up dialog
// and its printing. A printer is addressed by its position in the system's list.
struct PrinterSettings {
    int printerIndex = -1;    // -1 or out of range: the default printer
    std::string printerName;  // set by the set-up dialog; wins over the index
    int copies = 1;
    bool collate = true;
    bool duplex = false;
    std::string outputFile;  // print to this PDF file instead (tests, "print to file")
    std::string jobName;     // pages printed from the preview: the document's title
};

class NORVANE_REPORT_API Report {
public:
    explicit Report(std::string name = "QuickRep1");
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;
    ~Report();

    std::string name;
    // Named in every error of the run, so the user knows which definition to fix
    // (for a table-driven layout: the layout table's name).
    std::string definitionName;
    // The document's name for people: the PDF's and the web page's title and
    // the print job's name in the queue. May be set up to the end of
    // BeforePrint; empty falls back to the definition's name.
    std::string title;
    PageSetup page;
    Font font;  // the report font; elements start with it
    PrinterSettings printer;
    bool printIfEmpty = false;  // nothing at all for a report without records

    Dataset* master = nullptr;  // not owned
    Dataset* detail = nullptr;  // not owned; linked to master

    Band pageHeader{BandKind::PageHeader, "page_header"};
    Band masterBand{BandKind::MasterDetail, "Header_band"};
    Band detailBand{BandKind::SubDetail, "Detail_band"};
    Band groupFooter{BandKind::GroupFooter, "group_footer"};
    Band pageFooter{BandKind::PageFooter, "Footer_band"};

    std::function<void(Report&)> BeforePrint;
    std::function<void(Report&)> AfterPrint;
    std::function<void(Report&)> AfterPreview;
    // After each master record: records done, records in all (-1 unknown).
    std::function<void(int done, int total)> Progress;

    // Runs the report into a sink: fires BeforePrint, walks the data and fires
    // the band events; returns the number of pages made. AfterPrint/AfterPreview
    // are fired by whoever hands the output on (print, export, preview).
    int Generate(class FontMetrics& metrics, class PageSink& sink);

    // Only during Generate, from the event handlers.
    void NewPage();
    double CurrentY() const;  // tenths of a millimetre from the top of the paper
    int PageNumber() const;
    bool Running() const { return running_ != nullptr; }

    // Stops the run after the current master record (from a progress handler
    // or another thread's button): the sink is told the document is incomplete.
    void Cancel() { cancelRequested_ = true; }
    bool Cancelled() const { return cancelled_; }

    void FireAfterPrint() {
        if (AfterPrint) AfterPrint(*this);
    }
    void FireAfterPreview() {
        if (AfterPreview) AfterPreview(*this);
    }

    // Further export formats a report's owner offers beside the page formats
    // (data exports such as CSV): the export dialogs list them by name.
    struct CustomExport {
        std::string name;       // "Statement data (CSV)"
        std::string extension;  // "csv"
        std::function<void(const std::string& path)> write;
    };
    std::vector<CustomExport> customExports;

    std::vector<Band*> Bands();
    // Every expression element of every band (the masks a caller adjusts).
    std::vector<Element*> Expressions();

private:
    friend class Paginator;
    Paginator* running_ = nullptr;
    bool cancelRequested_ = false;
    bool cancelled_ = false;
};

}  // namespace norvane::report
