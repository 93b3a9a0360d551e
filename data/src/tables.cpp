/*
 * Describes the structure of the program's tables: fields, sizes, primary indexes and the place,
 * company or shared, where each belongs. Short helpers make the field definitions, one function
 * per table shape assembles them, and Build gathers the lot. AllTables keeps that list for the
 * life of the program, and TablesOf and FindTable select from it. Language tables stay outside the
 * list, because their name comes from the caller.
 */
#include "norvane/data/tables.h"

#include <algorithm>
#include <cctype>

namespace norvane::data {
namespace {

using db::FieldDef;
using db::FieldType;
using db::IndexDef;
using db::TableDef;

// Only the text makers, this one and Memo, take a size; the other makers pass 0. A field is
// optional unless the caller passes true, as Cli_code does.
FieldDef S(std::string n, int size, bool required = false) { return {std::move(n), FieldType::String, size, required}; }
FieldDef I(std::string n, bool required = false) { return {std::move(n), FieldType::Integer, 0, required}; }
FieldDef F(std::string n) { return {std::move(n), FieldType::Float, 0, false}; }
FieldDef M(std::string n) { return {std::move(n), FieldType::Money, 0, false}; }
FieldDef D(std::string n) { return {std::move(n), FieldType::Date, 0, false}; }
FieldDef T(std::string n) { return {std::move(n), FieldType::Timestamp, 0, false}; }
FieldDef B(std::string n) { return {std::move(n), FieldType::Boolean, 0, false}; }
FieldDef Memo(std::string n, int size) { return {std::move(n), FieldType::Memo, size, false}; }
FieldDef A(std::string n) { return {std::move(n), FieldType::AutoInc, 0, false}; }

// A primary index is marked unique as well. The order of the fields is the order of the key, and
// the index gets no name here.
IndexDef Primary(std::vector<std::string> fields) {
    IndexDef ix;
    ix.fields = std::move(fields);
    ix.primary = true;
    ix.unique = true;
    return ix;
}

// Appends prefix + i + suffix for i in [from, to].
void Series(std::vector<FieldDef>& out, const std::string& prefix, int from, int to, const std::string& suffix,
            FieldDef (*make)(std::string)) {
    // Both ends are included: prefix "Ctrl_pro_rate" with 1 to 10 gives ten fields, Ctrl_pro_rate1
    // to Ctrl_pro_rate10. When from is greater than to, nothing is added.
    for (int i = from; i <= to; ++i) out.push_back(make(prefix + std::to_string(i) + suffix));
}
void StringSeries(std::vector<FieldDef>& out, const std::string& prefix, int from, int to, const std::string& suffix,
                  int size) {
    // Separate from Series because the plain function pointer there takes a name only and has no
    // way to carry the size.
    for (int i = from; i <= to; ++i) out.push_back(S(prefix + std::to_string(i) + suffix, size));
}

// The readers in this namespace bind to these columns by name, so a rename here must be matched
// there. Only the code, which is also the primary key, is required.
TableDef Cli() {
    TableDef t{tbl::kCli, {}, {}};
    auto& f = t.fields;
    f = {S("Cli_code", 10, true), S("Cli_name", 60),         S("Cli_adr1", 40),         S("Cli_adr2", 40),
         S("Cli_city", 40),       S("Cli_prov", 40),         S("Cli_country", 40),      S("Cli_postal_code", 30),
         S("Cli_tel", 30),        S("Cli_fax", 30),          S("Cli_contact", 40),      S("Cli_contact_tel", 30),
         S("Cli_email", 60),      S("Cli_charge_to", 12),    S("Cli_salesrep", 12),     S("Cli_terr", 12),
         S("Cli_language", 1),    S("Cli_bank", 40),         S("Cli_bank_manager", 40), S("Cli_bank_tel", 30),
         I("Cli_terms"),          Memo("Cli_ship_via", 40),  D("Cli_date_created"),     D("Cli_date_last_sale"),
         D("Cli_date_last_pmt"),  B("Cli_tax_fed"),          B("Cli_tax_pro"),          B("Cli_po_req"),
         I("Cli_du_days"),        I("Cli_credit_limit"),     I("Cli_price_list"),       F("Cli_discount"),
         M("Cli_current_bal"),    D("Cli_nsf_date"),         M("Cli_last_sale"),        M("Cli_sales_mth"),
         M("Cli_sales_ytd"),      Memo("Cli_comments", 200), S("Cli_user", 10),         T("Cli_stamp"),
         I("Cli_currency"),       B("Cli_credit_hold"),      B("Cli_block_orders"),     B("Cli_email_statement"),
         B("Cli_email_invoice"),  I("Cli_accnt1"),           I("Cli_accnt2"),           I("Cli_accnt3"),
         I("Cli_copies"),         S("Cli_format1", 40),      S("Cli_format2", 40),      S("Cli_format3", 40)};
    t.indexes = {Primary({"Cli_code"})};
    return t;
}

// car.DB and carh.db share their structure. The primary index lists a client's
// lines by invoice number, the lines of one invoice in the order they were
// entered, which is the order "Invoice number" prints and the detail links use.
TableDef Car(const char* name) {
    TableDef t{name, {}, {}};
    t.fields = {S("Car_client", 10), S("Car_invoice", 10), S("Car_ref", 10),  D("Car_date"),         S("Car_type", 1),
                A("Car_seq"),        D("Car_du_date"),     M("Car_amount"),   Memo("Car_memo", 200), S("Car_slsm", 10),
                M("Car_pro_tax"),    M("Car_fed_tax"),     S("Car_user", 10), T("Car_stamp")};
    // The automatic Car_seq closes the key, so several lines with the same client and invoice
    // number can stand side by side without breaking its uniqueness.
    t.indexes = {Primary({"Car_client", "Car_invoice", "Car_seq"})};
    return t;
}

// The single-row helpers and the numbered series append in turn, so the order of these statements
// is the order of the columns in the definition. Moving a line moves its columns.
TableDef Ctrl() {
    TableDef t{tbl::kCtrl, {}, {}};
    auto& f = t.fields;
    f.push_back(I("Ctrl_record_no"));
    f.push_back(S("Ctrl_fed_tax_no", 20));
    f.push_back(S("Ctrl_pro_tax_no", 20));
    for (const char* n :
         {"Ctrl_date_fmt", "Ctrl_periods", "Ctrl_gl_period", "Ctrl_ar_period", "Ctrl_ap_period", "Ctrl_fa_period"})
        f.push_back(I(n));
    for (const char* n : {"Ctrl_eom_gl", "Ctrl_eom_ar", "Ctrl_eom_ap", "Ctrl_eom_fa", "Ctrl_eom_pa"}) f.push_back(B(n));
    f.push_back(F("Ctrl_fed_rate"));
    // F takes nothing but a name, so it fits the function pointer directly.
    Series(f, "Ctrl_pro_rate", 1, 10, "", F);
    f.push_back(D("Ctrl_payroll_start_date"));
    for (const char* n : {"Ctrl_ar_accnt", "Ctrl_Pro_tax_accnt", "Ctrl_fed_tax_accnt"}) f.push_back(I(n));
    Series(f, "Ctrl_sales_accnt", 1, 8, "", [](std::string n) { return I(std::move(n)); });
    Series(f, "Ctrl_cr_accnt", 1, 8, "", [](std::string n) { return I(std::move(n)); });
    f.push_back(I("Ctrl_ar_bal_for"));
    f.push_back(B("Ctrl_ar_histo"));
    f.push_back(I("Ctrl_ar_invoiceno"));
    Series(f, "Ctrl_bank_accnt", 1, 5, "", [](std::string n) { return I(std::move(n)); });
    Series(f, "Ctrl_ar_days", 1, 5, "", [](std::string n) { return I(std::move(n)); });
    StringSeries(f, "Ctrl_ar_dname", 1, 5, "", 12);
    f.push_back(I("Ctrl_ap_accnt"));
    Series(f, "Ctrl_ap_purch_accnt", 1, 8, "", [](std::string n) { return I(std::move(n)); });
    Series(f, "Ctrl_ap_disb_accnt", 1, 8, "", [](std::string n) { return I(std::move(n)); });
    Series(f, "Ctrl_ap_days", 1, 5, "", [](std::string n) { return I(std::move(n)); });
    StringSeries(f, "Ctrl_ap_dname", 1, 5, "", 12);
    f.push_back(B("Ctrl_ap_histo"));
    Series(f, "Ctrl_ap_chqno", 1, 5, "", [](std::string n) { return I(std::move(n)); });
    for (const char* n : {"Ctrl_fa_invoice", "Ctrl_fa_order", "Ctrl_fa_quote", "Ctrl_fa_backorder"}) f.push_back(I(n));
    StringSeries(f, "Ctrl_pl_name", 1, 5, "", 15);
    f.push_back(S("Ctrl_alt_key1", 15));
    f.push_back(S("Ctrl_alt_key2", 15));
    StringSeries(f, "Ctrl_pmt_name", 1, 10, "", 15);
    Series(f, "Ctrl_pmt_accnt", 1, 10, "", [](std::string n) { return I(std::move(n)); });
    f.push_back(I("Ctrl_general_sales_accnt"));
    // The three series share a prefix and differ by suffix. The columns are therefore grouped by
    // kind, not by currency: Ctrl_curr1_name to Ctrl_curr4_name come first, then the four _rate
    // columns, then the four _sign columns.
    StringSeries(f, "Ctrl_curr", 1, 4, "_name", 30);
    Series(f, "Ctrl_curr", 1, 4, "_rate", F);
    StringSeries(f, "Ctrl_curr", 1, 4, "_sign", 2);
    f.push_back(I("Ctrl_ArCopies"));
    t.indexes = {Primary({"Ctrl_record_no"})};
    return t;
}

// Serves two tables, kArecfrm and kEarecfrm, so a change here alters both. The key is an automatic
// number, which leaves the same field name free to occur in several rows.
TableDef Layout(const char* name) {
    TableDef t{name, {}, {}};
    t.fields = {A("Arecfrm_index"), S("Arecfrm_field", 30), F("Arecfrm_line"), F("Arecfrm_pos"), S("Arecfrm_band", 10)};
    t.indexes = {Primary({"Arecfrm_index"})};
    return t;
}

// Has no index at all, unlike the layout and font tables that go with it, so nothing in the
// definition identifies a row or stops a second one.
TableDef PageSizes(const char* name) {
    return TableDef{name,
                    {F("Arecfrm1_page_len"), F("Arecfrm1_page_width"), F("Arecfrm1_header_len"),
                     F("Arecfrm1_detail_len"), F("Arecfrm1_footer_len")},
                    {}};
}

// The field names carry no table prefix here, so "Index" and "Size" are plain column names that
// code working with the table must use exactly as written.
TableDef Fonts(const char* name) {
    TableDef t{name, {I("Index"), I("Style"), I("Size"), I("Width"), S("Fontname", 30)}, {}};
    t.indexes = {Primary({"Index"})};
    return t;
}

TableDef Comp() {
    TableDef t{tbl::kComp,
               {I("Comp_Code", true), S("Comp_Name", 60), S("Comp_Adr1", 40), S("Comp_adr2", 40), S("Comp_city", 40),
                S("Comp_Prov", 40), S("Comp_Country", 40), S("Comp_Postal_code", 30), S("Comp_telephone", 30),
                S("Comp_Contact", 40), S("Comp_Passwd", 10), I("Comp_Ret_Earn_accnt"), I("Comp_profit_line"),
                S("Comp_pro_das", 20), S("Comp_fed_das1", 20), S("Comp_fed_das2", 20)},
               {}};
    t.indexes = {Primary({"Comp_Code"})};
    return t;
}

// One row per Session_id, with the money columns Curr_1 to Curr_24. Code that counts through these
// columns has to stay within that range.
TableDef Virmem() {
    TableDef t{tbl::kVirmem, {I("Session_id"), B("Session_lock")}, {}};
    Series(t.fields, "Curr_", 1, 24, "", M);
    t.indexes = {Primary({"Session_id"})};
    return t;
}

std::vector<TableInfo> Build() {
    std::vector<TableInfo> v;
    // Takes the definition by value and moves it into the list, so a temporary or a moved local is
    // not copied again.
    auto add = [&](TableDef d, Place p) { v.push_back({std::move(d), p}); };
    add(Cli(), Place::Company);
    add(Car(tbl::kCar), Place::Company);
    add(Car(tbl::kCarh), Place::Company);
    add(Ctrl(), Place::Company);
    {
        TableDef t{tbl::kIvctrl, {}, {}};
        // Continues the numbering of Ctrl_pl_name: names 1 to 5 are in the control table, 6 to 9
        // in this one. Code that looks up a name by number has to choose the table by that split.
        // The table has no index.
        StringSeries(t.fields, "Ivctrl_pl_name", 6, 9, "", 15);
        add(std::move(t), Place::Company);
    }
    add(TableDef{tbl::kGlm, {I("Glm_account"), S("Glm_description", 60)}, {Primary({"Glm_account"})}}, Place::Company);
    add(TableDef{tbl::kFafrm1, {A("Number"), S("Name", 40)}, {Primary({"Number"})}}, Place::Company);
    // The modules only look a representative up by code; the name is for the picker.
    add(TableDef{tbl::kSlsm, {S("Slsm_code", 12), S("Slsm_name", 40)}, {Primary({"Slsm_code"})}}, Place::Company);
    // Two sets of three tables follow, each with a layout, page sizes and fonts. Both come from
    // the same three functions, so the sets cannot drift apart in structure.
    add(Layout(tbl::kArecfrm), Place::Company);
    add(PageSizes(tbl::kArecfrm1), Place::Company);
    add(Fonts(tbl::kArecfrm2), Place::Company);
    add(Layout(tbl::kEarecfrm), Place::Company);
    add(PageSizes(tbl::kEarecfrm1), Place::Company);
    add(Fonts(tbl::kEarecfrm2), Place::Company);
    // From here on the tables are added as shared; those above belong to the company.
    add(Comp(), Place::Shared);
    add(Virmem(), Place::Shared);
    add(
        TableDef{
            tbl::kArterms, {I("Arterms_code"), S("Arterms_desc", 40), I("Arterms_days")}, {Primary({"Arterms_code"})}},
        Place::Shared);
    add(TableDef{tbl::kArterr, {S("Arterr_code", 3), S("Arterr_desc", 40)}, {Primary({"Arterr_code"})}}, Place::Shared);
    return v;
}

}  // namespace

// Reduces a table name to a form that can be compared: "Car.DB" and "car" both give "car". The cut
// is at the first dot, so "a.b.db" gives "a". Without a dot, find returns npos and substr keeps
// the whole name. The unsigned char parameter matters, since tolower is undefined for negative
// values other than EOF.
std::string TableKey(std::string_view name) {
    auto dot = name.find('.');
    std::string key(name.substr(0, dot));
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

// Built on the first call and never changed afterwards. That is what keeps the pointers handed out
// by FindTable valid, so the list must stay constant.
const std::vector<TableInfo>& AllTables() {
    static const std::vector<TableInfo> tables = Build();
    return tables;
}

// Returns copies in the order of Build; changing them does not touch the shared list.
std::vector<db::TableDef> TablesOf(Place place) {
    std::vector<db::TableDef> out;
    for (const auto& t : AllTables())
        if (t.place == place) out.push_back(t.def);
    return out;
}

// Both sides go through TableKey, so letter case and extension do not matter. The first match
// wins, which means two tables whose names differ only by extension could not be told apart. An
// unknown name gives null, so callers must test the result; the pointer belongs to the static list
// and must not be deleted.
const TableInfo* FindTable(std::string_view name) {
    const std::string key = TableKey(name);
    for (const auto& t : AllTables())
        if (TableKey(t.def.name) == key) return &t;
    return nullptr;
}

// Not part of AllTables, so FindTable does not know a table made here. The key joins form and
// component, which lets the same component name occur on several forms but only once on each. Both
// parts are required.
db::TableDef LanguageTableDef(const std::string& name) {
    TableDef t{name,
               {S("FormName", 40, true), S("ComponentName", 40, true), S("Caption", 255), S("Hint", 255),
                Memo("Lines", 240), B("IsMemo"), B("IsDBGrid"), B("IsRadioGroup"), B("IsCombobox"), B("IsCheckList")},
               {}};
    t.indexes = {Primary({"FormName", "ComponentName"})};
    return t;
}

}  // namespace norvane::data
