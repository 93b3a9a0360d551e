#pragma once
// The 80-byte record the host hands to a module's ShowDllForm, by value.
// String slots are handles into the shared string pool (string_pool.h); the
// record itself owns nothing, LinkSectionCopy below is the owning copy.
#include <cstddef>
#include <cstdint>
#include <string>

#include "norvane/rtl/api.h"
#include "norvane/rtl/string_pool.h"

namespace norvane {

struct TLinkSection {
    StrHandle HostText0;             // 0   passed on to pickers
    StrHandle StatusText;            // 4   second status-bar panel
    StrHandle HostText8;             // 8
    StrHandle CompanyCode;           // 12  company directory = DataRoot + CompanyCode
    StrHandle CompanyName;           // 16
    std::int32_t Language;           // 20  1 English, anything else French
    std::uint8_t LanguageSuffix[4];  // 24 length byte + up to 3 characters
    StrHandle PrinterIndex;          // 28  decimal text
    StrHandle HostText32;            // 32
    StrHandle HostText36;            // 36
    StrHandle ProgramDir;            // 40
    StrHandle DataRoot;              // 44
    StrHandle HostText48;            // 48
    StrHandle HostText52;            // 52
    std::uint8_t Reserved56[4];      // 56
    StrHandle HostText60;            // 60
    std::int32_t SessionId;          // 64  key of the session's row in virmem.DB
    std::uint8_t HostWord68[4];      // 68
    std::uint8_t PickerOption[4];    // 72
    StrHandle HostText76;            // 76
};

static_assert(sizeof(TLinkSection) == 80);
static_assert(offsetof(TLinkSection, HostText0) == 0);
static_assert(offsetof(TLinkSection, StatusText) == 4);
static_assert(offsetof(TLinkSection, HostText8) == 8);
static_assert(offsetof(TLinkSection, CompanyCode) == 12);
static_assert(offsetof(TLinkSection, CompanyName) == 16);
static_assert(offsetof(TLinkSection, Language) == 20);
static_assert(offsetof(TLinkSection, LanguageSuffix) == 24);
static_assert(offsetof(TLinkSection, PrinterIndex) == 28);
static_assert(offsetof(TLinkSection, HostText32) == 32);
static_assert(offsetof(TLinkSection, HostText36) == 36);
static_assert(offsetof(TLinkSection, ProgramDir) == 40);
static_assert(offsetof(TLinkSection, DataRoot) == 44);
static_assert(offsetof(TLinkSection, HostText48) == 48);
static_assert(offsetof(TLinkSection, HostText52) == 52);
static_assert(offsetof(TLinkSection, Reserved56) == 56);
static_assert(offsetof(TLinkSection, HostText60) == 60);
static_assert(offsetof(TLinkSection, SessionId) == 64);
static_assert(offsetof(TLinkSection, HostWord68) == 68);
static_assert(offsetof(TLinkSection, PickerOption) == 72);
static_assert(offsetof(TLinkSection, HostText76) == 76);

// Every string slot of the record, for walking them generically.
inline constexpr std::size_t kLinkStringSlots[] = {0, 4, 8, 12, 16, 28, 32, 36, 40, 44, 48, 52, 60, 76};

// Reads and writes of the short-string suffix (at most 3 characters kept).
NORVANE_RTL_API std::string LinkSuffix(const TLinkSection& r);
NORVANE_RTL_API void SetLinkSuffix(TLinkSection& r, std::string_view s);

// Text of one string slot.
inline std::string LinkStr(StrHandle h) { return StrGet(h); }

// Takes a new reference on every string slot of r (copying a record).
NORVANE_RTL_API void LinkAddRefAll(const TLinkSection& r);
// Drops one reference on every string slot of r and zeroes the slots.
NORVANE_RTL_API void LinkReleaseAll(TLinkSection& r);
// Replaces one string slot: releases the old string, stores a new one.
NORVANE_RTL_API void LinkSetStr(TLinkSection& r, StrHandle TLinkSection::*slot, std::string_view text);

// An owning copy: holds one reference per string slot, released when replaced
// or destroyed. The module-wide LinkSection of each module is one of these.
class NORVANE_RTL_API LinkSectionCopy {
public:
    LinkSectionCopy();
    ~LinkSectionCopy();
    LinkSectionCopy(const LinkSectionCopy&) = delete;
    LinkSectionCopy& operator=(const LinkSectionCopy&) = delete;

    // Copies r, taking new references, then releases the previous copy's.
    void Assign(const TLinkSection& r);
    void Clear();
    const TLinkSection& get() const { return rec_; }
    TLinkSection& mut() { return rec_; }
    std::string str(StrHandle TLinkSection::*slot) const { return StrGet(rec_.*slot); }
    void set(StrHandle TLinkSection::*slot, std::string_view text) { LinkSetStr(rec_, slot, text); }

private:
    TLinkSection rec_;
};

}  // namespace norvane
