/*
 * Filters names for a list and finds 0-based positions in it, with -1 for no match.
 */
#include "clmt/pick_lists.h"

namespace norvane::clmt {

std::vector<std::string> NonEmptyNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& n : names)
        if (!n.empty()) out.push_back(n);
    return out;
}

int ListPosition(std::optional<int> stored, int offset, int count) {
    if (!stored) return -1;
    // Widened before adding, so extreme stored values cannot overflow; stored 3 with offset -1
    // gives 2.
    const long long pos = static_cast<long long>(*stored) + offset;
    return pos >= 0 && pos < count ? static_cast<int>(pos) : -1;
}

int IndexOfText(const std::vector<std::string>& items, const std::string& text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i);
    return -1;
}

}  // namespace norvane::clmt
