#pragma once
// A starting point for `import`: the header row of a table's CSV file and one
// example row, so that nobody has to guess field names or value forms.
#include <string>

namespace norvane::admin {

struct CsvTemplate {
    std::string text;    // header and example row, CRLF-ended as exports are
    std::string folder;  // "company" or "shared": where the table lives
    std::string table;   // the table's name as the modules write it
};

// Every field but the auto-numbered ones (the engine numbers new rows), in the
// table's order. Throws std::invalid_argument naming the tables there are when
// `table` is not one of them (names are matched as import matches them).
CsvTemplate MakeCsvTemplate(const std::string& table);

}  // namespace norvane::admin
