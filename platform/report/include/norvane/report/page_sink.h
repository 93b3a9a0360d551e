#pragma once
// Where a run's pages go, one at a time, as they are finished. A sink that
// writes a file keeps no page after writing it, so memory does not grow with
// the length of the report.
#include <vector>

#include "norvane/report/api.h"
#include "norvane/report/page_model.h"

namespace norvane::report {

class NORVANE_REPORT_API PageSink {
public:
    virtual ~PageSink();
    virtual void BeginDocument(const PageSetup& setup) {}
    virtual void AddPage(const Page& page) = 0;
    virtual void AddRow(const LogicalRow& row) {}
    // Rows are made only for sinks that keep them.
    virtual bool WantsRows() const { return false; }
    // ok false: the run stopped early (cancelled or failed); the sink should
    // leave no half-written document behind.
    virtual void EndDocument(bool ok) {}
};

// Keeps every page in memory: for the preview window and for tests.
class NORVANE_REPORT_API PageCollector : public PageSink {
public:
    void BeginDocument(const PageSetup& setup) override;
    void AddPage(const Page& page) override { pages.push_back(page); }
    void AddRow(const LogicalRow& row) override { rows.push_back(row); }
    bool WantsRows() const override { return true; }
    void EndDocument(bool ok) override {
        finished = true;
        completed = ok;
    }

    PageSetup setup;
    std::vector<Page> pages;
    std::vector<LogicalRow> rows;
    bool finished = false;
    bool completed = false;
};

// Hands every call on to several sinks (a PDF and a data export in one run).
class NORVANE_REPORT_API TeeSink : public PageSink {
public:
    explicit TeeSink(std::vector<PageSink*> sinks) : sinks_(std::move(sinks)) {}
    void BeginDocument(const PageSetup& s) override {
        for (auto* k : sinks_) k->BeginDocument(s);
    }
    void AddPage(const Page& p) override {
        for (auto* k : sinks_) k->AddPage(p);
    }
    void AddRow(const LogicalRow& r) override {
        for (auto* k : sinks_) k->AddRow(r);
    }
    bool WantsRows() const override {
        for (auto* k : sinks_)
            if (k->WantsRows()) return true;
        return false;
    }
    void EndDocument(bool ok) override {
        for (auto* k : sinks_) k->EndDocument(ok);
    }

private:
    std::vector<PageSink*> sinks_;
};

}  // namespace norvane::report
