#pragma once
// The suite's picker modules as the client screen calls them. Each takes the
// module's link record by value and returns the user's choice: an empty text
// or 0 when the user chose nothing. Tests replace them with answers of their own.
#include <cstdint>
#include <functional>
#include <string>

#include "norvane/rtl/link_section.h"

namespace norvane::clmt {

struct PickerCalls {
    std::function<std::string(norvane::TLinkSection)> SelCustomer;
    std::function<std::string(norvane::TLinkSection)> SelZone;
    std::function<std::int32_t(norvane::TLinkSection)> SelPayCond;
    std::function<std::string(norvane::TLinkSection)> SelRep;
    std::function<std::int32_t(norvane::TLinkSection)> SelLedger;
    std::function<void(norvane::TLinkSection)> HopList;
};

// The real picker modules of the suite, from `folder` (empty: the folder of
// this module, then the loader's search). A library that cannot be loaded is
// shown in the module's error dialog when the picker is wanted.
PickerCalls SuitePickers(const std::string& folder = {});

}  // namespace norvane::clmt
