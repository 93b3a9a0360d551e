#pragma once
// One run of a report: walks master and detail records, fires the band events,
// places bands and decides page breaks, handing each finished page to a sink.
// It never draws; text sizes come from the FontMetrics it is given.
#include <optional>

#include "norvane/report/api.h"
#include "norvane/report/font_metrics.h"
#include "norvane/report/page_sink.h"
#include "norvane/report/report.h"

namespace norvane::report {

class NORVANE_REPORT_API Paginator {
public:
    Paginator(Report& report, FontMetrics& metrics, PageSink& sink);
    int Run();

    void NewPage();
    double CurrentYInches() const { return y_; }
    int PageNumber() const { return pageNumber_; }

private:
    void Validate() const;
    void StartPage();
    void EndPage();
    bool PrintBand(Band& band, bool countsAsContent = true);
    void PlaceBand(Band& band, double top);
    double FooterTop() const;
    double ContentTop() const;

    Report& r_;
    FontMetrics& metrics_;
    PageSink& sink_;
    std::optional<Page> page_;
    int pageNumber_ = 0;
    double y_ = 0;                // inches from the top of the paper
    bool contentOnPage_ = false;  // a band other than the page header is on the page
    bool inPageEnd_ = false;
};

}  // namespace norvane::report
