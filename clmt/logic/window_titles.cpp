/*
 * Shortens titles to the snapshot limit and searches snapshots by title.
 */
#include "clmt/window_titles.h"

namespace norvane::clmt {

std::string ClipWindowText(const std::string& title) {
    if (title.size() <= kMaxWindowText) return title;
    // title[n] is the first byte dropped: if a two-byte character occupies 253 and 254, n steps
    // back to 253 and the whole character goes.
    std::size_t n = kMaxWindowText;
    while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) --n;
    return title.substr(0, n);
}

bool AnyVisibleTitled(const std::vector<TWindowObject>& windows, const std::string& title) {
    for (const auto& w : windows)
        if (w.WindowText == title && w.IsVisible) return true;
    return false;
}

bool AnyVisibleHopList(const std::vector<TWindowObject>& windows) {
    for (const auto& w : windows)
        if ((w.WindowText == "Hop List" || w.WindowText == "Liste Hop") && w.IsVisible) return true;
    return false;
}

}  // namespace norvane::clmt
