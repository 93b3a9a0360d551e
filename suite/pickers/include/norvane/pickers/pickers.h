#pragma once
// The suite's picker modules and its quick navigation window. Each export takes
// the caller's link record by value and returns when its window closes.
// A returned text is a new pooled string that belongs to the caller (release it
// with StrRelease, or adopt it with PooledString::Adopt); handle 0 is the empty
// text, given when the user closes the window without choosing.
#include <cstdint>

#include "norvane/rtl/link_section.h"

#define NORVANE_PICKER_EXPORT extern "C" __attribute__((visibility("default")))

// libselcust.so: a client code.
NORVANE_PICKER_EXPORT norvane::StrHandle SelCustomer(norvane::TLinkSection link);
// libselzone.so: a territory code.
NORVANE_PICKER_EXPORT norvane::StrHandle SelZone(norvane::TLinkSection link);
// libselpayt.so: a payment terms code; 0 when nothing was chosen.
NORVANE_PICKER_EXPORT std::int32_t SelPayCond(norvane::TLinkSection link);
// libselrep.so: a sales representative code.
NORVANE_PICKER_EXPORT norvane::StrHandle SelRep(norvane::TLinkSection link);
// libselledger.so: a ledger account number; 0 when nothing was chosen.
NORVANE_PICKER_EXPORT std::int32_t SelLedger(norvane::TLinkSection link);
// libhoplist.so: the quick navigation window ("Hop List" / "Liste Hop"), which
// opens the suite's other screens. Nothing is returned.
NORVANE_PICKER_EXPORT void HopList(norvane::TLinkSection link);
