#pragma once
// Comma-text: items separated by commas or by blanks and control characters;
// an item in double quotes keeps its blanks and commas, a doubled quote inside
// standing for one quote.
#include <string>
#include <string_view>
#include <vector>

namespace norvane::sttm {

std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace norvane::sttm
