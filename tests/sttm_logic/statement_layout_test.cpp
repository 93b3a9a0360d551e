/*
 * Checks how the rows of a statement layout become positioned elements, and the helpers behind
 * that: field codes, page sizes and comma text. The tests on the fixture fill rows, fonts and
 * sometimes a logo file in a scratch folder, then call Build, which hands all of it to
 * BuildStatementLayout. Elements are looked up by index, so they must come out in the order the
 * rows were added. The plain tests at the end call the helpers directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "sttm/comma_text.h"
#include "sttm/statement_layout.h"

namespace norvane::sttm {
namespace {

namespace fs = std::filesystem;

class LayoutTest : public ::testing::Test {
protected:
    fs::path dir;
    std::vector<LayoutRow> rows;
    std::vector<FontRow> fonts;
    PageRow page{11, 8.5, 2, 6, 1.5};

    void SetUp() override {
        // Process id and test name together keep tests running at the same time out of each
        // other's folders, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("sttm_layout_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    void WriteLogoFile(const std::string& name, const std::string& content) {
        // Binary mode writes line ends such as CRLF exactly as given. The stream is a temporary,
        // so the file is flushed and closed before Build reads it.
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    void AddRow(std::string field, std::string band, double line = 0.5, double pos = 1.25) {
        // Rows are numbered from 1 in the order added; a FontRow applies to the row whose number
        // it carries.
        rows.push_back(
            LayoutRow{static_cast<std::int32_t>(rows.size() + 1), std::move(field), line, pos, std::move(band)});
    }
    StatementLayout Build() {
        return BuildStatementLayout(LayoutTables{rows, page, fonts, "arecfrm1.db"}, FieldMap::Designed(), dir);
    }
};

TEST_F(LayoutTest, ElementsFromRows) {
    AddRow("09Client", "d", 3.0);
    AddRow("Total due", "B", 0.25, 4.5);
    AddRow("12 Main Street", "H");
    AddRow("36 Extra", "h");
    AddRow("0 zero", "F");
    AddRow("$1", "E");
    AddRow(" 9", "e");
    AddRow("Client", "H");
    fonts.push_back(FontRow{1, 1, 12, 192, "Times"});
    fonts.push_back(FontRow{2, 2, 9, 0, ""});
    const auto layout = Build();
    ASSERT_EQ(layout.elements.size(), 8u);

    const auto& client = layout.elements[0];
    EXPECT_EQ(client.kind, ElementKind::Data);
    EXPECT_EQ(client.band, LayoutBand::Detail);
    // A detail row's line is not used as its top: 3.0 goes in and 0 comes out, while the footer
    // row below keeps its 0.25.
    EXPECT_EQ(client.top, 0.0);
    EXPECT_EQ(client.left, 1.25);
    EXPECT_EQ(client.fieldName, "Cli_name");
    EXPECT_EQ(client.table, SourceTable::Clients);
    EXPECT_EQ(client.fontSize, 12);
    EXPECT_EQ(client.style, ElementStyle::Bold);
    // Font widths are in units of 1/96: 192 / 96 = 2.0. The second font row has width 0, which
    // makes its element size itself instead.
    EXPECT_DOUBLE_EQ(client.width, 2.0);
    EXPECT_FALSE(client.autoSize);

    const auto& total = layout.elements[1];
    EXPECT_EQ(total.kind, ElementKind::Label);
    EXPECT_EQ(total.band, LayoutBand::Footer);
    EXPECT_EQ(total.caption, "Total due");
    EXPECT_EQ(total.top, 0.25);
    EXPECT_EQ(total.left, 4.5);
    EXPECT_EQ(total.style, ElementStyle::Underline);
    EXPECT_TRUE(total.autoSize);

    const auto& street = layout.elements[2];
    EXPECT_EQ(street.kind, ElementKind::Data);
    // Text that starts with a valid code is data even when it reads like a caption: "12" is taken
    // and " Main Street" is dropped.
    EXPECT_EQ(street.fieldCode, 12);
    EXPECT_EQ(street.fieldName, "Cli_city");
    EXPECT_EQ(street.fontSize, 0);  // no font row
    EXPECT_EQ(street.style, ElementStyle::Regular);
    EXPECT_TRUE(street.autoSize);

    // Only codes 1 to 35 name a field, so 36 and 0 leave their rows as labels with the whole text
    // as caption.
    EXPECT_EQ(layout.elements[3].kind, ElementKind::Label);
    EXPECT_EQ(layout.elements[3].caption, "36 Extra");
    EXPECT_EQ(layout.elements[4].kind, ElementKind::Label);
    EXPECT_EQ(layout.elements[4].caption, "0 zero");
    EXPECT_EQ(layout.elements[5].fieldName, "Comp_name");
    EXPECT_EQ(layout.elements[5].table, SourceTable::Company);
    EXPECT_EQ(layout.elements[6].fieldName, "Cli_name");
    EXPECT_EQ(layout.elements[7].kind, ElementKind::Label);
}

TEST_F(LayoutTest, RowsWithUnknownBandsAddNothing) {
    AddRow("Kept", "H");
    AddRow("No band", "");
    AddRow("Odd band", "X");
    // The folder has no logo file, and a logo row that is kept would then throw, so this row has
    // to be dropped for its band before the file matters.
    AddRow("~", "Q");
    const auto layout = Build();
    ASSERT_EQ(layout.elements.size(), 1u);
    EXPECT_EQ(layout.elements[0].caption, "Kept");
}

TEST_F(LayoutTest, LogoRowGoesToThePageHeaderWithThePictureNamedByTheLogoFile) {
    // Only the first item of the first line counts. The quotes keep the space inside the path, and
    // its backslashes come out as forward slashes.
    WriteLogoFile("ARECFRMI.DAT", "\"c:\\logos\\big logo.bmp\",second\r\nignored\n");
    AddRow("~", "D", 0.75, 2.5);
    const auto layout = Build();
    ASSERT_EQ(layout.elements.size(), 1u);
    const auto& logo = layout.elements[0];
    EXPECT_EQ(logo.kind, ElementKind::Picture);
    EXPECT_EQ(logo.band, LayoutBand::PageHeader);
    EXPECT_EQ(logo.top, 0.75);
    EXPECT_EQ(logo.left, 2.5);
    EXPECT_EQ(logo.picturePath, fs::path("c:/logos/big logo.bmp"));
}

TEST_F(LayoutTest, MissingOrEmptyLogoFileIsAnError) {
    AddRow("~", "H");
    EXPECT_THROW(Build(), ELayoutError);
    WriteLogoFile("arecfrmI.dat", "");
    EXPECT_THROW(Build(), ELayoutError);
    WriteLogoFile("arecfrmI.dat", "  \n");
    EXPECT_THROW(Build(), ELayoutError);
}

TEST_F(LayoutTest, MisnamedFieldsBindToTheFieldsTheTablesHave) {
    AddRow("15", "H");
    AddRow("24", "D");
    AddRow("25", "D");
    const auto layout = Build();
    EXPECT_EQ(layout.elements[0].fieldName, "Cli_terr");
    EXPECT_EQ(layout.elements[1].fieldName, "Car_fed_tax");
    EXPECT_EQ(layout.elements[2].fieldName, "Car_pro_tax");
}

TEST_F(LayoutTest, TranslatedMapListsAreReadLineByLine) {
    FieldMap map = FieldMap::Designed();
    // Codes count from 1 and the lists from 0, so index 8 holds code 9. Blanks around an entry are
    // trimmed and table names match in any letter case, but the field name keeps the case of the
    // list.
    map.fields[8] = "cli_name ";  // a list line as a translation may leave it
    map.tables[8] = " TABLE2";
    AddRow("9", "H");
    const auto layout = BuildStatementLayout(LayoutTables{rows, page, fonts, "arecfrm1.db"}, map, dir);
    EXPECT_EQ(layout.elements[0].fieldName, "cli_name");
    EXPECT_EQ(layout.elements[0].table, SourceTable::Clients);
}

TEST_F(LayoutTest, AmountColumnsAreRightAligned) {
    for (int code = 18; code <= 35; ++code) AddRow(std::to_string(code), "D");
    const auto layout = Build();
    for (const auto& e : layout.elements) {
        // The total interest (33) lines up with the other amounts of the footer.
        const bool amount = (e.fieldCode >= 20 && e.fieldCode <= 32) || e.fieldCode == 33;
        // Comparing the two truth values checks both directions: codes 20 to 33 must be
        // right-aligned, and 18, 19, 34 and 35 must not be.
        EXPECT_EQ(e.alignment == ElementAlignment::Right, amount) << e.fieldCode;
    }
    // The rows start at code 18, so code 34 sits at index 16.
    EXPECT_EQ(layout.elements[34 - 18].table, SourceTable::Totals);
}

TEST(FieldCodes, ReadFromTheFirstTwoCharacters) {
    const FieldMap map = FieldMap::Designed();
    ASSERT_EQ(map.fields.size(), 35u);
    ASSERT_EQ(map.tables.size(), 35u);
    // Two characters are read, blanks around the digit are allowed and "$" marks hexadecimal, so
    // "$A" is 10. "1.5" fails because "1." is no whole number. Range is not checked here: -1 and
    // 99 are returned as read.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"9 Client name", 9},
        {"09", 9},
        {" 9", 9},
        {"$1", 1},
        {"$A", 10},
        {"+3", 3},
        {"-1", -1},
        {"Client", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"1.5", std::nullopt},
        {"~", std::nullopt},
        {"99 Rue", 99},
        {"\xc3\xa9t\xc3\xa9", std::nullopt},
        {"\t7", 7},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(LayoutFieldCode(text), code) << text;
    EXPECT_EQ(layout_field_name(map, "35"), "Cli_country");
    EXPECT_EQ(layout_table_name(map, "32"), "table3");
    // Codes outside the lists, above or below, give an empty name rather than an error.
    EXPECT_EQ(layout_table_name(map, "36"), "");
    EXPECT_EQ(layout_field_name(map, "-1"), "");
}

TEST(PageSetup, OrientationSizesAndThreshold) {
    PageSettings portrait = MakePageSettings(PageRow{11, 8.5, 2, 6, 1}, "arecfrm1.db");
    EXPECT_FALSE(portrait.landscape);
    // A page is landscape once its width exceeds its length, here 8.6 against 8.5.
    EXPECT_TRUE(MakePageSettings(PageRow{8.5, 8.6, 1, 5, 1}, "arecfrm1.db").landscape);
    EXPECT_EQ(portrait.headerPixels(), 192);
    EXPECT_DOUBLE_EQ(portrait.pageBreakThreshold(), 1980.0);
    EXPECT_FALSE(portrait.breakBeforeLine(1979.9));
    // The threshold itself already breaks the page; only positions below it stay.
    EXPECT_TRUE(portrait.breakBeforeLine(1980.0));
}

TEST(PageSetup, UnusableSizesAreRefusedNamingTheTable) {
    // Each row but the last spoils one value with a zero or a negative. The last has only positive
    // values, but a length of 3 is too short for the other sizes.
    const PageRow bad[] = {{0, 8.5, 2, 6, 1},  {11, -1, 2, 6, 1},   {11, 8.5, -2, 6, 1},
                           {11, 8.5, 2, 0, 1}, {11, 8.5, 2, 6, -1}, {3, 8.5, 2, 6, 1}};
    for (const auto& row : bad) {
        try {
            MakePageSettings(row, "Earecfrm1.db");
            // Reached only when nothing was thrown. The catch is written out because the message
            // must be checked for the table name.
            ADD_FAILURE() << "accepted page length " << row.Arecfrm1_page_len;
        } catch (const ELayoutError& e) {
            EXPECT_NE(std::string(e.what()).find("Earecfrm1.db"), std::string::npos);
        }
    }
    EXPECT_THROW(BuildStatementLayout(LayoutTables{{}, std::nullopt, {}, "arecfrm1.db"}, FieldMap::Designed(), "."),
                 ELayoutError);
}

TEST(CommaText, Splits) {
    using V = std::vector<std::string>;
    // Outside quotes a space separates items just as a comma does, yet spaces around a comma add
    // no empty item. Two commas in a row do, an empty text gives no items at all, and an unclosed
    // quote runs to the end.
    const std::pair<const char*, V> cases[] = {
        {"a,b c", V{"a", "b", "c"}},
        {"  \"x, y\" , z", V{"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", V{"say \"hi\""}},
        {"a,,b", V{"a", "", "b"}},
        {"", V{}},
        {"\"open", V{"open"}},
        {"c:\\logo.bmp", V{"c:\\logo.bmp"}},
    };
    for (const auto& [text, items] : cases) EXPECT_EQ(SplitCommaText(text), items) << text;
}

}  // namespace
}  // namespace norvane::sttm
