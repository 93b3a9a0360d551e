/*
 * Pins down what happens when the clerk leaves a coded box: first whether the check is skipped
 * because of the control that gets the focus, then what verdict each box's check returns. The
 * checks get their text and a fresh FakeRefs directly, so no screen or database is involved. A
 * default LeaveVerdict stands for a clean pass, and the other verdicts carry a message line, a
 * refocus or due days.
 */
#include <gtest/gtest.h>

#include "clmt/field_checks.h"
#include "fake_refs.h"

using namespace norvane::clmt;

TEST(LeaveCheck, SkippedOnlyForTheBoxOwnPickerOrQuietControls) {
    const NextControl ownPicker{true, false, false}, exitButton{false, true, true}, quiet{false, false, true}, other{};
    struct Case {
        CodedBox box;
        const char* to;
        NextControl next;
        bool skipped;
    };
    // The same quiet control skips the check for BillTo and Account but not for SalesRep, so the
    // rule depends on the box as well as the flags. Language is checked even on the way to the
    // exit button.
    const Case cases[] = {
        {CodedBox::SalesRep, "its picker", ownPicker, true},
        {CodedBox::SalesRep, "exit", exitButton, true},
        {CodedBox::SalesRep, "another box's picker", other, false},
        {CodedBox::SalesRep, "help", quiet, false},
        {CodedBox::Territory, "its picker", ownPicker, true},
        {CodedBox::Territory, "another box", other, false},
        {CodedBox::Terms, "its picker", ownPicker, true},
        {CodedBox::Terms, "exit", exitButton, true},
        {CodedBox::BillTo, "help", quiet, true},
        {CodedBox::BillTo, "a box", other, false},
        {CodedBox::Account, "a quiet picker", quiet, true},
        {CodedBox::Account, "another box's picker", other, false},
        {CodedBox::Language, "exit", exitButton, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeaveCheckSkipped(c.box, c.next), c.skipped) << static_cast<int>(c.box) << " to " << c.to;
}

TEST(LeaveCheck, SalesRep) {
    FakeRefs r;
    EXPECT_EQ(CheckSalesRepLeave("", "", r).messageLine, msg::kSalesRepMissing);
    EXPECT_EQ(CheckSalesRepLeave("ZZ", "ZZ", r).messageLine, msg::kSalesRepNotFound);
    EXPECT_TRUE(CheckSalesRepLeave("ZZ", "ZZ", r).refocus);
    EXPECT_EQ(CheckSalesRepLeave("R1", "R1", r), LeaveVerdict{});
}

TEST(LeaveCheck, TerritoryEmptyIsSilent) {
    FakeRefs r;
    EXPECT_EQ(CheckTerritoryLeave("", "", r), LeaveVerdict{});
    // The count is read before the later calls raise it; zero shows that an empty territory passes
    // without a lookup.
    EXPECT_EQ(r.lookups, 0);
    EXPECT_EQ(CheckTerritoryLeave("XX", "XX", r).messageLine, msg::kTerritoryNotFound);
    EXPECT_EQ(CheckTerritoryLeave("EST", "EST", r), LeaveVerdict{});
}

TEST(LeaveCheck, TermsLettersCountAsZero) {
    FakeRefs r;
    EXPECT_EQ(CheckTermsLeave("abc", r).messageLine, msg::kTermsNotFound);
    // With a row for code 0 in place, the same "abc" passes and brings that row's 7 days, which
    // shows the letters were looked up as 0 and not refused as text.
    r.terms[0] = 7;
    const auto v = CheckTermsLeave("abc", r);
    EXPECT_FALSE(v.refocus);
    EXPECT_TRUE(v.setDueDays);
    EXPECT_EQ(v.dueDays, 7);
    EXPECT_EQ(CheckTermsLeave("30", r).dueDays, 45);
}

TEST(LeaveCheck, BillTo) {
    FakeRefs r;
    EXPECT_EQ(CheckBillToLeave("", "", r), LeaveVerdict{});
    EXPECT_EQ(CheckBillToLeave("NOPE", "NOPE", r).messageLine, msg::kBillToNotFound);
    EXPECT_EQ(CheckBillToLeave("BILL", "BILL", r), LeaveVerdict{});
}

TEST(LeaveCheck, AccountEmptyWarnsZeroPasses) {
    FakeRefs r;
    EXPECT_EQ(CheckAccountLeave("", std::nullopt, r).messageLine, msg::kAccountNotFound);
    // Account 0 is not among the fake's accounts, so it passes by a rule of its own, while an
    // empty box gets the not-found message.
    EXPECT_EQ(CheckAccountLeave("0", 0, r), LeaveVerdict{});
    EXPECT_EQ(CheckAccountLeave("4000", 4000, r), LeaveVerdict{});
    EXPECT_EQ(CheckAccountLeave("4001", 4001, r).messageLine, msg::kAccountNotFound);
}

TEST(LeaveCheck, LanguageRefocusesWithoutMessage) {
    EXPECT_EQ(CheckLanguageLeave("1"), LeaveVerdict{});
    EXPECT_EQ(CheckLanguageLeave("2"), LeaveVerdict{});
    for (const char* bad : {"3", "", "E"}) {
        const auto v = CheckLanguageLeave(bad);
        EXPECT_TRUE(v.refocus) << bad;
        // A message line of -1 means there is nothing to show.
        EXPECT_EQ(v.messageLine, -1) << bad;
    }
}
