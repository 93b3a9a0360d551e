#pragma once
// Money typed the accounting way: "12.50-" means -12.50.
#include <string>

namespace norvane::clmt {

// Moves one trailing minus to the front ("12.50-" -> "-12.50"). Only the last
// character is looked at and nothing is trimmed, so "12.50--" becomes
// "-12.50-" and "12.50- " is left alone: both then fail as numbers.
std::string MoveTrailingMinus(std::string text);

}  // namespace norvane::clmt
