#include "norvane/edit/mask.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

struct MaskCase {
    const char* mask;
    const char* text;      // value given
    const char* editText;  // what the box shows for it
    const char* back;      // the value read back from what it shows
};

class MaskTable : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTable, AppliesAndStrips) {
    const MaskCase& c = GetParam();
    EditMask m(c.mask);
    const std::string shown = m.editTextFor(c.text);
    EXPECT_EQ(shown, c.editText);
    EXPECT_EQ(m.textOf(shown), c.back);
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskTable,
                         ::testing::Values(
                             // Date masks: literals kept, blank is a space.
                             MaskCase{"!99/99/9999;1; ", "31/12/2026", "31/12/2026", "31/12/2026"},
                             MaskCase{"!99/99/9999;1; ", "", "  /  /    ", "  /  /    "},
                             MaskCase{"!99/99/9999;1; ", "1/3/2026", "1 /3 /2026", "1 /3 /2026"},
                             MaskCase{"!99/99/9999;1; ", "31/12/2026 and more", "31/12/2026", "31/12/2026"},
                             MaskCase{"!9999-99-99;1; ", "2026-02-31", "2026-02-31", "2026-02-31"},
                             MaskCase{"!999 9, 9999;1; ", "Mar 5, 2026", "    5, 2026", "    5, 2026"},
                             // Letters where digits go are dropped.
                             MaskCase{"99/99/9999;1;_", "ab/12/2026", "__/12/2026", "  /12/2026"},
                             // Literals not kept: the value is the entered characters.
                             MaskCase{"(999) 000-0000;0;_", "5145551234", "(514) 555-1234", "5145551234"},
                             MaskCase{"(999) 000-0000;0;_", "514", "(514) ___-____", "514"},
                             MaskCase{"!(999) 000-0000;0;_", "5551234", "(___) 555-1234", "5551234"},
                             // Case directives and escaped literals.
                             MaskCase{">LLL<ll;0;_", "abCDe", "ABCde", "ABCde"},
                             MaskCase{">ll<>ll;0;_", "éèÀà", "ÉÈÀà", "ÉÈÀà"},
                             MaskCase{"\\A-99;1;_", "A-12", "A-12", "A-12"}, MaskCase{"#999;0;_", "-12", "-12_", "-12"},
                             // No mask: text as it stands.
                             MaskCase{"", "anything at all", "anything at all", "anything at all"}));

TEST(EditMask, ParsesFields) {
    EditMask date("!99/99/9999;1; ");
    EXPECT_TRUE(date.leadingBlanks());
    EXPECT_TRUE(date.keepsLiterals());
    EXPECT_EQ(date.blank(), U' ');
    EXPECT_EQ(date.length(), 10u);
    EXPECT_EQ(date.emptyEditText(), "  /  /    ");

    EditMask plain("999");
    EXPECT_TRUE(plain.keepsLiterals());  // absent flag keeps literals
    EXPECT_EQ(plain.blank(), U'_');
    EXPECT_FALSE(plain.leadingBlanks());

    // A semicolon as the blank character is the third field, not a separator.
    EXPECT_EQ(EditMask("99;0;;").blank(), U';');
}

TEST(EditMask, RequiredPositions) {
    EditMask m("00/99;1;_");
    EXPECT_FALSE(m.isComplete("1_/__"));
    EXPECT_TRUE(m.isComplete("12/__"));
    EXPECT_TRUE(EditMask("99/99").isComplete("__/__"));
}

TEST(EditMask, TranslatesToQtInputMask) {
    // Optional and required digits swap letters in Qt's notation; "!" has another
    // meaning there and is dropped; letters that are literals get escaped.
    EXPECT_EQ(EditMask("!99/99/9999;1; ").qtInputMask(), "00/00/0000; ");
    EXPECT_EQ(EditMask("(000) 999;0;_").qtInputMask(), "(999) 000;_");
    EXPECT_EQ(EditMask(">LL<l\\A;1;*").qtInputMask(), ">AA<a\\A;*");
    EXPECT_EQ(EditMask("").qtInputMask(), "");
}

}  // namespace
}  // namespace norvane
