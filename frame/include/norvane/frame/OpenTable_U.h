#pragma once
#include <string>

class QWidget;

namespace norvane::db {
class Table;
}

namespace norvane::frame {

// The message shown when a table cannot be opened: French only for language 2.
std::string OpenTableMessage(int language);

// Opens the table. When that fails, shows OpenTableMessage(language) in an error
// box and closes `form`; the failure goes no further, the caller carries on.
void OpenTable(db::Table& table, int language, QWidget* form);

}  // namespace norvane::frame
