/*
 * Checks the reference-counted string handles and the record copy built on them. StrNew hands out
 * a string with one reference, StrAddRef and StrRelease change the count, and a handle whose count
 * has reached zero reads as empty. LinkSectionCopy holds references of its own, so the host may
 * release its strings first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "norvane/rtl/link_section.h"

using namespace norvane;

TEST(LinkSection, CopyTakesItsOwnReferencesAndLeavesHostRecordUntouched) {
    TLinkSection host;
    // Zero is the handle of the empty string, so a cleared record holds valid handles.
    std::memset(&host, 0, sizeof host);
    host.CompanyCode = StrNew("ACME");
    host.DataRoot = StrNew(std::string(5000, 'x'));  // any length
    host.Language = 2;
    SetLinkSuffix(host, "FRA");
    // Copies only the handle values and adds no reference, which lets the counts be looked up
    // later.
    TLinkSection before = host;

    {
        LinkSectionCopy copy;
        copy.Assign(host);
        EXPECT_EQ(0, std::memcmp(&before, &host, sizeof host));
        // The host lets go of its own strings; the copy's stay valid.
        StrRelease(host.CompanyCode);
        StrRelease(host.DataRoot);
        EXPECT_EQ("ACME", copy.str(&TLinkSection::CompanyCode));
        EXPECT_EQ(std::string(5000, 'x'), copy.str(&TLinkSection::DataRoot));
        EXPECT_EQ("FRA", LinkSuffix(copy.get()));
        // A second call replaces the copy and releases what it held.
        TLinkSection next;
        std::memset(&next, 0, sizeof next);
        copy.Assign(next);
        // The host has already released its reference, so the copy's was the last one.
        EXPECT_EQ(0u, StrRefCount(before.CompanyCode));
    }
}

TEST(StringPool, EmptyIsHandleZeroAndUnknownHandlesReadEmpty) {
    EXPECT_EQ(0u, StrNew(""));
    EXPECT_EQ("", StrGet(0));
    EXPECT_EQ("", StrGet(0xFFFFFFF0u));
    StrRelease(0xFFFFFFF0u);  // harmless
    StrHandle h = StrNew("é");
    EXPECT_EQ(1u, StrRefCount(h));
    StrAddRef(h);
    StrRelease(h);
    EXPECT_EQ("é", StrGet(h));
    StrRelease(h);
    EXPECT_EQ("", StrGet(h));
}
