// Renderers draw the page model as it is: read the documents back and check
// what a reader of them would see.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "command_output.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/picture_loader.h"
#include "norvane/report/qt_font_metrics.h"
#include "norvane/report/report_error.h"
#include "norvane/report/report_output.h"

using namespace norvane::report;
namespace fs = std::filesystem;

namespace {

// Each tool run goes through here, and the tests search the returned text. A tool that fails or
// prints nothing therefore shows up as a string that was not found.
std::string Shell(const std::string& cmd) { return norvane::testing_support::CommandOutput(cmd); }

// The count is read from the text right after the six characters of "Pages:". atoi skips the
// padding and stops at the first character that is not a digit, so "Pages:          2" gives 2.
// Without the label the result is -1, which matches no expected page count.
int PdfPages(const std::string& info) {
    auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Every font listed by pdffonts is embedded (its "emb" column says yes).
bool AllFontsEmbedded(const std::string& pdffonts) {
    // The words of each line are counted from its end, because a font's type can be two words, as
    // in "CID TrueType". The last five are emb, sub, uni and the two numbers of the object ID. In
    // "ABCDEF+LiberationSans CID TrueType Identity-H yes yes yes 12 0" there are nine words, and
    // index 9 - 5 = 4 is the emb column.
    std::istringstream in(pdffonts);
    std::string line;
    int fonts = 0;
    for (int n = 0; std::getline(in, line); ++n) {
        // The first two lines are the column titles and the row of dashes under them.
        if (n < 2 || line.empty()) continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // The size test has to come first: with fewer than five words the unsigned subtraction
        // would wrap round and index far outside the vector.
        if (w.size() < 6 || w[w.size() - 5] != "yes") return false;
        ++fonts;
    }
    // A list without any font is a failure too, so empty output from the tool cannot pass as "all
    // embedded".
    return fonts > 0;
}

// Counts matches that do not overlap, since each search resumes after the whole of the last match.
// The text looked for must not be empty: it would match at the same place again and the loop would
// not end.
int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

// Binary mode keeps form feeds and line ends as they were written, which the tests count and
// measure. A file that cannot be opened gives an empty string, so the checks on its content fail
// rather than this function.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Two pages: a title and a column of right-aligned amounts ending at 7.5 in.
std::vector<Page> SamplePages(double width = 8.5, double length = 11) {
    // Positions and sizes are in inches. The amount boxes start at 6 and are 1.5 wide, which puts
    // their right edge at 7.5, and the four lines stand at 2, 2.17, 2.33 and 2.5. The tests rely
    // on these numbers and on there being two pages of four amounts; changing either means
    // changing the expected counts, tab stops and columns.
    std::vector<Page> pages;
    QtFontMetrics m;
    const char* amounts[] = {"1,234.56", "7.00", "-12.30", "100,000.00"};
    for (int n = 1; n <= 2; ++n) {
        Page p;
        p.number = n;
        p.setup.paperWidth = width;
        p.setup.paperLength = length;
        Font title;
        title.sizePt = 14;
        title.bold = true;
        p.texts.push_back(
            {"Relevé de compte " + std::to_string(n), title, {1, 1, 4, m.LineHeight(title)}, Align::Left, "Title"});
        double y = 2;
        for (const char* a : amounts) {
            Font f;
            p.texts.push_back({a, f, {6, y, 1.5, m.LineHeight(f)}, Align::Right, "Amount"});
            y += 1.0 / 6.0;
        }
        pages.push_back(std::move(p));
    }
    return pages;
}

// Runs a writer through its whole life: begin, one call per page, then end with true for a
// complete run. The document takes its setup from the first page, so the list must hold at least
// one page; front() on an empty vector is undefined.
template <class W>
void WriteAll(W& w, const std::vector<Page>& pages) {
    w.BeginDocument(pages.front().setup);
    for (const Page& p : pages) w.AddPage(p);
    w.EndDocument(true);
}

// The test framework builds a new fixture for each test, so each has its own temporary directory,
// removed with the fixture. That is why several tests can use a name such as logo.png without
// meeting each other's files.
class Renderers : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    fs::path Path(const char* name) const { return fs::path(dir_.path().toStdString()) / name; }
};

}  // namespace

TEST_F(Renderers, PdfHasRightAlignedVectorTextAndEmbedsLiberationSans) {
    fs::path pdf = Path("s.pdf");
    PdfDocumentWriter w(pdf.string(), "Statements");
    WriteAll(w, SamplePages());
    ASSERT_TRUE(fs::exists(pdf));
    // A finished run leaves the document under its own name and no .part file beside it.
    EXPECT_FALSE(fs::exists(pdf.string() + ".part"));

    // The -layout option keeps the columns by padding with spaces, which the alignment check below
    // depends on; the final "-" sends the text to standard output.
    std::string text = Shell("pdftotext -layout '" + pdf.string() + "' -");
    EXPECT_NE(text.find("Relevé de compte 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Relevé de compte 2"), std::string::npos);
    // Right-aligned: every amount line ends in the same column.
    std::istringstream lines(text);
    std::string line;
    // Holds the distinct line lengths, so a column that lines up leaves exactly one entry. Lengths
    // are taken from a QString to count characters instead of UTF-8 bytes.
    std::set<size_t> ends;
    int amountLines = 0;
    for (; std::getline(lines, line);) {
        for (const char* a : {"1,234.56", "7.00", "-12.30", "100,000.00"}) {
            auto at = line.find(a);
            // The amount must be the last thing on its line, or the line's length would say
            // nothing about where the amount ends.
            if (at != std::string::npos && at + strlen(a) == line.size()) {
                ends.insert(QString::fromStdString(line).size());
                ++amountLines;
            }
        }
    }
    // Two pages of four amounts. Without this count, a single amount found would already satisfy
    // the check for one common end.
    EXPECT_EQ(amountLines, 8);
    EXPECT_EQ(ends.size(), 1u) << text;

    std::string fonts = Shell("pdffonts '" + pdf.string() + "'");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_TRUE(AllFontsEmbedded(fonts)) << fonts;

    std::string info = Shell("pdfinfo '" + pdf.string() + "'");
    EXPECT_EQ(PdfPages(info), 2) << info;
    // Points, 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
    EXPECT_NE(info.find("612 x 792"), std::string::npos) << info;
}

TEST_F(Renderers, LandscapePaperWiderThanLong) {
    fs::path pdf = Path("l.pdf");
    PdfDocumentWriter w(pdf.string());
    // The sizes are swapped in the page setup itself, so the PDF page must come out as 792 by 612
    // points.
    WriteAll(w, SamplePages(11, 8.5));
    std::string info = Shell("pdfinfo '" + pdf.string() + "'");
    EXPECT_NE(info.find("792 x 612"), std::string::npos) << info;
}

TEST_F(Renderers, RtfIsAPagedDocumentOfPlacedLines) {
    fs::path rtf = Path("s.doc");
    RtfDocumentWriter w(rtf.string());
    WriteAll(w, SamplePages());
    std::string s = ReadFile(rtf);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(s.rfind("{\\rtf1", 0), 0u);
    // RTF measures in twips, 1440 to the inch: 8.5 x 1440 = 12240 and 11 x 1440 = 15840.
    EXPECT_NE(s.find("\\paperw12240\\paperh15840"), std::string::npos);
    // Two pages: the second starts with a page break; lines are paragraphs
    // of the page's flow, not frames a word processor lays out slowly.
    EXPECT_EQ(1, Count(s, "\\pagebb"));
    EXPECT_EQ(0, Count(s, "\\pvpg"));
    EXPECT_EQ(0, Count(s, "\\shp"));
    // The title stands 1 in from the edge; each amount ends at its
    // right-aligned tab stop at 7.5 in.
    EXPECT_NE(s.find("\\li1440 {\\fs28\\b Relev\\u233? de compte 1}\\par"), std::string::npos) << s;
    // 7.5 in x 1440 = 10800 for the tab stop. RTF font sizes are in half points, so 10 pt text is
    // \fs20 and the 14 pt title above is \fs28.
    EXPECT_NE(s.find("\\tqr\\tx10800 \\tab{\\fs20 1,234.56}\\par"), std::string::npos) << s;
    // The column's lines, a sixth of an inch apart, repeat no settings: the
    // first and second of each page carry them (their space above differs).
    EXPECT_EQ(4, Count(s, "\\tqr\\tx10800")) << s;
    // The leading space ends the settings that the second amount still carries; the third and
    // fourth lines begin directly with their tab.
    EXPECT_NE(s.find(" \\tab{\\fs20 7.00}\\par\n\\tab{\\fs20 -12.30}\\par\n\\tab{\\fs20 100,000.00}\\par"),
              std::string::npos)
        << s;
    // The sample texts contain no braces, so equal counts mean that every group opened is closed
    // again.
    EXPECT_EQ(std::count(s.begin(), s.end(), '{'), std::count(s.begin(), s.end(), '}'));
    EXPECT_FALSE(fs::exists(rtf.string() + ".part.body"));
}

// What does not fit a page's flow: rules that run into each other or into a
// text, texts that overlap on one line, a text below the paper's edge.
TEST_F(Renderers, RtfSetsOverlappingTextsWithoutLosingAny) {
    Font f;  // 10 pt: an underscore is 0.0772 in wide
    // Twenty underscores are about 1.54 in wide, more than some of the gaps the cases leave for
    // them.
    const std::string rule20(20, '_');
    // In the first case the rules span 1 to 4.04 in, and 3.04 / 0.0772 gives 39 whole underscores.
    // In the second, the inch before "Total" holds 12. In the third, the rule loses its start and
    // 15 remain. The shape positions are twips: 1.5 x 1440 = 2160, 2.02 x 1440 = 2909 rounded, and
    // 10.9 x 1440 = 15696, where a text 0.2 in high reaches 11.1 in.
    struct Case {
        const char* name;
        std::vector<TextRun> texts;
        std::vector<std::string> expected;  // in the document, in this order
        int shapes;
    } cases[] = {
        {"rules end to end are one rule",
         {{rule20, f, {1, 2, 2, 0.2}, Align::Left, "R1"}, {rule20, f, {2.5, 2, 2, 0.2}, Align::Left, "R2"}},
         {"\\li1440 {\\fs20 " + std::string(39, '_') + "}\\par"},
         0},
        {"a rule stops before a text",
         {{rule20, f, {1, 2, 2, 0.2}, Align::Left, "R"}, {"Total", f, {2, 2, 1, 0.2}, Align::Left, "T"}},
         {"\\li1440\\tx2880 {\\fs20 " + std::string(12, '_') + "}\\tab{\\fs20 Total}\\par"},
         0},
        {"a rule starts after a text",
         {{"Total", f, {1, 2, 0.5, 0.2}, Align::Left, "T"}, {rule20, f, {1.2, 2, 2, 0.2}, Align::Left, "R"}},
         {"{\\fs20 Total}\\tab{\\fs20 " + std::string(15, '_') + "}\\par"},
         0},
        {"texts that overlap: the second in a shape",
         {{"Relevé", f, {1, 2, 1, 0.2}, Align::Left, "A"}, {"Solde", f, {1.5, 2.02, 1, 0.2}, Align::Left, "B"}},
         {"\\shpleft2160\\shptop2909", "{\\fs20 Solde}", "\\li1440 {\\fs20 Relev\\u233?}\\par"},
         1},
        {"below the paper's edge: a shape",
         {{"Bas", f, {1, 10.9, 1, 0.2}, Align::Left, "B"}},
         {"\\shptop15696", "{\\fs20 Bas}"},
         1},
    };
    for (const Case& c : cases) {
        std::vector<Page> pages(1);
        pages[0].texts = c.texts;
        fs::path rtf = Path("o.doc");
        RtfDocumentWriter w(rtf.string());
        WriteAll(w, pages);
        const std::string s = ReadFile(rtf);
        std::size_t at = 0;
        for (const std::string& e : c.expected) {
            // Each search starts where the previous fragment was found, so a fragment that occurs
            // only earlier in the document counts as missing. The overlapping case needs this: its
            // shape comes before the line it belongs to.
            at = s.find(e, at);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << e << "\n" << s;
            if (at == std::string::npos) break;
        }
        // The opening braces are part of the search text so that only whole shape groups count,
        // not \shpleft, \shptop and the other words inside them.
        EXPECT_EQ(c.shapes, Count(s, "{\\shp{")) << c.name;
        EXPECT_EQ(std::count(s.begin(), s.end(), '{'), std::count(s.begin(), s.end(), '}')) << c.name;
    }
}

TEST_F(Renderers, RtfWritesAPictureOfEveryPageOnceInTheHeader) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const fs::path png = Path("logo.png");
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    auto logo = LoadPicture(png.string());
    // The picture's first 16 bytes as 32 lowercase hex digits, high half first, so a byte 0x4e
    // becomes "4e". This is how the picture data appears in the RTF, and counting the string
    // counts the copies of the picture.
    const std::string hex = [&] {
        static const char* d = "0123456789abcdef";
        std::string h;
        for (std::size_t i = 0; i < 16; ++i) h += {d[logo->bytes[i] >> 4], d[logo->bytes[i] & 15]};
        return h;
    }();
    // Page numbers here are indexes from 0. A picture at the same place on both pages is expected
    // once, in the header, which repeats on each page. One that is on a single page must stay in
    // the body, since the header would show it on the other page as well.
    struct Case {
        const char* name;
        std::vector<int> pagesWithLogo;
        int inHeader, inBody;
    } cases[] = {
        {"every page", {0, 1}, 1, 0},
        {"first page only", {0}, 0, 1},
        {"second page only", {1}, 0, 1},
    };
    for (const Case& c : cases) {
        auto pages = SamplePages();
        for (int n : c.pagesWithLogo) pages[n].pictures.push_back({logo, {0.5, 0.5, 0.4, 0.2}, "Logo"});
        fs::path rtf = Path("logo.doc");
        RtfDocumentWriter w(rtf.string());
        WriteAll(w, pages);
        const std::string s = ReadFile(rtf);
        const auto header = s.find("{\\header ");
        const int pictures = Count(s, hex);
        EXPECT_EQ(c.inHeader + c.inBody, pictures) << c.name;
        // Compares two truths, so a header that appears when no picture belongs in it fails as
        // well as one that is absent.
        EXPECT_EQ(c.inHeader > 0, header != std::string::npos) << c.name;
        EXPECT_EQ(std::string::npos, s.find("%pictures")) << c.name;
        if (c.inBody && !c.pagesWithLogo.empty() && c.pagesWithLogo[0] == 1) {
            EXPECT_GT(s.find(hex), s.find("\\pagebb")) << "the picture stays on the second page";
        }
    }
}

TEST_F(Renderers, HtmlAndTextKeepTheLayout) {
    fs::path html = Path("s.html");
    HtmlDocumentWriter h(html.string(), "Statements");
    WriteAll(h, SamplePages());
    std::string s = ReadFile(html);
    EXPECT_NE(s.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(s.find("Relevé de compte 2"), std::string::npos);
    EXPECT_NE(s.find("text-align:right\">100,000.00</div>"), std::string::npos);

    fs::path txt = Path("s.txt");
    TextDocumentWriter t(txt.string());
    WriteAll(t, SamplePages());
    std::string text = ReadFile(txt);
    // The form feed separates the two pages; none follows the last.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1);
    // 10 characters to the inch: amounts end at column 75.
    std::istringstream in(text);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.find("7.00") != std::string::npos || line.find("1,234.56") != std::string::npos) {
            // Byte length equals the column here because the amount lines are plain ASCII: 7.5 in
            // x 10 = 75.
            EXPECT_EQ(line.size(), 75u) << line;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(Renderers, TextKeepsATitleApartFromALongAddressOnItsLine) {
    // The address starts at column 20 and has 43 characters, so it runs to column 63, past column
    // 52 where the subtitle starts. Their heights, 0.66 and 0.64 in, would put them on one line,
    // so one of them has to move to another.
    Page p;
    Font f;
    p.texts.push_back({"STATEMENT OF ACCOUNT", f, {5.2, 0.38, 2.0, 0.2}, Align::Left, "Title"});
    p.texts.push_back(
        {"1234, boulevard des Laurentides, bureau 500", f, {2.0, 0.66, 3.5, 0.2}, Align::Left, "Address"});
    p.texts.push_back({"État de compte", f, {5.2, 0.64, 1.2, 0.2}, Align::Left, "Subtitle"});
    // Under a table's rule, the first line's texts stay on their line and
    // only move right.
    p.texts.push_back({"______________________________", f, {0.5, 3.20, 2.1, 0.2}, Align::Left, "Rule"});
    // The date fills columns 5 to 14 and the invoice number belongs at 14.5, which leaves no room
    // for a space. It has to move right to column 16, giving "16/12/2025 100123".
    p.texts.push_back({"16/12/2025", f, {0.5, 3.35, 0.7, 0.2}, Align::Left, "Date"});
    p.texts.push_back({"100123", f, {1.45, 3.35, 0.5, 0.2}, Align::Left, "Invoice"});
    std::istringstream in(PageAsText(p));
    // Counts the lines holding the subtitle; exactly one shows that it was neither lost nor
    // written twice.
    int apart = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.find("100123") != std::string::npos) {
            EXPECT_NE(std::string::npos, line.find("16/12/2025 100123"));
        }
        const bool address = line.find("Laurentides") != std::string::npos;
        const bool subtitle = line.find("État de compte") != std::string::npos;
        EXPECT_FALSE(address && subtitle) << line;
        if (subtitle) {
            // Still in its own column, under the title.
            EXPECT_EQ(52, QString::fromStdString(line).indexOf("État")) << line;
            ++apart;
        }
    }
    EXPECT_EQ(1, apart);
}

// The run stops after one of its two pages and ends with false. Whatever the format, neither the
// document nor its .part file may remain, so a cut report cannot be taken for a whole one.
TEST_F(Renderers, AnIncompleteRunLeavesNoDocument) {
    for (ExportFormat f : {ExportFormat::Pdf, ExportFormat::Rtf, ExportFormat::Html, ExportFormat::Text}) {
        fs::path p = Path((std::string("cut.") + FormatExtension(f)).c_str());
        auto w = MakeDocumentWriter(f, p.string());
        auto pages = SamplePages();
        w->BeginDocument(pages[0].setup);
        w->AddPage(pages[0]);
        w->EndDocument(false);
        EXPECT_FALSE(fs::exists(p)) << p;
        EXPECT_FALSE(fs::exists(p.string() + ".part")) << p;
    }
}

// The calls are made by hand because WriteAll needs a first page. Even though the run ends as
// complete, no page means no file.
TEST_F(Renderers, ARunWithoutPagesWritesNoFile) {
    fs::path p = Path("empty.pdf");
    PdfDocumentWriter w(p.string());
    w.BeginDocument(PageSetup{});
    w.EndDocument(true);
    EXPECT_EQ(w.PagesWritten(), 0);
    EXPECT_FALSE(fs::exists(p));
}

TEST_F(Renderers, PicturesLoadAtTheirOwnSizeAndBadFilesAreNamed) {
    fs::path png = Path("logo.png");
    // 192 by 96 pixels are expected to measure 2 by 1 inches, which is 96 pixels to the inch.
    QImage img(192, 96, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(png.string())));
    auto pic = LoadPicture(png.string());
    EXPECT_DOUBLE_EQ(pic->widthIn, 2.0);
    EXPECT_DOUBLE_EQ(pic->heightIn, 1.0);

    fs::path notImage = Path("logo.bmp");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the file is loaded.
    std::ofstream(notImage) << "this is not a picture";
    // One file exists but is no picture, the other does not exist. Both must raise a ReportError
    // whose message contains the full path; FAIL is reached only when nothing is thrown.
    for (const fs::path& bad : {notImage, Path("missing.png")}) {
        try {
            LoadPicture(bad.string());
            FAIL() << bad;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(Renderers, PrinterChoiceFallsBackAndNoPrinterIsAClearError) {
    PrinterSettings s;
    s.printerIndex = 999;
    // The outcome depends on the machine: without printers the request must fail with a message,
    // with at least one it must succeed.
    if (SystemPrinters().isEmpty()) {
        try {
            MakePrinter(s);
            FAIL();
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find("No printer"), std::string::npos);
        }
    } else {
        EXPECT_NO_THROW(MakePrinter(s));  // out of range: the default printer
    }
    // Printing to a file stands in for a printer.
    s.outputFile = Path("printed.pdf").string();
    // The index is still 999 here; with an output file set, printing must work even where no
    // printer is installed.
    PrintPages(SamplePages(), s);
    std::string info = Shell("pdfinfo '" + s.outputFile + "'");
    EXPECT_EQ(PdfPages(info), 2) << info;
}

// Texts the writer cannot place by plain left alignment, and characters the
// face does not have: the document stays readable and the rest of the text
// is there to read back.
TEST_F(Renderers, PdfDrawsClippedUnderlinedCentredAndForeignTextAndPictures) {
    fs::path png = Path("logo.png");
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(QColor(0, 0, 255, 128));  // half transparent: drawn with a mask
    ASSERT_TRUE(img.save(QString::fromStdString(png.string())));

    Page p;
    p.number = 1;
    QtFontMetrics m;
    Font plain, under, bold;
    under.underline = true;
    bold.bold = true;
    const double h = m.LineHeight(plain);
    p.texts.push_back({"Centred title", bold, {1, 1, 6.5, h}, Align::Center, "Title"});
    p.texts.push_back({"Underlined heading", under, {1, 1.5, 3, h}, Align::Left, "Heading"});
    // The final true asks for clipping: the text is wider than its 0.8 in box, and the ink counts
    // below check that it stops at the edge.
    p.texts.push_back({"A name far too long for its box", plain, {1, 2, 0.8, h}, Align::Left, "Name", true});
    p.texts.push_back({"Kanji 漢字 and 😀 end", plain, {1, 2.5, 4, h}, Align::Left, "Foreign"});
    p.texts.push_back({"(paren) back\\slash", plain, {1, 3, 4, h}, Align::Left, "Escapes"});
    p.pictures.push_back({LoadPicture(png.string()), {5, 1.5, 0.5, 0.25}, "Logo"});

    fs::path pdf = Path("kinds.pdf");
    PdfDocumentWriter w(pdf.string());
    WriteAll(w, {p});
    // The tool's error output is joined to its text so that the search for "Syntax Error" can see
    // complaints about the file's structure.
    std::string text = Shell("pdftotext -layout '" + pdf.string() + "' - 2>&1");
    // Only the words around the foreign characters are required, not the characters themselves.
    for (const char* want : {"Centred title", "Underlined heading", "Kanji", "end", "(paren) back\\slash"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(text.find("Syntax Error"), std::string::npos) << text;

    // The page renders: the picture and the text leave ink on it, and the
    // clipped name is cut at its box, not run over what follows.
    const std::string prefix = Path("kinds").string();
    // At 72 dots per inch one pixel is one point, so a position in inches times 72 is a pixel in
    // the image.
    Shell("pdftoppm -r 72 -png '" + pdf.string() + "' '" + prefix + "'");
    QImage page(QString::fromStdString(prefix + "-1.png"));
    ASSERT_FALSE(page.isNull());
    // Counts dark pixels in a box given in inches. Edges are cut to whole pixels and the far ones
    // are left out: 1.0 to 1.8 covers pixels 72 to 128.
    auto ink = [&](double x0, double x1, double y0, double y1) {
        int dark = 0;
        for (int y = static_cast<int>(y0 * 72); y < static_cast<int>(y1 * 72); ++y)
            for (int x = static_cast<int>(x0 * 72); x < static_cast<int>(x1 * 72); ++x)
                if (page.pixelColor(x, y).lightness() < 128) ++dark;
        return dark;
    };
    EXPECT_GT(ink(1.0, 1.8, 2.0, 2.2), 0);
    // Starts at pixel 133, a little beyond the box edge at 129.6, so a softened edge of the last
    // letter is not taken for an overrun.
    EXPECT_EQ(ink(1.85, 3.5, 2.0, 2.2), 0);
    // Pixel 378, 115 lies inside the logo, which covers about 360 to 396 across and 108 to 126
    // down. Half blue over white is near red 127, blue 255; if the transparency were lost, red
    // would be 0 and the last check would fail.
    const QColor logo = page.pixelColor(static_cast<int>(5.25 * 72), static_cast<int>(1.6 * 72));
    EXPECT_GT(logo.blue(), logo.red() + 40) << logo.name().toStdString();  // blue over white, half strength
    EXPECT_GT(logo.red(), 60);
}

// Proportional text on a character grid: neighbours that would run into each
// other stay apart, and a rule drawn with type never covers a word.
TEST(TextExport, NoWordIsOverwrittenOrGluedToItsNeighbour) {
    // At ten columns to the inch the date ends where the invoice number starts, column 15, so the
    // number moves to 16. "Over 30 days" runs from 10 to 22 while its neighbour starts at 19, so
    // that one moves to 23. The rule is only 0.02 in lower than these headings and would cross
    // both if it shared their line.
    Page p;
    Font f;
    const double h = 0.17;
    p.texts.push_back({"16/12/2025", f, {0.5, 2, 0.7, h}, Align::Left, "Date"});
    p.texts.push_back({"100123", f, {1.5, 2, 0.5, h}, Align::Left, "Invoice"});
    p.texts.push_back({"Over 30 days", f, {1, 3, 0.8, h}, Align::Left, "H1"});
    p.texts.push_back({"Over 60 days", f, {1.9, 3, 0.8, h}, Align::Left, "H2"});
    p.texts.push_back({"______________________________", f, {0.9, 3.02, 2, h}, Align::Left, "Rule"});
    const std::string text = PageAsText(p);
    EXPECT_NE(text.find("16/12/2025 100123"), std::string::npos) << text;
    EXPECT_NE(text.find("Over 30 days Over 60 days"), std::string::npos) << text;
    EXPECT_NE(text.find("______________________________"), std::string::npos) << text;  // on a line of its own
}
