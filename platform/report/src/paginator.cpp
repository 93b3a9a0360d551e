#include "norvane/report/paginator.h"

#include <cmath>
#include <sstream>

#include "norvane/report/report_error.h"

namespace norvane::report {

namespace {

// Sizes beyond these are layout mistakes; the run draws them at the nearest
// usable size rather than failing or producing a page nobody can read.
constexpr double kMinFontPt = 1.0;
constexpr double kMaxFontPt = 200.0;
constexpr double kEps = 1e-9;

std::string Inches(double v) {
    std::ostringstream o;
    o.precision(4);
    o << v;
    return o.str();
}

}  // namespace

Paginator::Paginator(Report& report, FontMetrics& metrics, PageSink& sink)
    : r_(report), metrics_(metrics), sink_(sink) {}

double Paginator::ContentTop() const { return r_.page.topMargin; }

double Paginator::FooterTop() const {
    double h = r_.pageFooter.enabled ? r_.pageFooter.height : 0.0;
    return r_.page.paperLength - r_.page.bottomMargin - h;
}

void Paginator::Validate() const {
    const PageSetup& p = r_.page;
    const std::string where = " (" + r_.definitionName + ")";
    auto bad = [](double v) { return !std::isfinite(v); };
    if (bad(p.paperLength) || bad(p.paperWidth) || p.paperLength <= 0 || p.paperWidth <= 0)
        throw ReportError("The paper size " + Inches(p.paperWidth) + " x " + Inches(p.paperLength) +
                          " inches is not a usable page size" + where + ".");
    for (Band* b : r_.Bands())
        if (bad(b->height) || b->height < 0)
            throw ReportError("The height of band " + b->name + " is not a usable size" + where + ".");
    double header = r_.pageHeader.enabled ? r_.pageHeader.height : 0.0;
    double footer = r_.pageFooter.enabled ? r_.pageFooter.height : 0.0;
    double room = p.paperLength - p.topMargin - p.bottomMargin;
    if (header + footer >= room - kEps)
        throw ReportError("The page length of " + Inches(p.paperLength) +
                          " inches leaves no room between the page header (" + Inches(header) +
                          " inches) and the page footer (" + Inches(footer) + " inches)" + where + ".");
}

int Paginator::Run() {
    struct Running {
        Report& r;
        explicit Running(Report& r, Paginator* p) : r(r) { r.running_ = p; }
        ~Running() { r.running_ = nullptr; }
    } running(r_, this);
    r_.cancelRequested_ = false;
    r_.cancelled_ = false;

    if (r_.BeforePrint) r_.BeforePrint(r_);
    Validate();

    bool begun = false;
    try {
        if (r_.master) r_.master->First();
        bool empty = !r_.master || r_.master->Eof();
        sink_.BeginDocument(r_.page);
        begun = true;
        if (empty && !r_.printIfEmpty) {
            sink_.EndDocument(true);
            return 0;
        }
        const int total = r_.master ? r_.master->RecordCount() : 1;
        int done = 0;
        auto more = [&] { return r_.master ? !r_.master->Eof() : done == 0; };
        while (more()) {
            if (r_.cancelRequested_) {
                r_.cancelled_ = true;
                break;
            }
            if (!page_) StartPage();
            PrintBand(r_.masterBand);
            if (r_.detail && r_.detailBand.enabled) {
                for (r_.detail->First(); !r_.detail->Eof(); r_.detail->Next()) PrintBand(r_.detailBand);
            }
            PrintBand(r_.groupFooter);
            // A record that starts its own page also ends it before the master
            // moves on, so the page footer still shows this record's values.
            if (r_.masterBand.forceNewPage && page_) EndPage();
            ++done;
            if (r_.Progress) r_.Progress(done, total);
            if (r_.master) r_.master->Next();
        }
        if (!page_ && r_.printIfEmpty && pageNumber_ == 0) StartPage();
        if (page_) EndPage();
        sink_.EndDocument(!r_.cancelled_);
    } catch (...) {
        if (begun) {
            try {
                sink_.EndDocument(false);
            } catch (...) {}
        }
        throw;
    }
    return pageNumber_;
}

void Paginator::StartPage() {
    ++pageNumber_;
    page_.emplace();
    page_->number = pageNumber_;
    page_->setup = r_.page;
    y_ = ContentTop();
    contentOnPage_ = false;
    Band& h = r_.pageHeader;
    if (!h.enabled) return;
    bool print = true;
    if (h.BeforePrint) h.BeforePrint(h, print);
    if (print) {
        PlaceBand(h, y_);
        y_ += h.height;
    }
    if (h.AfterPrint) h.AfterPrint(h, print);
}

void Paginator::EndPage() {
    if (!page_) return;
    inPageEnd_ = true;
    Band& f = r_.pageFooter;
    if (f.enabled) {
        bool print = true;
        if (f.BeforePrint) f.BeforePrint(f, print);
        if (print) PlaceBand(f, FooterTop());
        if (f.AfterPrint) f.AfterPrint(f, print);
    }
    inPageEnd_ = false;
    sink_.AddPage(*page_);
    page_.reset();
}

void Paginator::NewPage() {
    if (inPageEnd_) return;       // asked from the footer: the page is ending anyway
    if (!page_) return;           // the next band starts one
    if (!contentOnPage_) return;  // a page with only its header stays in use: no blank pages
    EndPage();
    StartPage();
}

bool Paginator::PrintBand(Band& band, bool) {
    if (!band.enabled) return false;
    bool print = true;
    if (band.BeforePrint) band.BeforePrint(band, print);
    if (print) {
        if (!page_) StartPage();
        // A band of no height with nothing on it (a record's own band, a group
        // footer) takes no room: it never moves to a new page and leaves an
        // empty page empty, so it cannot make a blank page.
        const bool takesRoom = band.height > 0 || !band.elements().empty();
        // A band that does not fit above the footer goes to the next page; one
        // that does not fit on an empty page either is drawn as far as it fits.
        if (takesRoom && y_ + band.height > FooterTop() + kEps && contentOnPage_) NewPage();
        PlaceBand(band, y_);
        y_ += band.height;
        if (takesRoom) contentOnPage_ = true;
    }
    if (band.AfterPrint) band.AfterPrint(band, print);
    return print;
}

void Paginator::PlaceBand(Band& band, double top) {
    const PageSetup& ps = r_.page;
    const bool rows = sink_.WantsRows();
    LogicalRow row;
    if (rows) {
        row.band = band.name;
        row.page = pageNumber_;
    }
    for (auto& up : band.elements()) {
        const Element& e = *up;
        double left = ps.leftMargin + e.left;
        double y = top + e.top;
        if (e.kind == ElementKind::Picture) {
            if (!e.picture) continue;
            Rect box{left, y, e.picture->widthIn, e.picture->heightIn};
            if (box.left >= ps.paperWidth || box.top >= ps.paperLength || box.right() <= 0 || box.bottom() <= 0)
                continue;
            page_->pictures.push_back(PictureRun{e.picture, box, e.name});
            continue;
        }
        std::string text = e.Text();
        if (rows && (e.kind == ElementKind::DataText || e.kind == ElementKind::Expression))
            row.cells.emplace_back(e.name, text);
        if (text.empty()) continue;
        Font f = e.font;
        if (!(f.sizePt > 0) || !std::isfinite(f.sizePt)) f.sizePt = r_.font.sizePt > 0 ? r_.font.sizePt : 10.0;
        if (f.sizePt < kMinFontPt) f.sizePt = kMinFontPt;
        if (f.sizePt > kMaxFontPt) f.sizePt = kMaxFontPt;
        Rect box;
        box.top = y;
        box.height = metrics_.LineHeight(f);
        double width = e.width > 0 && std::isfinite(e.width) ? e.width : 0.0;
        const double w = metrics_.TextWidth(f, text);
        bool clipped = false;
        if (e.autoSize) {
            switch (e.alignment) {
                case Align::Left:
                    box.left = left;
                    break;
                case Align::Right:
                    box.left = left + width - w;
                    break;
                case Align::Center:
                    box.left = left + (width - w) / 2;
                    break;
            }
            box.width = w;
        } else {
            box.left = left;
            box.width = width;
            clipped = w > width + 1e-6;
        }
        if (!std::isfinite(box.left) || !std::isfinite(box.top)) continue;
        if (box.left >= ps.paperWidth || box.top >= ps.paperLength || box.right() <= 0 || box.bottom() <= 0)
            continue;  // wholly outside the paper: nothing of it can be drawn
        page_->texts.push_back(TextRun{std::move(text), f, box, e.alignment, e.name, clipped});
    }
    if (!row.cells.empty()) sink_.AddRow(row);
}

}  // namespace norvane::report
