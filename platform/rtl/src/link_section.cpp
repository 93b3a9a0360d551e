/*
 * Manages the pooled strings and the short language suffix of a TLinkSection record. String slots
 * are reached by byte offset through kLinkStringSlots, so one loop can add or drop a reference for
 * the whole record. LinkSectionCopy builds on those loops: Assign takes its own references, and
 * Clear or the destructor gives them back.
 */
#include "norvane/rtl/link_section.h"

#include <algorithm>
#include <cstring>

namespace norvane {

namespace {
StrHandle& slotAt(TLinkSection& r, std::size_t off) {
    return *reinterpret_cast<StrHandle*>(reinterpret_cast<unsigned char*>(&r) + off);
}
StrHandle slotAt(const TLinkSection& r, std::size_t off) {
    StrHandle h;
    std::memcpy(&h, reinterpret_cast<const unsigned char*>(&r) + off, sizeof h);
    return h;
}
}  // namespace

std::string LinkSuffix(const TLinkSection& r) {
    // The first byte holds the length; it is capped so that a stored 7 still reads only the three
    // characters that follow.
    std::size_t n = std::min<std::size_t>(r.LanguageSuffix[0], 3);
    return std::string(reinterpret_cast<const char*>(r.LanguageSuffix + 1), n);
}

void SetLinkSuffix(TLinkSection& r, std::string_view s) {
    std::size_t n = std::min<std::size_t>(s.size(), 3);
    std::memset(r.LanguageSuffix, 0, sizeof r.LanguageSuffix);
    r.LanguageSuffix[0] = static_cast<std::uint8_t>(n);
    std::memcpy(r.LanguageSuffix + 1, s.data(), n);
}

void LinkAddRefAll(const TLinkSection& r) {
    for (std::size_t off : kLinkStringSlots) StrAddRef(slotAt(r, off));
}

void LinkReleaseAll(TLinkSection& r) {
    for (std::size_t off : kLinkStringSlots) {
        StrRelease(slotAt(r, off));
        // Zeroed so that releasing the same record again drops nothing twice.
        slotAt(r, off) = 0;
    }
}

void LinkSetStr(TLinkSection& r, StrHandle TLinkSection::*slot, std::string_view text) {
    // Made before the old handle goes, so a throw from StrNew leaves the slot as it was.
    StrHandle fresh = StrNew(text);
    StrRelease(r.*slot);
    r.*slot = fresh;
}

LinkSectionCopy::LinkSectionCopy() { std::memset(&rec_, 0, sizeof rec_); }

LinkSectionCopy::~LinkSectionCopy() { Clear(); }

void LinkSectionCopy::Assign(const TLinkSection& r) {
    TLinkSection old = rec_;
    LinkAddRefAll(r);  // before releasing: r may share strings with the old copy
    rec_ = r;
    LinkReleaseAll(old);
}

void LinkSectionCopy::Clear() {
    LinkReleaseAll(rec_);
    std::memset(&rec_, 0, sizeof rec_);
}

}  // namespace norvane
