// CSV import and export of company tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "norvane/admin/csv_io.h"
#include "norvane/data/company_folder.h"
#include "norvane/db/db.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

namespace {

// Drives the import and export through files in a temporary folder, against tables created anew
// for each test. Text is written and read in binary, so that byte order marks, line ends, NULs and
// broken UTF-8 reach the parser as given. Good input is judged by exporting it again and comparing
// cells or whole files; bad input must throw an ImportError with the right line and leave the
// table without rows, which Rows counts through a table handle of its own.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int Rows(const std::string& dir, const std::string& table) {
    db::Table t("count");
    t.SetDatabaseName(dir);
    t.SetTableName(table);
    t.Open();
    int n = t.RecordCount();
    t.Close();
    return n;
}

class CsvTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the row counts below start from zero.
    void SetUp() override { data::CreateTables(company(), data::Place::Company, true); }
    std::string company() const { return tmp_ / "data1"; }
    std::string file(const std::string& name) const { return tmp_ / name; }
    TempFolder tmp_;
};

}  // namespace

// Some of the fields, in another order and case, with every kind of value;
// the export gives back the same values, and importing the export into another
// company gives the same table again.
TEST_F(CsvTest, RoundTripKeepsEveryKindOfValue) {
    // The header's cli_name differs in case from the field Cli_name. The first row has a comma and
    // doubled quotes inside one cell and a line feed inside another; the second leaves most cells
    // empty.
    WriteText(file("cli.csv"),
              "\xEF\xBB\xBF"
              "cli_name,Cli_code,Cli_current_bal,Cli_date_created,Cli_tax_fed,Cli_discount,Cli_comments,Cli_stamp,"
              "Cli_terms\r\n"
              "\"Société Générale, \"\"Montréal\"\"\",C001,-1234.5,2026-11-30,true,2.5,\"deux\nlignes\","
              "2026-11-30 14:05:09,30\r\n"
              "Épicerie Côté,C002,0.0001,,FALSE,,,,\r\n");
    EXPECT_EQ(admin::ImportTable(company(), "cli.DB", file("cli.csv")), 2);
    admin::ExportTable(company(), "cli.DB", file("out.csv"));
    const auto records = admin::ParseCsv(ReadText(file("out.csv")));
    // The header and two rows: the line feed inside the quoted comment must not start a record of
    // its own.
    ASSERT_EQ(records.size(), 3u);
    // Finds the column by its exact name, because the export has the table's field order, not the
    // imported file's. Row 0 is the header, so data rows count from 1.
    auto cell = [&](int row, const std::string& field) {
        const auto& header = records[0].cells;
        for (std::size_t k = 0; k < header.size(); ++k)
            if (header[k] == field) return records[row].cells[k];
        ADD_FAILURE() << field;
        return std::string();
    };
    EXPECT_EQ(cell(1, "Cli_name"), "Société Générale, \"Montréal\"");
    // The amount gains a second decimal on the way out, while 0.0001 in the next row keeps all
    // four of its own.
    EXPECT_EQ(cell(1, "Cli_current_bal"), "-1234.50");
    EXPECT_EQ(cell(1, "Cli_date_created"), "2026-11-30");
    EXPECT_EQ(cell(1, "Cli_tax_fed"), "true");
    EXPECT_EQ(cell(1, "Cli_discount"), "2.5");
    EXPECT_EQ(cell(1, "Cli_comments"), "deux\nlignes");
    EXPECT_EQ(cell(1, "Cli_stamp"), "2026-11-30 14:05:09");
    EXPECT_EQ(cell(1, "Cli_terms"), "30");
    EXPECT_EQ(cell(1, "Cli_email"), "") << "fields the file does not name stay empty";
    EXPECT_EQ(cell(2, "Cli_name"), "Épicerie Côté");
    EXPECT_EQ(cell(2, "Cli_current_bal"), "0.0001");
    EXPECT_EQ(cell(2, "Cli_tax_fed"), "false");

    const std::string other = tmp_ / "data2";
    data::CreateTables(other, data::Place::Company, true);
    // The table is called CLI here and cli.db in the export below: neither case nor extension may
    // matter.
    EXPECT_EQ(admin::ImportTable(other, "CLI", file("out.csv")), 2);
    admin::ExportTable(other, "cli.db", file("again.csv"));
    // Comparing whole files also covers the fields that the cell checks above leave out.
    EXPECT_EQ(ReadText(file("again.csv")), ReadText(file("out.csv")));
}

TEST_F(CsvTest, AutoIncrementValuesFromTheFileAreKept) {
    // The rows come in as 7 then 3 and must leave as 3 then 7 with the same numbers; a table that
    // numbered them afresh would lose both. The LF line ends come back as CRLF.
    WriteText(file("formats.csv"), "Number,Name\n7,Facture détaillée\n3,Standard\n");
    admin::ImportTable(company(), "Fafrm1.db", file("formats.csv"));
    admin::ExportTable(company(), "Fafrm1.db", file("out.csv"));
    EXPECT_EQ(ReadText(file("out.csv")), "Number,Name\r\n3,Standard\r\n7,Facture détaillée\r\n");
}

// Each bad file names the line of its first bad record, and nothing of it is
// imported, not even the good rows before the bad one.
TEST_F(CsvTest, ABadRowIsReportedByLineAndNothingIsImported) {
    struct Case {
        const char* name;
        std::string text;
        int line;
        // An empty text is found in any message, so the duplicate key case checks the line alone.
        const char* mentions;
    };
    const std::string head = "Cli_code,Cli_name,Cli_current_bal,Cli_date_created,Cli_tax_fed\n";
    const std::string good = "C001,Un,1.00,2026-01-31,true\n";
    // The NUL case passes the length 13 because a plain C string would end at the NUL. Its literal
    // is in two pieces so that the 2 after the NUL is not read as part of the octal escape.
    const std::vector<Case> cases = {
        {"day that does not exist", head + good + "C002,Deux,1.00,2026-02-30,true\n", 3, "Cli_date_created"},
        {"date in another order", head + good + "C002,Deux,1.00,30/11/2026,true\n", 3, "YYYY-MM-DD"},
        {"amount with a comma", head + good + good.substr(0, 0) + "C002,Deux,\"1,50\",,true\n", 3, "Cli_current_bal"},
        {"amount with five decimals", head + "C002,Deux,1.00001,,true\n", 2, "Cli_current_bal"},
        {"boolean yes", head + good + "C002,Deux,,,yes\n", 3, "true or false"},
        {"text too long", head + "C0000000002,Deux,,,\n", 2, "longer than 10"},
        {"required code empty", head + good + ",Deux,,,\n", 3, "Cli_code"},
        {"missing cell", head + good + "C002,Deux,1.00,2026-01-31\n", 3, "cells"},
        {"unknown field", "Cli_code,Cli_nom\nC001,Un\n", 1, "Cli_nom"},
        {"required field not in header", "Cli_name\nUn\n", 1, "Cli_code"},
        {"duplicate key", head + good + "C003,Trois,,,\n" + good, 4, ""},
        {"unclosed quote", head + good + "C002,\"Deux,,,\n", 3, "never closed"},
        {"not UTF-8", head + good + "C002,D\xE9ux,,,\n", 3, "UTF-8"},
        {"NUL inside a key",
         head + good +
             std::string("C0\0"
                         "2,Deux,,,\n",
                         13),
         3, "NUL"},
        {"surrogate code point", head + good + "C002,D\xED\xA0\x80ux,,,\n", 3, "surrogate"},
        {"text after a closing quote", head + good + "C002,\"Deux\"trois,,,\n", 3, "closing quote"},
        {"amount of 16 significant digits", head + "C002,Deux,1234567890123.456,,true\n", 2, "15 significant"},
        {"amount beyond the money range", head + "C002,Deux,123456789012345678,,true\n", 2, "Cli_current_bal"},
    };
    for (const auto& c : cases) {
        WriteText(file("bad.csv"), c.text);
        try {
            admin::ImportTable(company(), "cli.DB", file("bad.csv"));
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": imported";
        } catch (const admin::ImportError& e) {
            EXPECT_EQ(e.line(), c.line) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
        }
        // Counted after each case, so that a row left behind is reported under the case that left
        // it.
        EXPECT_EQ(Rows(company(), "cli.DB"), 0) << c.name;
    }
}

// A cell longer than the reader's 1 MB block, quoted, with doubled quotes and
// line breaks, ending at every position around a block's end: the import
// keeps it byte for byte, counts its lines for the next row's messages, and
// the export writes it back as it came.
TEST_F(CsvTest, ACellAcrossReadBlocksComesOverWhole) {
    // Has to equal the reader's block size, or the shifts below miss the block's end.
    constexpr std::size_t kBlock = 1 << 20;
    const std::string head = "Cli_code,Cli_comments\n";
    const std::string start = head + "C001,\"";
    // The size a cell takes in the file, where each quote is written twice.
    auto escapedSize = [](const std::string& t) {
        return t.size() + static_cast<std::size_t>(std::count(t.begin(), t.end(), '"'));
    };
    std::string body;
    // Each round adds 997 letters and then a quote, a CRLF or a comma in turn, at most 999 bytes
    // once escaped. Stopping near kBlock - 2000 therefore leaves about 1,000 bytes for the padding
    // below, whose unsigned length must not go under zero.
    for (int k = 0; escapedSize(body) < kBlock - 2000; ++k) {
        body += std::string(997, static_cast<char>('a' + k % 26));
        body += k % 3 == 0 ? "\"" : k % 3 == 1 ? "\r\n" : ",";
    }
    const int breaks = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
    for (int shift = -3; shift <= 3; ++shift) {
        SCOPED_TRACE(shift);
        // The cell ends with a quote of its own (doubled) and then the closing
        // quote, which lands on the first block's last byte plus `shift`.
        const std::size_t closing = kBlock - 1 + static_cast<std::size_t>(shift + 3) - 3;
        // The x padding fills the cell up to the wanted position. The 2 taken off is the room for
        // the cell's last quote, which is doubled in the file.
        const std::string text = body + std::string(closing - start.size() - escapedSize(body) - 2, 'x') + "\"";
        std::string escaped;
        for (char c : text) escaped += c == '"' ? std::string("\"\"") : std::string(1, c);
        ASSERT_EQ((start + escaped).size(), closing);

        // The second row's code has 11 characters where 10 are allowed. It fails on purpose, to
        // show which line the reader believes it is on after the long cell.
        WriteText(file("big.csv"), start + escaped + "\"\nC0000000002,x\n");
        try {
            admin::ImportTable(company(), "cli.DB", file("big.csv"));
            ADD_FAILURE() << "the long code was taken";
        } catch (const admin::ImportError& e) {
            EXPECT_EQ(e.line(), 3 + breaks) << e.what();
        }
        // The same cell without the bad row. C001 can be imported now because the failed import
        // kept nothing of it.
        WriteText(file("big.csv"), start + escaped + "\"\r\n");
        ASSERT_EQ(admin::ImportTable(company(), "cli.DB", file("big.csv")), 1);
        admin::ExportTable(company(), "cli.DB", file("out.csv"));
        const auto records = admin::ParseCsv(ReadText(file("out.csv")));
        ASSERT_EQ(records.size(), 2u);
        const auto& header = records[0].cells;
        const auto at =
            static_cast<std::size_t>(std::find(header.begin(), header.end(), "Cli_comments") - header.begin());
        ASSERT_LT(at, header.size());
        // EXPECT_TRUE on the comparison keeps a failure from printing two megabyte-long strings.
        EXPECT_TRUE(records[1].cells[at] == text) << "the cell changed on its way";
        db::Database d;
        d.Params().push_back("path=" + company());
        d.Open();
        // Without this the next shift would import C001 a second time and fail on the duplicate
        // key.
        d.EmptyTable("cli.DB");
        d.Close();
    }
}

TEST_F(CsvTest, AMissingTableOrFileIsAClearError) {
    WriteText(file("x.csv"), "A\n1\n");
    EXPECT_THROW(admin::ImportTable(company(), "nosuch.db", file("x.csv")), EDBEngineError);
    EXPECT_THROW(admin::ImportTable(company(), "cli.DB", file("absent.csv")), admin::ImportError);
    EXPECT_THROW(admin::ExportTable(tmp_ / "nowhere", "cli.DB", file("out.csv")), EDBEngineError);
    // The failed export must not have created the folder as a side effect of opening it.
    EXPECT_FALSE(std::filesystem::exists(tmp_ / "nowhere"));
}
