#include <gtest/gtest.h>

#include "clmt/field_checks.h"
#include "fake_refs.h"

using namespace norvane::clmt;

TEST(LeaveCheck, SkippedOnlyForTheBoxOwnPickerOrQuietControls) {
    struct Case {
        CodedBox box;
        const char* next;
        int tag;
        bool skipped;
    };
    const Case cases[] = {
        {CodedBox::SalesRep, "BitBtn1", 0, true},        {CodedBox::SalesRep, "Exit_btn", 13, true},
        {CodedBox::SalesRep, "BitBtn2", 0, false},       {CodedBox::SalesRep, "Help_btn", 13, false},
        {CodedBox::Territory, "BitBtn2", 0, true},       {CodedBox::Territory, "BitBtn1", 0, false},
        {CodedBox::Terms, "BitBtn3", 0, true},           {CodedBox::Terms, "Exit_btn", 13, true},
        {CodedBox::BillTo, "Help_btn", 13, true},        {CodedBox::BillTo, "BitBtn5", 13, true},
        {CodedBox::BillTo, "NorvaneDBEdit24", 0, false}, {CodedBox::Account, "BitBtn4", 13, true},
        {CodedBox::Account, "BitBtn1", 0, false},        {CodedBox::Language, "Exit_btn", 13, false},
    };
    for (const auto& c : cases) EXPECT_EQ(LeaveCheckSkipped(c.box, c.next, c.tag), c.skipped) << c.next;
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
    EXPECT_EQ(r.lookups, 0);
    EXPECT_EQ(CheckTerritoryLeave("XX", "XX", r).messageLine, msg::kTerritoryNotFound);
    EXPECT_EQ(CheckTerritoryLeave("EST", "EST", r), LeaveVerdict{});
}

TEST(LeaveCheck, TermsLettersCountAsZero) {
    FakeRefs r;
    EXPECT_EQ(CheckTermsLeave("abc", r).messageLine, msg::kTermsNotFound);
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
        EXPECT_EQ(v.messageLine, -1) << bad;
    }
}
