#pragma once
// Whether a sibling module's window is already open, by its title: each call
// looks at the desktop afresh.
#include <string>

namespace norvane::clmt {

// A visible top-level window titled "Hop List" or "Liste Hop" exists.
bool IsHopListOpen();
// A visible top-level window titled exactly `title` exists.
bool IsWindowOpen(const std::string& title);

}  // namespace norvane::clmt
