// The HTML export as a browser shows it at 100 %: what a reader sees, read
// back from the browser's own picture of the page.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

#include "command_output.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/qt_font_metrics.h"

using namespace norvane::report;
namespace fs = std::filesystem;

namespace {

// Columns of the band [x0, x1) x [y0, y1) (pixels) that hold ink.
int InkedColumns(const QImage& img, int x0, int x1, int y0, int y1) {
    int inked = 0;
    for (int x = x0; x < x1 && x < img.width(); ++x)
        for (int y = y0; y < y1 && y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) < 200) {
                ++inked;
                break;
            }
    return inked;
}

}  // namespace

TEST(HtmlInABrowser, ARuleOfUnderscoresShowsAtActualSize) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    QtFontMetrics m;
    Font heading, body;
    heading.sizePt = 8;
    heading.bold = true;
    body.sizePt = 9;
    const std::string rule(30, '_');
    Page page;
    page.number = 1;
    // A heading with its rule just below, as statements draw them.
    page.texts.push_back({"Current",
                          heading,
                          {1.0, 1.0, m.TextWidth(heading, "Current"), m.LineHeight(heading)},
                          Align::Left,
                          "Heading"});
    const Rect ruleBox{1.0, 1.03, m.TextWidth(body, rule), m.LineHeight(body)};
    page.texts.push_back({rule, body, ruleBox, Align::Left, "Rule"});
    // A rule alone, further down.
    const Rect aloneBox{1.0, 2.0, m.TextWidth(body, rule), m.LineHeight(body)};
    page.texts.push_back({rule, body, aloneBox, Align::Left, "Rule"});

    const fs::path html = root / "rule.html";
    HtmlDocumentWriter w(html.string(), "Rule");
    w.BeginDocument(page.setup);
    w.AddPage(page);
    w.EndDocument(true);

    // The window is as wide as the page, so the page starts at the left edge;
    // one pixel is 1/96 inch.
    const fs::path shot = root / "shot.png";
    norvane::testing_support::CommandOutput(
        "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 "
        "--user-data-dir='" +
        (root / "profile").string() + "' --window-size=816,400 --screenshot='" + shot.string() + "' 'file://" +
        html.string() + "' >/dev/null 2>&1");
    QImage img;
    ASSERT_TRUE(img.load(QString::fromStdString(shot.string()))) << "chromium (Debian package) made no screenshot";

    for (const Rect& box : {ruleBox, aloneBox}) {
        const int x0 = static_cast<int>(box.left * 96) + 2, x1 = static_cast<int>(box.right() * 96) - 2;
        // The underscores lie at and below the bottom of the text's box.
        const int y0 = static_cast<int>((box.top + box.height * 0.5) * 96);
        const int y1 = static_cast<int>((box.bottom() + box.height * 0.5) * 96);
        EXPECT_GE(InkedColumns(img, x0, x1, y0, y1), (x1 - x0) * 9 / 10) << "rule at " << box.top << " in";
    }
}
