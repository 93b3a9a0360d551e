#pragma once
// The statement layout, read from the company's three layout tables and the
// two field-map lists, as element descriptions and page settings. The report
// engine only draws what this yields.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "norvane/rtl/exceptions.h"

namespace norvane::sttm {

// A layout that cannot make a usable page, or a logo that cannot be read.
class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

// arecfrm.DB (or Earecfrm.db): one row per printed element.
struct LayoutRow {
    std::int32_t Arecfrm_index = 0;
    std::string Arecfrm_field;
    double Arecfrm_line = 0;  // inches from the top of the band
    double Arecfrm_pos = 0;   // inches from the left of the band
    std::string Arecfrm_band;
};

// arecfrm1.db: the first row counts. Inches.
struct PageRow {
    double Arecfrm1_page_len = 11;
    double Arecfrm1_page_width = 8.5;
    double Arecfrm1_header_len = 0;
    double Arecfrm1_detail_len = 0;
    double Arecfrm1_footer_len = 0;
};

// arecfrm2.DB: one row per layout row, keyed by Index.
struct FontRow {
    std::int32_t Index = 0;
    std::int32_t Style = 0;  // 1 bold, 2 underlined, other regular
    std::int32_t Size = 0;   // points
    std::int32_t Width = 0;  // 1/96 inch; 0 = size to content
    std::string Fontname;    // not applied: every element uses Arial
};

// The two field-map lists: line n of each (1-based) serves field code n.
struct FieldMap {
    std::vector<std::string> tables;  // Memo1
    std::vector<std::string> fields;  // Memo2

    // The 35 lines of each list as designed.
    static FieldMap Designed();
};

// A field code read from a layout text: its first two characters, trimmed, as
// a decimal integer with optional sign or "$" hexadecimal. Empty when none.
std::optional<int> LayoutFieldCode(std::string_view fieldText);
// The map lookups; empty string when the text carries no code with a line.
std::string layout_field_name(const FieldMap& map, std::string_view fieldText);
std::string layout_table_name(const FieldMap& map, std::string_view fieldText);

enum class LayoutBand { PageHeader, Detail, Footer };
// By the first character of the band code; empty for an empty or unknown code.
std::optional<LayoutBand> BandFromCode(std::string_view bandCode);

enum class ElementKind { Data, Label, Picture };
enum class ElementStyle { Regular, Bold, Underline };
enum class ElementAlignment { Left, Right };
// The record a data element reads: "table1" the layout row, "table2" the
// client, "table3" the listed transaction, "table4" the company, "virmem" the
// totals record; anything else binds to nothing and prints nothing.
enum class SourceTable { None, Layout, Clients, Transactions, Company, Totals };
SourceTable SourceTableFromName(std::string_view tableName);

struct ElementDescription {
    ElementKind kind = ElementKind::Label;
    LayoutBand band = LayoutBand::PageHeader;
    std::int32_t rowIndex = 0;  // Arecfrm_index of the row it came from
    // Data element
    int fieldCode = 0;
    SourceTable table = SourceTable::None;
    std::string tableName;  // as the map gives it
    std::string fieldName;  // the field to show, matched without regard to case
    // Label
    std::string caption;
    // Picture
    std::filesystem::path picturePath;
    // Placement and look (inches, points)
    double top = 0;
    double left = 0;
    int fontSize = 0;  // 0: no font row (the drawing layer decides)
    ElementStyle style = ElementStyle::Regular;
    double width = 0;  // inches, when not auto-sized
    bool autoSize = true;
    ElementAlignment alignment = ElementAlignment::Left;
};

struct PageSettings {
    double paperLength = 11;  // inches
    double paperWidth = 8.5;
    bool landscape = false;   // paper width above 8.5 inches
    double headerHeight = 0;  // page header band
    double footerHeight = 0;  // page footer band
    double detailLength = 0;  // area for statement lines below the header
    static constexpr double kDetailBandHeight = 1.0 / 6.0;

    // Header height in screen pixels (96 per inch), as the page-break rule uses it.
    int headerPixels() const;
    // Vertical position, in tenths of a millimetre from the top of the paper, at
    // or beyond which a statement line starts a new page: 250 per inch of detail
    // length plus 2.5 per pixel of header height.
    double pageBreakThreshold() const;
    bool breakBeforeLine(double currentYTenthsMm) const { return currentYTenthsMm >= pageBreakThreshold(); }
};

// Reads the page row; refuses sizes that give no usable page, naming the table.
PageSettings MakePageSettings(const PageRow& row, std::string_view tableName);

// Finds the logo file "arecfrmI.dat" in the company directory (letter case
// ignored when the exact name is missing), reads its first line as comma-text
// and returns its first item as a path, Windows separators turned to "/".
// Throws ELayoutError when the file is missing, unreadable or names nothing.
// A company on a database server keeps arecfrmI.dat with its data; it is read
// from there by the same rules.
std::filesystem::path ReadLogoPicturePath(const std::filesystem::path& companyDir);
// The same rule on the pointer's text (its first line); `pointerName` names it
// in the message.
std::filesystem::path LogoPicturePathIn(const std::string& pointerText, const std::string& pointerName);

struct StatementLayout {
    PageSettings page;
    std::vector<ElementDescription> elements;
};

struct LayoutTables {
    std::span<const LayoutRow> rows;            // in table order
    std::optional<PageRow> page;                // the first page row; empty when the table has none
    std::span<const FontRow> fonts;             // any order
    std::string pageTableName = "arecfrm1.db";  // for messages
};

// Builds the layout: one element per row whose band code is known. The logo
// file is read only when a "~" row asks for it.
StatementLayout BuildStatementLayout(const LayoutTables& tables, const FieldMap& map,
                                     const std::filesystem::path& companyDir);

// An e-mail run's layout tables begin with "E".
bool IsEmailLayoutTable(std::string_view layoutTableName);

}  // namespace norvane::sttm
