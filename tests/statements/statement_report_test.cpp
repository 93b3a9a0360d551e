// Statements of a small demo company made through the report form, as the batch
// command makes them: what the pages say, where the figures stand, and what a
// broken layout does.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "command_output.h"
#include "norvane/admin/demo.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"
#include "statements_run.h"

using namespace norvane;
using namespace norvane::statements;
namespace fs = std::filesystem;

namespace {

std::string Shell(const std::string& cmd) { return norvane::testing_support::CommandOutput(cmd); }

// Empty pieces are kept, so "a,,b" gives three cells and a separator at the end gives an empty
// last one. The fixed cell numbers used below rely on this. Quotes mean nothing here, so a cell
// must not contain the separator.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// One demo installation for the whole suite (building it takes a moment).
class Statements : public ::testing::Test {
protected:
    // What a test changes in this installation stays for the tests after it, so page sizes and the
    // logo are put back by the tests that alter them, while added invoices remain.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        admin::DemoOptions o;
        o.directory = (fs::path(dir_->path().toStdString()) / "demo").string();
        o.programDir = dir_->path().toStdString();
        o.resourceDir = NORVANE_RESOURCE_DIR;
        o.clients = 12;
        admin::BuildDemo(o);
        installation_ = o.directory;
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir also removes the folder from disk, with the demo and the
        // output files in it.
        delete dir_;
        dir_ = nullptr;
    }

    // A valid set of options that tests then alter one by one. The print date is fixed, day first,
    // so that the statements do not depend on the day the tests run.
    BatchOptions Options() const {
        BatchOptions o;
        o.installation = installation_;
        o.printDate = "30/11/2026";
        o.interestRate = "18";
        o.printCurrency = 1;  // home-currency clients: amounts print with "$"
        o.quiet = true;
        o.sessionId = 7;
        return o;
    }
    // Output lands beside the "demo" folder, not inside the installation.
    fs::path Out(const std::string& name) const { return fs::path(dir_->path().toStdString()) / name; }
    static std::string CompanyDir() { return installation_ + "/data/1"; }

    // The statement data of a run, as the figures computed it: client -> rows.
    std::map<std::string, std::vector<std::vector<std::string>>> Data(BatchOptions o) {
        o.format = "csv";
        // The counter gives a second call in the same test a file of its own.
        o.output = Out("data-" + std::to_string(counter_++) + ".csv").string();
        RunStatements(o);
        std::map<std::string, std::vector<std::vector<std::string>>> byClient;
        std::ifstream in(o.output);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            auto cells = Split(line, ',');
            // Rows keep the order of the file, so a client's "total" row is expected at the back.
            // Cell 1 holds the kind of row. In a "line" row, cell 3 is the invoice, 5 to 7 are
            // debit, credit and balance, and 9 is the interest. In the "total" row, 15 is the
            // total interest and 16 the total due.
            byClient[cells[0]].push_back(cells);
        }
        return byClient;
    }

    static QTemporaryDir* dir_;
    static std::string installation_;
    int counter_ = 0;
};
QTemporaryDir* Statements::dir_ = nullptr;
std::string Statements::installation_;

// Takes the number after "Pages:", whose six characters are skipped; atoi passes over the blanks
// that follow. The answer is -1 when pdfinfo prints no such line, as for a missing file, so a
// comparison with a real page count fails.
int PdfPages(const std::string& pdf) {
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Every amount a PDF shows, in order of value: the figures whatever the layout.
std::multiset<std::string> Amounts(const std::string& pdf) {
    const std::string text = Shell("pdftotext '" + pdf + "' -");
    std::multiset<std::string> found;
    // Matches digits with optional thousands commas and exactly two decimals. "$1,234.50" gives
    // "1,234.50" without its sign, while "3.355" gives nothing, because a third decimal follows.
    // Dates and invoice numbers have no decimal point and stay out.
    static const std::regex amount(R"(-?[0-9][0-9,]*\.[0-9]{2}(?![0-9]))");
    // The multiset keeps repeats, so an amount shown twice in one document and once in another
    // makes the two differ.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), amount); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// "1234.50" -> "$1,234.50", as the statement prints it with the defaults.
std::string AsPrinted(const std::string& csvAmount) { return CurrToStrF(StrToCurr(csvAmount)); }

}  // namespace

// Two runs with the same options are held against each other: the PDF, read back as text, and the
// CSV data. The expected figures thus come from the program's own calculation; what is tested here
// is that they reach the page.
TEST_F(Statements, PdfOfTheDemoCompanyShowsEveryFigureRightAligned) {
    BatchOptions o = Options();
    o.output = Out("all.pdf").string();
    BatchResult r = RunStatements(o);
    ASSERT_EQ(r.files.size(), 1u);
    ASSERT_GT(r.clients, 0);

    auto data = Data(Options());
    ASSERT_FALSE(data.empty());
    // With -layout, pdftotext keeps the columns as character positions, which the alignment check
    // below needs. It ends a page with a form feed, so the last piece of the split is empty and
    // belongs to no client.
    std::string text = Shell("pdftotext -layout '" + o.output + "' -");
    std::vector<std::string> pages = Split(text, '\f');

    // Each client's statement starts on a page whose header names the client;
    // its statement lines read, in order: date, invoice, debit, credit, balance,
    // interest, the amounts each ending in its column.
    int checked = 0;
    for (const auto& [client, rows] : data) {
        std::vector<std::string> lines;
        std::string pageText;
        for (const std::string& p : pages) {
            // The line break after the code matters: " C1\n" is not found in a header that ends in
            // " C10".
            if (p.find("Client") == std::string::npos || p.find(" " + client + "\n") == std::string::npos) continue;
            pageText += p;
            for (const std::string& l : Split(p, '\n'))
                if (std::regex_search(l, std::regex(R"(^\s*\d\d/\d\d/\d{4}\s)"))) lines.push_back(l);
        }
        ASSERT_FALSE(pageText.empty()) << "no page for client " << client;
        std::vector<std::vector<std::string>> listed;
        for (const auto& row : rows)
            if (row[1] == "line") listed.push_back(row);
        // Checked before the lines are paired by index below. A line lost at a page break or
        // printed twice stops the test here.
        ASSERT_EQ(lines.size(), listed.size()) << client << "\n" << pageText;
        std::map<int, std::set<int>> columnEnds;  // amount column -> where its texts end
        for (size_t i = 0; i < lines.size(); ++i) {
            std::istringstream words(lines[i]);
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            // Splitting at blanks works because none of the six values contains one. A figure left
            // blank would give five words and fail here, not shift the others unnoticed.
            ASSERT_EQ(w.size(), 6u) << lines[i];
            const auto& row = listed[i];
            EXPECT_EQ(w[1], row[3]) << lines[i];
            const std::string expected[] = {AsPrinted(row[5]), AsPrinted(row[6]), AsPrinted(row[7]), AsPrinted(row[9])};
            size_t from = 0;
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(w[static_cast<size_t>(c) + 2], expected[c]) << client << " column " << c << ": " << lines[i];
                // The search starts where the previous figure ended. If debit and balance both
                // read "$125.50", the second is thereby found in its own column and not in the
                // first one again.
                from = lines[i].find(w[static_cast<size_t>(c) + 2], from) + w[static_cast<size_t>(c) + 2].size();
                // The length is taken from a QString, since a letter of several UTF-8 bytes would
                // otherwise push the end of the column to the right.
                columnEnds[c].insert(QString::fromStdString(lines[i].substr(0, from)).size());
            }
        }
        // The set is sorted, so last minus first is the spread. One character is allowed because
        // pdftotext has to round positions to whole characters: ends at 58 and 59 pass, 57 and 59
        // do not.
        for (const auto& [column, ends] : columnEnds)
            EXPECT_LE(*ends.rbegin() - *ends.begin(), 1) << client << " column " << column << " is not right-aligned";
        const auto& total = rows.back();
        ASSERT_EQ(total[1], "total");
        EXPECT_NE(pageText.find(AsPrinted(total[16])), std::string::npos) << client << " total due";
        EXPECT_NE(pageText.find(AsPrinted(total[15])), std::string::npos) << client << " total interest";
        ++checked;
    }
    // The loop goes by the clients of the CSV data, so this catches a client that only the PDF run
    // counted.
    EXPECT_EQ(checked, r.clients);

    std::string fonts = Shell("pdffonts '" + o.output + "'");
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    // The "emb" column right after the encoding says whether a font is embedded.
    EXPECT_FALSE(std::regex_search(fonts, std::regex(R"(Identity-H\s+no\s)"))) << fonts;
}

TEST_F(Statements, OneDocumentPerClientMatchesTheMergedRun) {
    BatchOptions o = Options();
    // With perClient set, the output names a folder, and the files in it are called "stmt" plus
    // the client code.
    o.perClient = true;
    o.output = Out("each").string();
    BatchResult r = RunStatements(o);
    auto data = Data(Options());
    ASSERT_EQ(r.files.size(), data.size());
    for (const auto& [client, rows] : data) {
        fs::path f = Out("each") / ("stmt" + client + ".pdf");
        ASSERT_TRUE(fs::exists(f)) << f;
        std::string text = Shell("pdftotext -layout '" + f.string() + "' -");
        EXPECT_NE(text.find(AsPrinted(rows.back()[16])), std::string::npos) << client;
        // Each document says what it is, as the merged one does.
        EXPECT_NE(Shell("pdfinfo '" + f.string() + "'").find("Statements of account"), std::string::npos) << client;
    }
    // Looks at the whole folder, so a temporary or merged file left behind by the run fails the
    // test as well.
    for (auto& e : fs::directory_iterator(Out("each")))
        EXPECT_EQ(e.path().filename().string().rfind("stmt", 0), 0u) << "nothing but statements left: " << e.path();
}

TEST_F(Statements, RangeTerritoryAndEmptySelections) {
    auto all = Data(Options());
    // Three clients at least, so that the second has a neighbour on both sides and the range has
    // something to leave out at either end.
    ASSERT_GE(all.size(), 3u);
    auto it = all.begin();
    const std::string second = std::next(it)->first;
    BatchOptions o = Options();
    // Both ends of the range belong to it: the same code twice selects exactly that client.
    o.fromClient = second;
    o.toClient = second;
    auto one = Data(o);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->first, second);

    o = Options();
    o.territory = "NO-SUCH";
    o.output = Out("none.pdf").string();
    // A selection without clients is not an error. The run returns normally, with no files listed
    // and none written.
    BatchResult r = RunStatements(o);
    EXPECT_TRUE(r.files.empty());
    EXPECT_FALSE(fs::exists(o.output));
}

TEST_F(Statements, BadOptionsAreRefusedWithAClearMessage) {
    // The lambdas capture nothing and so convert to plain function pointers. Each spoils one
    // option of an otherwise valid set, so the refusal can be put down to that option.
    struct Case {
        void (*set)(BatchOptions&);
        const char* words;
    } cases[] = {
        {[](BatchOptions& o) { o.printDate = "31/02/2026"; }, "31/02/2026"},
        {[](BatchOptions& o) { o.minBalance = "abc"; }, "minimum balance"},
        {[](BatchOptions& o) { o.interestRate = "x"; }, "interest rate"},
        {[](BatchOptions& o) { o.company = "99"; }, "company 99"},
    };
    for (const Case& c : cases) {
        BatchOptions o = Options();
        c.set(o);
        o.output = Out("bad.pdf").string();
        try {
            RunStatements(o);
            // Reached when the run accepted the bad option. It records the failure without
            // throwing, so the remaining cases are still tried.
            ADD_FAILURE() << c.words;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
        // The refusal must come before an output file is left behind.
        EXPECT_FALSE(fs::exists(o.output));
    }
}

TEST(BatchArguments, ParsesTheScreenOptions) {
    BatchOptions o;
    bool help = false;
    // ParseArguments returns nothing when it succeeds and the error text otherwise, which is why
    // the test below is for the absence of a value.
    auto err = ParseArguments({"--installation", "/x", "--company", "2", "--from", "C1", "--to", "C9", "--order",
                               "date", "--convert-to", "2", "--per-client", "--format", "rtf"},
                              o, help);
    ASSERT_FALSE(err) << *err;
    EXPECT_EQ(o.company, "2");
    // The word given to --order is stored as a number; "date" becomes 1.
    EXPECT_EQ(o.order, 1);
    EXPECT_EQ(o.convertCurrency, 2);
    EXPECT_TRUE(o.perClient);
    EXPECT_EQ(o.format, "rtf");
    // In turn: an unknown order, an unknown format, a currency number that is out of range where 2
    // was accepted, an option without its value and an unknown option.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--order", "size"},
                                         {"--format", "doc"},
                                         {"--convert-to", "9"},
                                         {"--from"},
                                         {"--bogus"}}) {
        BatchOptions b;
        EXPECT_TRUE(ParseArguments(bad, b, help)) << bad[0];
    }
}

// ---- broken layouts: a clear error naming the table, never a hang ----------

namespace {

// Changes the page size in the first record of the company's layout table, in inches and with the
// length before the width. The table is closed and the session's temporary databases are dropped
// before the next run opens the same folder.
void SetPageRow(const std::string& companyDir, double len, double width) {
    db::Table t("page");
    t.SetDatabaseName(companyDir);
    t.SetTableName("arecfrm1.db");
    t.Open();
    t.First();
    t.Edit();
    t.FieldByName("Arecfrm1_page_len").SetAsFloat(len);
    t.FieldByName("Arecfrm1_page_width").SetAsFloat(width);
    t.Post();
    t.Close();
    db::Session::Default().DropTemporaryDatabases();
}

}  // namespace

TEST_F(Statements, LandscapeAbove85InchesAndAPageTooShortForItsBands) {
    SetPageRow(CompanyDir(), 8.5, 11);
    BatchOptions o = Options();
    o.output = Out("wide.pdf").string();
    RunStatements(o);
    // pdfinfo gives the size in points, 72 to the inch: 11 x 72 = 792 wide and 8.5 x 72 = 612
    // high.
    EXPECT_NE(Shell("pdfinfo '" + o.output + "'").find("792 x 612"), std::string::npos);

    // The two bands need 3.35 + 1.5 = 4.85 inches, and the page has 2.
    SetPageRow(CompanyDir(), 2.0, 8.5);  // header 3.35 + footer 1.5 do not fit
    o.output = Out("short.pdf").string();
    try {
        RunStatements(o);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("arecfrm1"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(o.output));
    // Puts the upright page back for the tests that follow. The checks above are EXPECTs, which do
    // not leave the test, so a failed one does not skip this line.
    SetPageRow(CompanyDir(), 11, 8.5);
}

TEST_F(Statements, ALogoThatIsNotAPictureStopsTheRunNamingTheFile) {
    const std::string logo = CompanyDir() + "/logo.png";
    // The good logo is kept beside the broken one, and the rename at the end puts it back over it.
    // The checks in between must not leave the test early, or later runs would meet the broken
    // file.
    fs::copy_file(logo, logo + ".keep", fs::copy_options::overwrite_existing);
    std::ofstream(logo, std::ios::trunc) << "not a picture";
    BatchOptions o = Options();
    o.output = Out("nologo.pdf").string();
    try {
        RunStatements(o);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("logo.png"), std::string::npos) << e.what();
    }
    fs::rename(logo + ".keep", logo);
}

// The e-mailed ".doc" as a recipient opens it: LibreOffice makes of a two-page
// statement two pages with the figures of the printed one, logo and all.
TEST_F(Statements, EmailedDocumentReadsInLibreOfficeAsThePdfDoes) {
    // The first client gets invoices up to forty lines: a statement of two
    // pages (35 lines fit on one).
    const auto data = Data(Options());
    const std::string code = data.begin()->first;
    const auto& rows = data.begin()->second;
    const int lines =
        static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return r[1] == "line"; }));
    {
        db::Table car("car");
        car.SetDatabaseName(CompanyDir());
        car.SetTableName("car.DB");
        car.Open();
        const TDate first = *EncodeDate(2026, 6, 1);
        // Fills the client up to forty lines: with 12 there already, i runs from 12 to 39 and adds
        // 28. A client that has forty or more gets none.
        for (int i = lines; i < 40; ++i) {
            car.Append();
            car.FieldByName("Car_client").SetAsString(code);
            car.FieldByName("Car_invoice").SetAsString(std::to_string(900001 + i));
            car.FieldByName("Car_ref").SetAsString(std::to_string(900001 + i));
            car.FieldByName("Car_type").SetAsString("1");
            car.FieldByName("Car_date").SetAsDate(first + i);
            car.FieldByName("Car_du_date").SetAsDate(first + i + 30);
            // The amount grows with i, so no two added invoices are alike: i = 12 gives 10000 +
            // 1644 cents, or 116.44. A figure lost or altered in the conversion then shows in the
            // comparison of amounts.
            car.FieldByName("Car_amount").SetAsCurrency(Currency::FromCents(10000 + 137 * i));
            car.Post();
        }
        car.Close();
        db::Session::Default().DropTemporaryDatabases();
    }
    BatchOptions each = Options();
    // The PDF is made with the e-mail layout too, so that both documents come from the same layout
    // and differ just in format.
    each.emailLayout = true;
    each.fromClient = each.toClient = code;
    each.perClient = true;
    each.output = Out("mailed").string();
    RunStatements(each);
    ASSERT_EQ(2, PdfPages((Out("mailed") / ("stmt" + code + ".pdf")).string()));

    BatchOptions doc = Options();
    doc.emailLayout = true;
    doc.fromClient = doc.toClient = code;
    // The content is RTF although the file is named ".doc".
    doc.format = "rtf";
    doc.output = Out("stmt" + code + ".doc").string();
    RunStatements(doc);
    const fs::path converted = Out("lo");
    const fs::path home = Out("lo-home");
    fs::create_directories(home);
    // LibreOffice keeps its profile under HOME, so it gets an empty one of its own and leaves the
    // user's alone. Its output and exit status are dropped; whether it worked is seen from the
    // PDF, which takes the document's name with a new ending.
    Shell("HOME='" + home.string() + "' soffice --headless --convert-to pdf --outdir '" + converted.string() + "' '" +
          doc.output + "' >/dev/null 2>&1");
    const fs::path pdf = converted / ("stmt" + code + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << "LibreOffice (libreoffice-writer-nogui) did not convert " << doc.output;
    EXPECT_EQ(2, PdfPages(pdf.string()));

    const std::string printed = (Out("mailed") / ("stmt" + code + ".pdf")).string();
    EXPECT_EQ(Amounts(printed), Amounts(pdf.string()));
    // Two empty sets are equal as well, so without this the comparison above would also pass if no
    // text could be read from either file.
    EXPECT_FALSE(Amounts(printed).empty());
    // The logo, written once for all pages, shows on both.
    EXPECT_EQ(
        2,
        std::atoi(
            Shell("pdfimages -list '" + pdf.string() + "' | tail -n +3 | awk '{print $1}' | sort -u | wc -l").c_str()));
}

// The e-mail layout asks for its footer on every page. Every page then shows
// the statement's own totals, the ones it ends with: a page before the last
// never shows a sub-total of its lines under "Total due".
TEST_F(Statements, EmailedStatementShowsItsFinalTotalsInEveryPagesFooter) {
    const auto before = Data(Options());
    ASSERT_GE(before.size(), 2u);
    // The second client is taken, because the first may carry the invoices that the test before
    // this one added.
    const std::string code = std::next(before.begin())->first;
    {
        // Fifty invoices, then a credit listed last that takes most of them back.
        db::Table car("car");
        car.SetDatabaseName(CompanyDir());
        car.SetTableName("car.DB");
        car.Open();
        const TDate first = *EncodeDate(2026, 7, 1);
        auto add = [&](const std::string& invoice, TDate date, Currency amount, const char* type) {
            car.Append();
            car.FieldByName("Car_client").SetAsString(code);
            car.FieldByName("Car_invoice").SetAsString(invoice);
            car.FieldByName("Car_ref").SetAsString(invoice);
            car.FieldByName("Car_type").SetAsString(type);
            car.FieldByName("Car_date").SetAsDate(date);
            car.FieldByName("Car_du_date").SetAsDate(date + 30);
            car.FieldByName("Car_amount").SetAsCurrency(amount);
            car.Post();
        };
        // Fifty invoices of 250.00 come to 12,500.00, and the credit of 10,000.00 leaves 2,500.00
        // of it. A sub-total taken on the first page would thus lie far from the final total and
        // could not pass for it.
        for (int i = 0; i < 50; ++i) add(std::to_string(980001 + i), first + i, Currency::FromCents(25000), "1");
        // Sixty days after the first invoice, and so later than the last of the fifty, which is
        // dated forty-nine days after it.
        add("999999", first + 60, Currency::FromCents(-1000000), "2");
        car.Close();
        db::Session::Default().DropTemporaryDatabases();
    }
    BatchOptions o = Options();
    o.fromClient = o.toClient = code;
    // Taken as a copy, since the map that Data returns is gone at the end of the statement.
    const auto rows = Data(o).at(code);
    ASSERT_EQ(rows.back()[1], "total");
    const std::string totalDue = AsPrinted(rows.back()[16]);

    o.emailLayout = true;
    o.perClient = true;
    o.output = Out("footers").string();
    RunStatements(o);
    const std::string pdf = (Out("footers") / ("stmt" + code + ".pdf")).string();
    const int pages = PdfPages(pdf);
    // With a single page there would be no earlier footer to test. The -1 of an unreadable file
    // fails here too.
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::string text =
            Shell("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
        // The footer's amounts stand on the line under their headings; total
        // due is the last of them.
        const auto headings = text.find("Total due");
        ASSERT_NE(headings, std::string::npos) << text;
        // Starts after the line break that ends the heading line, so the headings themselves are
        // not searched for an amount.
        const auto amounts = Split(text.substr(text.find('\n', headings) + 1), '\n');
        const auto line = std::find_if(amounts.begin(), amounts.end(),
                                       [](const std::string& l) { return l.find('$') != std::string::npos; });
        ASSERT_NE(line, amounts.end()) << text;
        // Total due is the last word of the line, so what follows the last blank is compared
        // whole, sign and commas included.
        EXPECT_EQ(line->substr(line->find_last_of(' ') + 1), totalDue) << *line;
    }
}

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this must come first. With
    // "offscreen" the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object has to exist before Qt can work with fonts, and as a local of main it
    // outlives the tests. This is why the file has its own main.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
