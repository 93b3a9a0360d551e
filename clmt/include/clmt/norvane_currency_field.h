#pragma once
// The client table's money fields accept amounts typed the accounting way, with
// the minus sign at the end ("12.50-"). Everything else is the engine's money
// field: display in the module's currency format, edit as a plain number.
#include <string>

namespace norvane::db {
class Field;
class Table;
}  // namespace norvane::db

namespace norvane::clmt {

// The text assignment of such a field: moves one trailing minus to the front,
// then hands the text to the engine's own conversion (empty text gives null;
// text that is no number raises the engine's conversion error).
void NorvaneCurrencySetText(norvane::db::Field& field, const std::string& text);

// Makes `fieldName` of `table` a TNorvaneCurrencyField each time the table opens.
void InstallNorvaneCurrencyField(norvane::db::Table& table, const std::string& fieldName);

}  // namespace norvane::clmt
