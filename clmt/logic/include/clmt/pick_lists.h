#pragma once
// The client screen's unbound lists (price list, currency, invoice format) store
// list positions in the record, not names. Names that are empty in the company's
// tables are left out of the lists, so later names move up a position.
#include <optional>
#include <string>
#include <vector>

namespace norvane::clmt {

// The non-empty names, in order.
std::vector<std::string> NonEmptyNames(const std::vector<std::string>& names);

// List position for a stored value: `stored + offset` when that falls inside a
// list of `count` entries, -1 (nothing selected) otherwise or when empty.
int ListPosition(std::optional<int> stored, int offset, int count);

// Position of the entry whose text equals `text` exactly; -1 when none does.
int IndexOfText(const std::vector<std::string>& items, const std::string& text);

}  // namespace norvane::clmt
