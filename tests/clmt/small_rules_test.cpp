/*
 * Checks the small rules behind the client screen by calling them directly with plain values,
 * without a window or a company: number texts, the number of copies, positions in pick lists and
 * the matching of window titles. Tables of input and expected output name the failing input in the
 * message.
 */
#include <gtest/gtest.h>

#include "clmt/client_rules.h"
#include "clmt/money_text.h"
#include "clmt/pick_lists.h"
#include "clmt/window_titles.h"

using namespace norvane::clmt;

// Just one minus moves, so "12.50--" keeps its other one, and a space after the minus means that
// the last character is no minus.
TEST(MoneyText, OnlyTheLastCharacterMoves) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.50-", "-12.50"},   {"-12.50", "-12.50"},   {"12.50", "12.50"}, {"-", "-"},
        {"12.50--", "-12.50-"}, {"12.50- ", "12.50- "}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MoveTrailingMinus(in), out) << in;
}

// A leading space or sign is accepted, but anything after the digits makes the result 0.
// 99999999999 does not fit a 32-bit int and gives 0 too, not the largest value.
TEST(WholeNumber, TextThatIsNoNumberIsZero) {
    const std::pair<const char*, int> cases[] = {
        {"12", 12}, {" 12", 12}, {"-3", -3}, {"+4", 4}, {"abc", 0}, {"12a", 0}, {"", 0}, {"99999999999", 0}, {"12 ", 0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(WholeNumberOrZero(in), out) << in;
}

TEST(Copies, ShownWithinOneToTen) {
    EXPECT_EQ(ClampCopies(std::nullopt), 1);
    EXPECT_EQ(ClampCopies(0), 1);
    EXPECT_EQ(ClampCopies(4), 4);
    EXPECT_EQ(ClampCopies(11), 10);
}

TEST(PickLists, EmptyNamesShiftLaterPositions) {
    const auto names = NonEmptyNames({"Retail", "", "Dealer", "Export", "Staff"});
    ASSERT_EQ(names, (std::vector<std::string>{"Retail", "Dealer", "Export", "Staff"}));
    // price list: stored 1-based
    EXPECT_EQ(ListPosition(2, -1, 4), 1);
    // The second argument is added to the stored number and the sum must lie in 0 to count - 1: 2
    // - 1 = 1 fits, while 9 - 1 = 8 is past the last of 4 and 0 - 1 is below the first.
    EXPECT_EQ(ListPosition(9, -1, 4), -1);
    EXPECT_EQ(ListPosition(0, -1, 4), -1);
    EXPECT_EQ(ListPosition(std::nullopt, -1, 4), -1);
    // currency: stored 0-based
    EXPECT_EQ(ListPosition(0, 0, 3), 0);
    EXPECT_EQ(ListPosition(-1, 0, 3), -1);
    EXPECT_EQ(IndexOfText({"A", "B"}, "B"), 1);
    EXPECT_EQ(IndexOfText({"A", "B"}, "b"), -1);
}

TEST(WindowTitles, OnlyVisibleExactTitlesCount) {
    auto win = [](const char* t, bool visible) {
        TWindowObject w;
        w.WindowText = t;
        w.IsVisible = visible;
        return w;
    };
    EXPECT_FALSE(AnyVisibleHopList({win("Hop List", false)}));
    EXPECT_FALSE(AnyVisibleHopList({win("hop list", true), win("LISTE HOP", true)}));
    EXPECT_TRUE(AnyVisibleHopList({win("Liste Hop", true)}));
    // A hidden window of the same title earlier in the list must not end the search.
    EXPECT_TRUE(
        AnyVisibleTitled({win("Liste des clients", false), win("Liste des clients", true)}, "Liste des clients"));
    EXPECT_FALSE(AnyVisibleTitled({win("Liste des clients ", true)}, "Liste des clients"));
}

TEST(WindowTitles, ClipKeeps254BytesWithoutSplittingACharacter) {
    // The limit falls in the middle of the last character, so that character goes as a whole and
    // 253 bytes remain, one fewer than allowed.
    std::string t(253, 'a');
    t += "é";  // two bytes: 253 + 2 > 254
    EXPECT_EQ(ClipWindowText(t), std::string(253, 'a'));
    EXPECT_EQ(ClipWindowText("short"), "short");
}
