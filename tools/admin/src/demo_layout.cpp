// The demo company's statement layouts and logo pointer.
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo_parts.h"
#include "demo_rows.h"
#include "norvane/admin/demo.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"

namespace norvane::admin::demo {
namespace {

struct LayoutRow {
    const char* field;
    double line, pos;
    const char* band;
    int style, size, width;  // style 1 bold; width in 1/96 inch, 0 = fits its text
};

// A letter-size statement: logo and company at the top left, the statement's
// date, client and page at the top right, the client's address where a window
// envelope shows it, one line per transaction with right-aligned amounts, and
// the aging of the balance with interest and total due at the foot of the
// client's last page.
const std::vector<LayoutRow>& StatementLayout() {
    static const std::vector<LayoutRow> rows = {
        {"~", 0.35, 0.45, "H", 0, 0, 0},
        {"01", 0.38, 2.0, "H", 1, 14, 0},
        {"02", 0.66, 2.0, "H", 0, 9, 0},
        {"03", 0.82, 2.0, "H", 0, 9, 0},
        {"04", 0.98, 2.0, "H", 0, 9, 0},
        {"05", 1.14, 2.0, "H", 0, 9, 0},
        {"06", 1.14, 2.35, "H", 0, 9, 0},
        {"07", 1.30, 2.0, "H", 0, 9, 0},
        {"STATEMENT OF ACCOUNT", 0.38, 5.2, "H", 1, 14, 0},
        {"État de compte", 0.64, 5.2, "H", 0, 10, 0},
        {"Date", 0.98, 5.2, "H", 1, 9, 0},
        {"16", 0.98, 6.3, "H", 0, 9, 0},
        {"Client", 1.14, 5.2, "H", 1, 9, 0},
        {"08", 1.14, 6.3, "H", 0, 9, 0},
        {"Page", 1.30, 5.2, "H", 1, 9, 0},
        {"34", 1.30, 6.3, "H", 0, 9, 0},
        {"09", 1.85, 0.9, "H", 1, 10, 0},
        {"10", 2.04, 0.9, "H", 0, 9, 0},
        {"11", 2.20, 0.9, "H", 0, 9, 0},
        {"12", 2.36, 0.9, "H", 0, 9, 0},
        {"13", 2.36, 2.3, "H", 0, 9, 0},
        {"14", 2.52, 0.9, "H", 0, 9, 0},
        {"35", 2.68, 0.9, "H", 0, 9, 0},
        // Column headings end where the amounts under them end; the rule
        // below them is made of pieces that meet end to end (30 underscores
        // of 9 points are 2.0856 in long) and clears the headings' line.
        {"Date", 3.05, 0.5, "H", 1, 9, 0},
        {"Invoice", 3.05, 1.45, "H", 1, 9, 0},
        {"Debit", 3.05, 3.44, "H", 1, 9, 0},
        {"Credit", 3.05, 4.44, "H", 1, 9, 0},
        {"Balance", 3.05, 5.48, "H", 1, 9, 0},
        {"Interest", 3.05, 6.65, "H", 1, 9, 0},
        {"______________________________", 3.20, 0.5, "H", 0, 9, 0},
        {"______________________________", 3.20, 2.5856, "H", 0, 9, 0},
        {"______________________________", 3.20, 4.6711, "H", 0, 9, 0},
        {"_____", 3.20, 6.7567, "H", 0, 9, 0},
        {"18", 0, 0.5, "D", 0, 9, 0},
        {"19", 0, 1.45, "D", 0, 9, 0},
        {"20", 0, 2.75, "D", 0, 9, 96},
        {"21", 0, 3.8, "D", 0, 9, 96},
        {"23", 0, 4.95, "D", 0, 9, 96},
        {"32", 0, 6.1, "D", 0, 9, 96},
        // The aging: each amount right-aligned in a 1-inch box that ends
        // where its heading ends.
        {"______________________________", 0.0, 0.35, "F", 0, 9, 0},
        {"______________________________", 0.0, 2.4356, "F", 0, 9, 0},
        {"______________________________", 0.0, 4.5211, "F", 0, 9, 0},
        {"___________________", 0.0, 6.6067, "F", 0, 9, 0},
        {"Current", 0.22, 0.954, "F", 1, 8, 0},
        {"Over 30 days", 0.22, 1.714, "F", 1, 8, 0},
        {"Over 60 days", 0.22, 2.764, "F", 1, 8, 0},
        {"Over 90 days", 0.22, 3.814, "F", 1, 8, 0},
        {"Over 120 days", 0.22, 4.802, "F", 1, 8, 0},
        {"Interest", 0.22, 6.205, "F", 1, 8, 0},
        {"Total due", 0.22, 7.418, "F", 1, 8, 0},
        {"26", 0.40, 0.35, "F", 0, 9, 96},
        {"27", 0.40, 1.40, "F", 0, 9, 96},
        {"28", 0.40, 2.45, "F", 0, 9, 96},
        {"29", 0.40, 3.50, "F", 0, 9, 96},
        {"30", 0.40, 4.55, "F", 0, 9, 96},
        {"33", 0.40, 5.60, "F", 0, 9, 96},
        {"31", 0.40, 6.8583, "F", 1, 10, 100},
        {"Thank you for your business.", 0.85, 0.4, "F", 0, 8, 0},
        {"Merci de votre confiance.", 1.00, 0.4, "F", 0, 8, 0},
        {"Interest on overdue invoices.", 0.85, 4.6, "F", 0, 8, 0},
        {"Intérêts sur factures échues.", 1.00, 4.6, "F", 0, 8, 0},
    };
    return rows;
}

}  // namespace

void WriteLayout(const std::string& dir, const char* rowsTable, const char* pageTable, const char* fontTable) {
    {
        db::Table rows("layout");
        rows.SetDatabaseName(dir);
        rows.SetTableName(rowsTable);
        rows.Open();
        db::Table fonts("fonts");
        fonts.SetDatabaseName(dir);
        fonts.SetTableName(fontTable);
        fonts.Open();
        for (const auto& r : StatementLayout()) {
            rows.Append();
            rows.FieldByName("Arecfrm_field").SetAsString(r.field);
            rows.FieldByName("Arecfrm_line").SetAsFloat(r.line);
            rows.FieldByName("Arecfrm_pos").SetAsFloat(r.pos);
            rows.FieldByName("Arecfrm_band").SetAsString(r.band);
            rows.Post();
            if (r.size == 0) continue;  // the logo takes no font
            const int index = rows.FieldByName("Arecfrm_index").AsInteger();
            fonts.Append();
            fonts.FieldByName("Index").SetAsInteger(index);
            fonts.FieldByName("Style").SetAsInteger(r.style);
            fonts.FieldByName("Size").SetAsInteger(r.size);
            fonts.FieldByName("Width").SetAsInteger(r.width);
            fonts.FieldByName("Fontname").SetAsString("Arial");
            fonts.Post();
        }
    }
    RowWriter page(dir, pageTable);
    page.Add({{"Arecfrm1_page_len", 11.0},
              {"Arecfrm1_page_width", 8.5},
              {"Arecfrm1_header_len", 3.35},
              {"Arecfrm1_detail_len", 5.9},
              {"Arecfrm1_footer_len", 1.5}});
    page.Commit();
}

// The logo file names the picture in its first line, quoted so that a folder
// with blanks in its name survives the comma-text split.
void WriteLogoPointer(const std::string& company, const std::string& picture) {
    std::string quoted = "\"";
    for (char c : picture) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += "\"";
    std::ofstream out(company + "/arecfrmI.dat", std::ios::binary | std::ios::trunc);
    out << quoted << "\r\n";
    if (!out) throw std::runtime_error("cannot write " + company + "/arecfrmI.dat");
}

}  // namespace norvane::admin::demo
