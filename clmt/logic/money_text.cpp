/*
 * Rewrites a trailing minus as a leading one; a lone "-" comes back unchanged.
 */
#include "clmt/money_text.h"

namespace norvane::clmt {

std::string MoveTrailingMinus(std::string text) {
    if (!text.empty() && text.back() == '-') {
        text.pop_back();
        text.insert(text.begin(), '-');
    }
    return text;
}

}  // namespace norvane::clmt
