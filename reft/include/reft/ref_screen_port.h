#pragma once
// What the reference tables' data module needs of its screen: messages, the
// box to put the focus in, and word that a table's rows changed.
#include <string>
#include <vector>

#include "reft/reference_tables.h"

namespace norvane::reft {

class RefScreenPort {
public:
    virtual ~RefScreenPort() = default;
    // Message line `line` of the screen, with %1, %2... filled from `args`.
    virtual void Say(int line, const std::vector<std::string>& args = {}) = 0;
    virtual void FocusBox(RefKind kind, RefBox box) = 0;
    // A row of that table was saved or deleted.
    virtual void RowsChanged(RefKind kind) = 0;
};

}  // namespace norvane::reft
