/*
 * Turns the rows of a statement layout table into a StatementLayout: checked page sizes plus a
 * list of elements to place on the page. BuildStatementLayout drives it. MakePageSettings
 * validates the sizes first, then each row gets its band from BandFromCode and its font by row
 * index, and becomes a picture, a data field or a label. The first two characters of a row's field
 * text decide between the last two, since they may hold a code into the parallel lists of
 * FieldMap. Input that cannot give a usable page or logo ends in ELayoutError.
 */
#include "sttm/statement_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "norvane/db/company_files.h"
#include "norvane/db/session.h"
#include "sttm/comma_text.h"

namespace norvane::sttm {
namespace {

// Drops spaces and control characters at both ends. The cast to unsigned char matters: where char
// is signed, bytes above 127 would be negative, compare as below a space and be cut off accented
// text.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The size test comes first because std::equal is given only the end of a, and would read past b
// if b were shorter.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Accepts hexadecimal letters whatever the base; ParseInteger then refuses a digit that does not
// fit its base.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal with an optional sign, or "$" followed by hexadecimal digits.
std::optional<int> ParseInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // The sign is taken off before the "$", so "-$A" reads as -10 while "$-A" is refused.
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    // A lone sign or a lone "$" has no digits and is no number, rather than 0.
    if (s.empty()) return std::nullopt;
    int value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        // The base test turns ordinary words away: in "Da" the D is digit 13, which is not below
        // 10, so the text gives no code and can serve as a label.
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
    }
    return negative ? -value : value;
}

// Codes count from 1 and the list from 0, so code 20 reads list[19]. Returns null for text without
// a code and for a code outside the list. The pointer refers into the caller's list and lasts only
// as long as that list is left unchanged.
const std::string* MapLine(const std::vector<std::string>& list, std::string_view fieldText) {
    const auto code = LayoutFieldCode(fieldText);
    if (!code || *code < 1 || static_cast<std::size_t>(*code) > list.size()) return nullptr;
    return &list[static_cast<std::size_t>(*code - 1)];
}

// The client and transaction tables name their territory and tax fields
// differently from the field list; bind to the fields that exist so that a
// layout asking for them prints what it plainly means (tax 1 is federal).
std::string BoundFieldName(std::string_view listed) {
    listed = Trimmed(listed);
    if (EqualsNoCase(listed, "Cli_territory")) return "Cli_terr";
    if (EqualsNoCase(listed, "Car_tax1")) return "Car_fed_tax";
    if (EqualsNoCase(listed, "Car_tax2")) return "Car_pro_tax";
    return std::string(listed);
}

// The money columns: the lines' amounts, the aging, the total due and the
// total interest (33), which stands in the footer beside the others and must
// line up with them.
bool IsAmountColumn(int code) { return (code >= 20 && code <= 32) || code == 33; }

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A file named in the company directory, found without regard to letter case
// when the exact name is missing.
std::filesystem::path FindNoCase(const std::filesystem::path& dir, const std::string& name) {
    // The exact name is tried first, so when two files differ only in letter case the one spelled
    // as asked wins.
    std::filesystem::path exact = dir / name;
    std::error_code ec;
    if (std::filesystem::exists(exact, ec)) return exact;
    const std::string wanted = LowerCopy(name);
    // With the error code passed in, a directory that cannot be opened gives an empty loop instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (LowerCopy(entry.path().filename().string()) == wanted) return entry.path();
    }
    // Nothing matched, so the path as asked goes back and the caller's failed open can name it in
    // its message.
    return exact;
}

}  // namespace

// Fills two parallel lists in which position n - 1 describes field code n: code 20 is Car_Debit in
// table3, and code 35 is Cli_country in table2. The table runs add up to the 35 fields (7 + 10 + 8
// + 6 + 1 + 2 + 1), so a field inserted in one list needs its table at the same place in the
// other, or later codes read from the wrong table.
FieldMap FieldMap::Designed() {
    FieldMap m;
    m.fields = {"Comp_name",      "Comp_adr1",       "Comp_adr2",     "Comp_city",  "Comp_prov",   "Comp_postal_code",
                "Comp_telephone", "Cli_Code",        "Cli_name",      "Cli_Adr1",   "Cli_adr2",    "Cli_city",
                "Cli_prov",       "Cli_postal_code", "Cli_territory", "Cli_date",   "Cli_fax",     "Car_date",
                "Car_Invoice",    "Car_Debit",       "Car_credit",    "Car_Amount", "Car_Balance", "Car_tax1",
                "Car_tax2",       "curr_1",          "curr_2",        "curr_3",     "curr_4",      "curr_5",
                "Curr_6",         "Car_interest",    "Curr_7",        "Curr_8",     "Cli_country"};
    m.tables.assign(7, "table4");
    m.tables.insert(m.tables.end(), 10, "table2");  // 8..17
    m.tables.insert(m.tables.end(), 8, "table3");   // 18..25
    m.tables.insert(m.tables.end(), 6, "virmem");   // 26..31
    m.tables.push_back("table3");                   // 32
    m.tables.insert(m.tables.end(), 2, "virmem");   // 33, 34
    m.tables.push_back("table2");                   // 35
    return m;
}

// Only the first two characters count, and blanks around them are dropped: "7 " gives 7 and "$F"
// gives 15. The cut also keeps the value small, at most 99, so ParseInteger cannot overflow here.
// Text shorter than two characters is taken whole, and empty text gives no code.
std::optional<int> LayoutFieldCode(std::string_view fieldText) { return ParseInteger(Trimmed(fieldText.substr(0, 2))); }

// An empty result means that the text holds no valid code, or that the map has an empty line
// there. BuildStatementLayout treats both as a label.
std::string layout_field_name(const FieldMap& map, std::string_view fieldText) {
    const std::string* line = MapLine(map.fields, fieldText);
    return line ? *line : std::string{};
}

std::string layout_table_name(const FieldMap& map, std::string_view fieldText) {
    const std::string* line = MapLine(map.tables, fieldText);
    return line ? *line : std::string{};
}

// Only the first character is looked at, in either case, and no blanks are skipped. H and E share
// the page header, F and B the footer. An unknown or empty code gives no band, which makes
// BuildStatementLayout leave the row out.
std::optional<LayoutBand> BandFromCode(std::string_view code) {
    if (code.empty()) return std::nullopt;
    switch (code.front()) {
        case 'H':
        case 'h':
        case 'E':
        case 'e':
            return LayoutBand::PageHeader;
        case 'D':
        case 'd':
            return LayoutBand::Detail;
        case 'F':
        case 'f':
        case 'B':
        case 'b':
            return LayoutBand::Footer;
        default:
            return std::nullopt;
    }
}

// Ignores letter case and surrounding blanks. An unknown or empty name gives None rather than an
// error, so a field map line without a table still yields an element.
SourceTable SourceTableFromName(std::string_view name) {
    name = Trimmed(name);
    if (EqualsNoCase(name, "table1")) return SourceTable::Layout;
    if (EqualsNoCase(name, "table2")) return SourceTable::Clients;
    if (EqualsNoCase(name, "table3")) return SourceTable::Transactions;
    if (EqualsNoCase(name, "table4")) return SourceTable::Company;
    if (EqualsNoCase(name, "virmem")) return SourceTable::Totals;
    return SourceTable::None;
}

int PageSettings::headerPixels() const { return static_cast<int>(std::lround(headerHeight * 96.0)); }

// The header enters through its rounded pixel count, not its raw height. With a detail length of 7
// and a header of 2 the result is 1750 + 2.5 * 192 = 2230.
double PageSettings::pageBreakThreshold() const { return 250.0 * detailLength + 2.5 * headerPixels(); }

PageSettings MakePageSettings(const PageRow& row, std::string_view tableName) {
    // Throws, so none of the checks below goes on after a refusal, and the values copied at the
    // end have passed all of them.
    auto refuse = [&](const std::string& why) {
        throw ELayoutError("The page sizes of the layout table " + std::string(tableName) +
                           " give no usable page: " + why);
    };
    const double values[] = {row.Arecfrm1_page_len, row.Arecfrm1_page_width, row.Arecfrm1_header_len,
                             row.Arecfrm1_detail_len, row.Arecfrm1_footer_len};
    // This has to come before the range checks: each comparison with a NaN is false, so a NaN
    // would pass through all of them.
    for (double v : values) {
        if (!std::isfinite(v)) refuse("a size is not a number");
    }
    if (row.Arecfrm1_page_len <= 0) refuse("the paper length must be above 0");
    if (row.Arecfrm1_page_width <= 0) refuse("the paper width must be above 0");
    if (row.Arecfrm1_header_len < 0 || row.Arecfrm1_footer_len < 0) refuse("a band height is negative");
    if (row.Arecfrm1_detail_len <= 0) refuse("the detail length must be above 0");
    // A page that fits exactly is accepted: header, footer and one detail band may add up to the
    // paper length but not exceed it.
    if (row.Arecfrm1_header_len + row.Arecfrm1_footer_len + PageSettings::kDetailBandHeight > row.Arecfrm1_page_len) {
        refuse("the page header and footer leave no room for a statement line");
    }
    PageSettings p;
    p.paperLength = row.Arecfrm1_page_len;
    p.paperWidth = row.Arecfrm1_page_width;
    // A width of exactly 8.5 is still portrait; 11 is landscape. The paper length plays no part in
    // the choice.
    p.landscape = row.Arecfrm1_page_width > 8.5;
    p.headerHeight = row.Arecfrm1_header_len;
    p.footerHeight = row.Arecfrm1_footer_len;
    p.detailLength = row.Arecfrm1_detail_len;
    return p;
}

std::filesystem::path LogoPicturePathIn(const std::string& pointerText, const std::string& pointerName) {
    // Without a line break find gives npos, and substr then takes the whole text, so a single line
    // works with or without its ending.
    const std::string first = pointerText.substr(0, pointerText.find('\n'));
    const std::vector<std::string> items = SplitCommaText(first);
    if (items.empty() || items.front().empty()) {
        throw ELayoutError("The logo file " + pointerName + " names no picture");
    }
    std::string path = items.front();
    // Turns backslashes into forward slashes so that the path splits into directories on systems
    // where a backslash is an ordinary character: "logos\a.bmp" becomes "logos/a.bmp".
    std::replace(path.begin(), path.end(), '\\', '/');
    return std::filesystem::path(path);
}

// Finds the pointer file through the database session when the company location describes a
// server, otherwise in the directory itself. Both ways end in LogoPicturePathIn, which takes the
// picture from the first line. The second argument there is only the name shown in error messages.
std::filesystem::path ReadLogoPicturePath(const std::filesystem::path& companyDir) {
    const std::string dir = companyDir.string();
    if (db::DescribeServerLocation(dir)) {
        // A company on a database server keeps the pointer with its data.
        const std::string shown = db::ShownLocation(dir) + " (arecfrmI.dat)";
        std::optional<std::string> text;
        try {
            text = db::ReadCompanyFile(dir, "arecfrmI.dat");
        } catch (const std::exception& e) {
            throw ELayoutError("Cannot read the logo file " + shown + ": " + e.what());
        }
        // A missing file is told apart from a failed read: the first comes back as no value, the
        // second as an exception that is rethrown above with the location added.
        if (!text) throw ELayoutError("The company at " + shown + " has no logo file");
        return LogoPicturePathIn(*text, shown);
    }
    const std::filesystem::path file = FindNoCase(companyDir, "arecfrmI.dat");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ELayoutError("Cannot read the logo file " + file.string());
    std::string first;
    std::getline(in, first);
    // Only a real read error counts here. An empty file also makes getline fail, but it is left to
    // LogoPicturePathIn, which reports that no picture is named.
    if (in.bad()) throw ELayoutError("Cannot read the logo file " + file.string());
    return LogoPicturePathIn(first, file.string());
}

// Throws ELayoutError when the page row is missing or its sizes are refused, so a returned layout
// has checked page settings. Elements keep the order of the table rows.
StatementLayout BuildStatementLayout(const LayoutTables& tables, const FieldMap& map,
                                     const std::filesystem::path& companyDir) {
    if (!tables.page) {
        throw ELayoutError("The layout table " + tables.pageTableName + " has no page row");
    }
    StatementLayout layout;
    layout.page = MakePageSettings(*tables.page, tables.pageTableName);

    std::unordered_map<std::int32_t, const FontRow*> fonts;
    // The map points into tables.fonts, which outlives this call. emplace keeps the first entry,
    // so a second font row with the same index is ignored.
    for (const FontRow& f : tables.fonts) fonts.emplace(f.Index, &f);

    // Read at the first picture row and reused for later ones. A layout without a picture never
    // looks for the logo file, so a company without a logo can still use it.
    std::optional<std::filesystem::path> logo;
    for (const LayoutRow& row : tables.rows) {
        const auto band = BandFromCode(row.Arecfrm_band);
        // This test also covers picture rows: a "~" row needs a known band code even though it is
        // then placed in the page header whatever that code says.
        if (!band) continue;
        ElementDescription e;
        e.rowIndex = row.Arecfrm_index;
        if (row.Arecfrm_field == "~") {
            e.kind = ElementKind::Picture;
            e.band = LayoutBand::PageHeader;
            e.top = row.Arecfrm_line;
            e.left = row.Arecfrm_pos;
            if (!logo) logo = ReadLogoPicturePath(companyDir);
            e.picturePath = *logo;
            layout.elements.push_back(std::move(e));
            continue;
        }
        e.band = *band;
        // Detail elements repeat on each statement line, so their own line position is dropped and
        // they sit at the top of the band.
        e.top = *band == LayoutBand::Detail ? 0.0 : row.Arecfrm_line;
        e.left = row.Arecfrm_pos;
        if (auto it = fonts.find(row.Arecfrm_index); it != fonts.end()) {
            const FontRow& f = *it->second;
            // A negative size becomes 0. Any style number other than 1 or 2 is taken as regular.
            e.fontSize = std::max(0, f.Size);
            e.style = f.Style == 1   ? ElementStyle::Bold
                      : f.Style == 2 ? ElementStyle::Underline
                                     : ElementStyle::Regular;
            // A negative width is no width: the element sizes itself.
            if (f.Width > 0) {
                // Widths are stored in pixels at 96 to the inch, so 240 becomes 2.5 inches. A
                // fixed width also turns off the automatic sizing.
                e.width = f.Width / 96.0;
                e.autoSize = false;
            }
        }
        const std::string fieldName = layout_field_name(map, row.Arecfrm_field);
        if (!fieldName.empty()) {
            e.kind = ElementKind::Data;
            // Reading the code without a check is sound here because a field name is found only
            // when LayoutFieldCode gave a value in range.
            e.fieldCode = *LayoutFieldCode(row.Arecfrm_field);
            // fieldName gets the name to bind to, while fieldCode keeps the listed number, which
            // the alignment test below relies on.
            e.fieldName = BoundFieldName(fieldName);
            e.tableName = layout_table_name(map, row.Arecfrm_field);
            e.table = SourceTableFromName(e.tableName);
            if (IsAmountColumn(e.fieldCode)) e.alignment = ElementAlignment::Right;
        } else {
            e.kind = ElementKind::Label;
            // The label shows the whole field text, untrimmed, not just the two characters tested
            // for a code.
            e.caption = row.Arecfrm_field;
        }
        layout.elements.push_back(std::move(e));
    }
    return layout;
}

bool IsEmailLayoutTable(std::string_view name) { return !name.empty() && (name.front() == 'E' || name.front() == 'e'); }

}  // namespace norvane::sttm
