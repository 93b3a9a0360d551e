/*
 * Hooks the trailing-minus rewrite into a table field: the registered setup installs
 * NorvaneCurrencySetText as the field's text handler, which ends in DefaultSetText.
 */
#include "clmt/norvane_currency_field.h"

#include "clmt/money_text.h"
#include "norvane/db/db.h"

namespace norvane::clmt {

void NorvaneCurrencySetText(norvane::db::Field& field, const std::string& text) {
    field.DefaultSetText(MoveTrailingMinus(text));
}

void InstallNorvaneCurrencyField(norvane::db::Table& table, const std::string& fieldName) {
    table.SetFieldSetup(fieldName, [](norvane::db::Field& f) { f.setTextHandler = &NorvaneCurrencySetText; });
}

}  // namespace norvane::clmt
