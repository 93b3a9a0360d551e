/*
 * Serves field lookups from a table, giving false or empty text while the table is inactive.
 */
#include "norvane/report/table_dataset.h"

#include <string>

namespace norvane::report {

bool TableDataset::HasField(std::string_view field) const {
    return table_.Active() && table_.FindField(std::string(field)) != nullptr;
}

std::string TableDataset::DisplayText(std::string_view field) const {
    // Eof and Bof both true means no rows.
    if (!table_.Active() || (table_.Eof() && table_.Bof())) return {};
    db::Field* f = table_.FindField(std::string(field));
    return f ? f->DisplayText() : std::string();
}

}  // namespace norvane::report
