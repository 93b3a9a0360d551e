// The page model a run produces, checked without drawing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "norvane/report/font_metrics.h"
#include "norvane/report/page_sink.h"
#include "norvane/report/paginator.h"
#include "norvane/report/report.h"
#include "norvane/report/report_error.h"
#include "test_data.h"

using namespace norvane::report;
using namespace norvane::report::testing;

namespace {

// A statement-like report: each client on its own pages, a page header with the
// page number within the client, a footer that shows the client's total only on
// the page where its last line printed, and the page-break threshold rule of
// 250 per inch of detail length plus 2.5 per header pixel.
struct StatementLike {
    // lines is built from the clients member, not from the parameter, so clients has to be
    // declared before it. The callbacks below capture this, so an instance must stay where it was
    // made: a copy's callbacks would still change the original's counters.
    explicit StatementLike(std::vector<TestClient> c, double headerIn = 2.0, double detailLenIn = 6.0)
        : clients(std::move(c)), lines(clients), detailLen(detailLenIn) {
        r.definitionName = "arecfrm.DB";
        r.page.paperWidth = 8.5;
        r.page.paperLength = 11;
        r.master = &clients;
        r.detail = &lines;
        r.pageHeader.height = headerIn;
        r.masterBand.forceNewPage = true;
        r.detailBand.height = 1.0 / 6.0;
        r.pageFooter.height = 1.0;

        auto& pageNo = r.pageHeader.Add(ElementKind::Expression, "PageNo");
        pageNo.value = [this] { return double(pageInClient); };
        pageNo.displayMask = "0";
        auto& code = r.pageHeader.Add(ElementKind::DataText, "Client");
        code.dataset = &clients;
        code.field = "code";
        code.top = 0.5;
        auto& n = r.detailBand.Add(ElementKind::DataText, "Line");
        n.dataset = &lines;
        n.field = "n";
        auto& amt = r.detailBand.Add(ElementKind::DataText, "Amount");
        amt.dataset = &lines;
        amt.field = "amount";
        amt.left = 5;
        amt.width = 1.5;
        // With automatic sizing off, the box stays 1.5 inches wide whatever the text, which gives
        // right alignment a fixed edge at 5 + 1.5 = 6.5 inches.
        amt.autoSize = false;
        amt.alignment = Align::Right;
        auto& total = r.pageFooter.Add(ElementKind::Expression, "Total");
        total.value = [this] { return double(printed); };
        total.displayMask = "0";
        r.pageFooter.Add(ElementKind::Label, "FooterLabel").caption = "Thank you";

        // Raised before the header's elements are read, so a counter at 0 prints as page 1.
        r.pageHeader.BeforePrint = [this](Band&, bool&) { ++pageInClient; };
        // A new client starts its count here: no lines printed yet, and as many expected as its
        // record says. The footer compares the two.
        r.masterBand.AfterPrint = [this](Band&, bool) {
            printed = 0;
            expected = clients.current().lines;
        };
        // The check runs before the line is placed, so the line that reaches the threshold is
        // printed on the new page and not on the old one.
        r.detailBand.BeforePrint = [this](Band&, bool&) {
            if (r.CurrentY() >= 250 * detailLen + 2.5 * (r.pageHeader.height * 96)) r.NewPage();
        };
        r.detailBand.AfterPrint = [this](Band&, bool) { ++printed; };
        // For 40 lines broken after 35, the first footer sees 35 against 40 and is left out, and
        // the page counter goes on to 2. The second sees 40 against 40, prints and resets the
        // counter for the next client. A client without lines matches at once, 0 against 0, and
        // prints a total of 0.
        r.pageFooter.BeforePrint = [this](Band&, bool& print) {
            print = printed == expected;
            if (print) pageInClient = 0;
        };
    }

    // Each call gets an empty collector, but the report and the counters of this struct carry over
    // from one run to the next.
    PageCollector Run() {
        PageCollector out;
        SimpleFontMetrics m;
        r.Generate(m, out);
        return out;
    }

    ClientData clients;
    LineData lines;
    double detailLen;
    Report r;
    int pageInClient = 0, printed = 0, expected = 0;
};

// Returns the first match, or null when the element was not drawn. The pointer leads into the
// page's own list, so it is good only as long as that page is.
const TextRun* Find(const Page& p, const std::string& element) {
    for (const TextRun& t : p.texts)
        if (t.element == element) return &t;
    return nullptr;
}

int Count(const Page& p, const std::string& element) {
    return static_cast<int>(
        std::count_if(p.texts.begin(), p.texts.end(), [&](const TextRun& t) { return t.element == element; }));
}

}  // namespace

TEST(Paginator, EachClientOnItsOwnPagesWithHeaderFooterAndPageNumbers) {
    StatementLike s({{"A", 3}, {"B", 40}, {"C", 0}});
    PageCollector out = s.Run();
    ASSERT_EQ(out.pages.size(), 4u);  // A: 1 page, B: 2 pages, C: 1 page
    const char* clientOf[] = {"A", "B", "B", "C"};
    const char* pageNo[] = {"1", "1", "2", "1"};
    // A null marks a page in the middle of a client, where the whole footer has to be missing.
    const char* total[] = {"3", nullptr, "40", "0"};
    for (size_t i = 0; i < out.pages.size(); ++i) {
        const Page& p = out.pages[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(p.number, int(i) + 1);
        ASSERT_NE(Find(p, "Client"), nullptr);
        EXPECT_EQ(Find(p, "Client")->text, clientOf[i]);
        EXPECT_EQ(Find(p, "PageNo")->text, pageNo[i]);
        if (total[i]) {
            ASSERT_NE(Find(p, "Total"), nullptr);
            EXPECT_EQ(Find(p, "Total")->text, total[i]);
            // The paper is 11 inches long and the footer 1 inch high, so it starts at 10 however
            // few lines stand above it.
            EXPECT_NEAR(Find(p, "Total")->box.top, 10.0, 1e-9);  // footer at the page bottom
        } else {
            EXPECT_EQ(Find(p, "Total"), nullptr) << "totals only on the client's last page";
        }
    }
    EXPECT_TRUE(out.completed);
}

// Where the lines of one client break onto new pages: each page has the
// header, its first line right below it and the lines in order; a band that
// can never fit, or a new page asked for before every line, neither loops nor
// leaves a blank page.
TEST(Paginator, LinesBreakOntoNewPagesBelowARepeatedHeader) {
    struct Case {
        const char* name;
        int lines;
        double detailLengthIn;  // of the threshold rule
        double lineHeightIn;
        std::vector<int> linesPerPage;
    };
    // With a detail length of 100 inches the threshold is 250 * 100 + 480 = 25480, far beyond the
    // page, so only the footer stops the lines. With 0 it is 480, and even the first line, at 508,
    // is past it: a page is asked for before each line, yet each page must still receive one.
    const Case cases[] = {
        // Header 2 in (192 px) and detail length 6 in: threshold 1980 tenths of
        // a millimetre. Lines start at 508 and are 42.33 apart, so the 36th line
        // is the first at or past the threshold.
        {"past the detail limit", 40, 6.0, 1.0 / 6.0, {35, 5}},
        // No threshold: the engine places lines down to the footer,
        // (11 - 1 - 2) / 1 = 8 one-inch lines a page.
        {"down to the footer", 9, 100.0, 1.0, {8, 1}},
        {"a line taller than the page", 3, 100.0, 20.0, {1, 1, 1}},
        {"a new page asked before every line", 4, 0.0, 1.0 / 6.0, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatementLike s({{"B", c.lines}}, 2.0, c.detailLengthIn);
        // Replaces the height the constructor set; it takes effect because the run starts only
        // afterwards.
        s.r.detailBand.height = c.lineHeightIn;
        PageCollector out = s.Run();
        std::vector<int> perPage;
        // Counts the lines on the pages already seen. After a first page of 35, the second has to
        // begin with "B-36".
        int before = 0;
        for (const Page& p : out.pages) {
            perPage.push_back(Count(p, "Line"));
            EXPECT_NE(Find(p, "Client"), nullptr) << "page " << p.number;
            const TextRun* first = Find(p, "Line");
            // A page without lines is not checked further here, but its 0 is already in perPage
            // and makes the comparison after the loop fail.
            if (!first) continue;
            EXPECT_EQ(first->text, "B-" + std::to_string(before + 1)) << "page " << p.number;
            EXPECT_NEAR(first->box.top, 2.0, 1e-9) << "page " << p.number;
            before += Count(p, "Line");
        }
        EXPECT_EQ(perPage, c.linesPerPage);
    }
}

TEST(Paginator, EmptyReportPrintsNothing) {
    StatementLike s({});
    bool before = false;
    // The report's own BeforePrint has to run even without a client, and such a run counts as
    // completed although it has no page.
    s.r.BeforePrint = [&](Report&) { before = true; };
    PageCollector out = s.Run();
    EXPECT_TRUE(before);
    EXPECT_TRUE(out.pages.empty());
    EXPECT_TRUE(out.completed);
}

TEST(Paginator, ARunCanBeRepeatedOnTheSameReport) {
    StatementLike s({{"A", 3}, {"B", 40}});
    PageCollector first = s.Run();
    // Page numbers have to start again at 1, and this counter belongs to the test's struct, not to
    // the report. The other two need no reset: the master band sets both for each client.
    s.pageInClient = 0;
    PageCollector second = s.Run();
    // The sizes are asserted first because the loops index both runs with the same numbers.
    ASSERT_EQ(first.pages.size(), second.pages.size());
    for (size_t i = 0; i < first.pages.size(); ++i) {
        ASSERT_EQ(first.pages[i].texts.size(), second.pages[i].texts.size());
        for (size_t j = 0; j < first.pages[i].texts.size(); ++j)
            EXPECT_EQ(first.pages[i].texts[j].text, second.pages[i].texts[j].text);
    }
}

TEST(Paginator, RowStreamCarriesTheDataOfEachPrintedBand) {
    StatementLike s({{"A", 2}});
    PageCollector out = s.Run();
    std::vector<std::string> amounts;
    // The rows carry the text as printed, with its two decimals, and only those of the detail band
    // are read. Header and footer rows are passed over.
    for (const LogicalRow& row : out.rows)
        if (row.band == "Detail_band")
            for (auto& [name, text] : row.cells)
                if (name == "Amount") amounts.push_back(text);
    EXPECT_EQ(amounts, (std::vector<std::string>{"10.00", "20.00"}));
}

TEST(Paginator, FixedWidthRightAlignedTextEndsAtTheBoxEdge) {
    StatementLike s({{"A", 1}});
    PageCollector out = s.Run();
    const TextRun* a = Find(out.pages[0], "Amount");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->align, Align::Right);
    EXPECT_NEAR(a->box.left, 5.0, 1e-9);
    // The box ends at left plus width, 5 + 1.5, even though "10.00" is much narrower.
    EXPECT_NEAR(a->box.right(), 6.5, 1e-9);
}

// ---- bad definitions: the run draws what fits or stops with a clear error ----

TEST(PaginatorBadInput, PageShorterThanHeaderPlusFooterStopsNamingTheDefinition) {
    StatementLike s({{"A", 3}});
    // The header and footer need 3 inches, more than the paper has, so there is no room for any
    // line.
    s.r.page.paperLength = 2.5;  // header 2 + footer 1
    PageCollector out;
    // Generate is called directly and not through Run, so that the collector outlives the
    // exception and can be checked for pages afterwards.
    SimpleFontMetrics m;
    try {
        s.r.Generate(m, out);
        FAIL() << "expected an error";
    } catch (const ReportError& e) {
        EXPECT_NE(std::string(e.what()).find("arecfrm.DB"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("page length"), std::string::npos) << e.what();
    }
    // The error has to come before the first page is handed over, so that no partial document
    // results.
    EXPECT_TRUE(out.pages.empty());
}

TEST(PaginatorBadInput, ElementsOutsideThePageAreLeftOutAndTheRunCompletes) {
    StatementLike s({{"A", 2}});
    auto& far = s.r.detailBand.Add(ElementKind::Label, "FarRight");
    far.caption = "x";
    // 40 inches is far past the right edge of the 8.5 inch paper. The footer label below, 30
    // inches down from a footer at 10, leaves at the bottom, and the header label at -5 leaves on
    // the left.
    far.left = 40;
    auto& below = s.r.pageFooter.Add(ElementKind::Label, "Below");
    below.caption = "y";
    below.top = 30;
    auto& before = s.r.pageHeader.Add(ElementKind::Label, "Before");
    before.caption = "z";
    before.left = -5;
    PageCollector out = s.Run();
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(Find(out.pages[0], "FarRight"), nullptr);
    EXPECT_EQ(Find(out.pages[0], "Below"), nullptr);
    EXPECT_EQ(Find(out.pages[0], "Before"), nullptr);
    EXPECT_EQ(Count(out.pages[0], "Line"), 2);
}

TEST(PaginatorBadInput, FontSizesOutOfRangeAreDrawnAtAUsableSize) {
    struct Case {
        double size;
        double drawn;
    } cases[] = {{0, 10}, {-3, 10}, {500, 200}, {0.2, 1}, {12, 12}};
    for (const Case& c : cases) {
        StatementLike s({{"A", 1}});
        auto& e = s.r.pageHeader.Add(ElementKind::Label, "Sized");
        e.caption = "Statement";
        e.font.sizePt = c.size;
        PageCollector out = s.Run();
        ASSERT_EQ(out.pages.size(), 1u);
        ASSERT_NE(Find(out.pages[0], "Sized"), nullptr);
        EXPECT_EQ(Find(out.pages[0], "Sized")->font.sizePt, c.drawn) << c.size;
    }
}

TEST(Paginator, CancelStopsBetweenMasterRecordsAndMarksTheDocumentIncomplete) {
    StatementLike s({{"A", 1}, {"B", 1}, {"C", 1}});
    std::vector<std::pair<int, int>> progress;
    s.r.Progress = [&](int done, int total) {
        progress.emplace_back(done, total);
        // The cancel comes from inside the callback, once the second client is done. Its page is
        // kept and the third client is never started, so no call with 3 of 3 follows.
        if (done == 2) s.r.Cancel();
    };
    PageCollector out = s.Run();
    EXPECT_EQ(out.pages.size(), 2u);
    EXPECT_FALSE(out.completed);
    EXPECT_TRUE(s.r.Cancelled());
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
}

TEST(Paginator, ExpressionMasks) {
    struct Case {
        double v;
        const char* mask;
        // Expected result: the mask groups thousands and fixes the decimals, keeps literal
        // characters such as the leading "$" and the trailing "FF", and leaves a minus sign in
        // front. 0.005 with two decimals gives 0.01.
        const char* text;
    } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},
        {1234.5, "$#,##0.00", "$1,234.50"},
        {-1234.5, "#,##0.00FF", "-1,234.50FF"},
        {7, "0", "7"},
        {0.005, "0.00", "0.01"},
    };
    for (const Case& c : cases) {
        Element e;
        e.kind = ElementKind::Expression;
        e.value = [&] { return c.v; };
        e.displayMask = c.mask;
        EXPECT_EQ(e.Text(), c.text) << c.mask;
    }
}
