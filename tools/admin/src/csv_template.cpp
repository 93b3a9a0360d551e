/*
 * Builds a two-line CSV sample for one table: a header of column names and one example row.
 * MakeCsvTemplate looks the table up in the data catalogue, then walks its field definitions once,
 * adding to the header and the row in step so that their columns stay aligned. The row's cells
 * come from a hand-written set where the table has one, otherwise from a neutral value chosen by
 * field type. An unknown name ends in an exception whose message lists the tables that would be
 * accepted.
 */
#include "norvane/admin/csv_template.h"

#include <map>
#include <stdexcept>

#include "norvane/admin/csv_io.h"
#include "norvane/data/tables.h"

namespace norvane::admin {

namespace {

using db::FieldType;

// Examples that read as a real row of the tables people fill by hand; they
// differ from the rows a new installation already holds, so the example
// itself imports without a duplicate key.
const std::map<std::string, std::map<std::string, std::string>>& KnownExamples() {
    // Both levels are looked up in a normalised form: the outer key by data::TableKey, the inner
    // one by Lower of the field name. A new entry therefore needs lower-case column names, or its
    // value is silently left out of the row.
    static const std::map<std::string, std::map<std::string, std::string>> examples = {
        {"slsm", {{"slsm_code", "MG"}, {"slsm_name", "Marie Gagnon"}}},
        {"arterms", {{"arterms_code", "2"}, {"arterms_desc", "Net 15 jours / Net 15 days"}, {"arterms_days", "15"}}},
        {"arterr", {{"arterr_code", "MTL"}, {"arterr_desc", "Montréal"}}},
        {"glm", {{"glm_account", "4000"}, {"glm_description", "Ventes / Sales"}}},
        {"fafrm1", {{"name", "Facture standard"}}},
        {"cli",
         {{"cli_code", "C1001"},
          {"cli_name", "Pharmacie Riverside inc."},
          {"cli_adr1", "12, rue Principale"},
          {"cli_city", "Sherbrooke"},
          {"cli_prov", "QC"},
          {"cli_country", "Canada"},
          {"cli_postal_code", "J1H 1A1"},
          {"cli_email", "comptes@example.com"},
          {"cli_salesrep", "HOUSE"},
          {"cli_terms", "1"},
          {"cli_du_days", "30"},
          {"cli_language", "2"},
          {"cli_price_list", "1"},
          {"cli_currency", "0"},
          {"cli_copies", "1"}}},
    };
    return examples;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A value of the field's kind in the form import reads; text fields stay
// empty, as a blank cell is a valid empty value of any field.
std::string ExampleOf(const db::FieldDef& f) {
    switch (f.type) {
        case FieldType::Integer:
            return "0";
        case FieldType::Float:
            return "0.0";
        case FieldType::Money:
            return "0.00";
        case FieldType::Date:
            return "2026-01-31";
        case FieldType::Timestamp:
            return "2026-01-31 09:00:00";
        case FieldType::Boolean:
            return "false";
        default:
            return "";
    }
}

std::string TableList() {
    std::string names;
    for (const auto& t : data::AllTables()) names += (names.empty() ? "" : ", ") + data::TableKey(t.def.name);
    return names;
}

}  // namespace

CsvTemplate MakeCsvTemplate(const std::string& table) {
    const data::TableInfo* info = data::FindTable(table);
    if (!info)
        throw std::invalid_argument("\"" + table + "\" is not a table of a company or of the shared folder (" +
                                    TableList() + ")");
    const auto known = KnownExamples().find(data::TableKey(info->def.name));
    std::string header, example;
    bool first = true;
    for (const auto& f : info->def.fields) {
        // Left out of header and row alike. Because this can skip the very first field, the comma
        // depends on the first flag and not on the position in the list.
        if (f.type == FieldType::AutoInc) continue;
        std::string value = ExampleOf(f);
        if (known != KnownExamples().end()) {
            const auto v = known->second.find(Lower(f.name));
            // A table with a hand-written row takes nothing from ExampleOf: a column missing there
            // becomes a blank cell. So fafrm1 shows only its name, with no zeros or dates around
            // it.
            value = v == known->second.end() ? std::string() : v->second;
        }
        header += (first ? "" : ",") + CsvCell(f.name);
        example += (first ? "" : ",") + CsvCell(value);
        first = false;
    }
    return {header + "\r\n" + example + "\r\n", info->place == data::Place::Shared ? "shared" : "company",
            info->def.name};
}

}  // namespace norvane::admin
