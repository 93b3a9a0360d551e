/*
 * Checks the file name and version the frame reports for itself, and the three texts it derives
 * from a link record for the status bar.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "norvane/frame/VersionInfos.h"
#include "norvane/rtl/settings.h"

using namespace norvane;
using namespace norvane::frame;

TEST(VersionInfos, TheFrameNamesTheFileItIsLinkedInto) {
    // Linked into this test program, which carries no version.
    EXPECT_EQ(RunningProgramDir() + "/test_frame_logic", ModuleFileName());
    EXPECT_EQ("", ModuleVersion());

    TLinkSection r;
    std::memset(&r, 0, sizeof r);
    r.CompanyCode = StrNew("3");
    r.StatusText = StrNew("Session 4");
    // Company code "3" gains a dash, while the status text passes through unchanged.
    auto texts = StatusBarAdditions(r);
    EXPECT_EQ("3-", texts[0]);
    EXPECT_EQ("Session 4", texts[1]);
    EXPECT_EQ("", texts[2]);
    LinkReleaseAll(r);
}
