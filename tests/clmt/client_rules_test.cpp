/*
 * Checks ValidateClientSave from two sides: the rejection it gives for each bad input, and the
 * values it writes into the client record on the way. Each test starts from GoodClient, GoodScreen
 * and a new FakeRefs, which together are accepted, and changes only what it is about. The
 * table-driven test compares the whole optional result, where nullopt means accepted. The other
 * tests read the record after the call, because the validation fills it in as well as judging it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "clmt/client_rules.h"
#include "fake_refs.h"

using namespace norvane::clmt;

namespace {

// The sales rep "R1" and the terms 30 have to be known to FakeRefs, or every case that expects
// acceptance with them would be rejected.
ClientValues GoodClient() {
    ClientValues c;
    c.code = "C9";
    c.salesRep = "R1";
    c.terms = 30;
    c.postalCode = "H2X 1Y4";
    return c;
}

ScreenValues GoodScreen() {
    ScreenValues s;
    s.editingExisting = false;
    s.priceListIndex = 0;
    s.currencyIndex = 0;
    // The three accounts cover three ways to pass: zero, an account known to FakeRefs, and blank.
    s.account1Text = "0";
    s.account2Text = "4000";
    s.account3Text = "";
    s.copies = 2;
    s.formatText = "Standard";
    // "N" makes the postal code required, which is why GoodClient carries one.
    s.intlSetting = "N";
    s.shipVia = "Truck";
    return s;
}

struct Case {
    const char* name;
    // Takes the references as well as the values, so a case can also change what the lookups find.
    std::function<void(ClientValues&, ScreenValues&, FakeRefs&)> change;
    std::optional<Rejection> expected;
};

}  // namespace

TEST(ClientSave, EachCheckRejectsWithItsMessagePageAndBox) {
    const Case cases[] = {
        {"accepted", [](auto&, auto&, auto&) {}, std::nullopt},
        {"code box still open while changing",
         [](auto&, ScreenValues& s, auto&) {
             // Both flags are needed for this rejection; with the box open but editingExisting
             // false, the save is accepted, as a later case shows.
             s.editingExisting = true;
             s.codeBoxEnabled = true;
         },
         Rejection{msg::kCodeBoxOpen, Box::Information, Page::None, ClientBox::None}},
        {"code box still open, holding an existing client's code",
         [](ClientValues& c, ScreenValues& s, auto&) {
             // The screen state is that of the case before; only the code differs. "BILL" belongs
             // to a client FakeRefs knows, and that alone changes the message.
             c.code = "BILL";
             s.editingExisting = true;
             s.codeBoxEnabled = true;
         },
         Rejection{msg::kTypedCodeExists, Box::Information, Page::None, ClientBox::None}},
        {"code box open while inserting is fine", [](auto&, ScreenValues& s, auto&) { s.codeBoxEnabled = true; },
         std::nullopt},
        {"empty sales rep", [](ClientValues& c, auto&, auto&) { c.salesRep.clear(); },
         Rejection{msg::kSalesRepNotFound, Box::Plain, Page::Control, ClientBox::SalesRep}},
        {"empty sales rep passes when the table has an empty code",
         [](ClientValues& c, auto&, FakeRefs& r) {
             c.salesRep.clear();
             // An empty sales rep is looked up like any other code, so an empty entry in the table
             // lets it through.
             r.reps.insert("");
         },
         std::nullopt},
        {"unknown territory", [](ClientValues& c, auto&, auto&) { c.territory = "XX"; },
         Rejection{msg::kTerritoryNotFound, Box::Information, Page::Control, ClientBox::Territory}},
        {"empty territory", [](ClientValues& c, auto&, auto&) { c.territory.clear(); }, std::nullopt},
        {"terms 0 without code 0", [](ClientValues& c, auto&, auto&) { c.terms = 0; },
         Rejection{msg::kTermsNotFound, Box::Information, Page::Control, ClientBox::Terms}},
        {"terms 0 with code 0",
         [](ClientValues& c, auto&, FakeRefs& r) {
             c.terms = 0;
             // With code 0 in the table the lookup succeeds, so the rejection comes from a
             // separate check on zero, with its own message and box. Without this entry, terms 0
             // is reported as not found.
             r.terms[0] = 0;
         },
         Rejection{msg::kTermsRequired, Box::Plain, Page::Control, ClientBox::Terms}},
        {"terms empty", [](ClientValues& c, auto&, auto&) { c.terms.reset(); },
         Rejection{msg::kTermsNotFound, Box::Information, Page::Control, ClientBox::Terms}},
        {"unknown bill-to", [](ClientValues& c, auto&, auto&) { c.chargeTo = "NOPE"; },
         Rejection{msg::kBillToNotFound, Box::Information, Page::Control, ClientBox::BillTo}},
        {"known bill-to", [](ClientValues& c, auto&, auto&) { c.chargeTo = "BILL"; }, std::nullopt},
        {"Intl N without postal code", [](ClientValues& c, auto&, auto&) { c.postalCode.clear(); },
         Rejection{msg::kPostalCodeRequired, Box::Plain, Page::General, ClientBox::PostalCode}},
        {"Intl n counts as N",
         [](ClientValues& c, ScreenValues& s, auto&) {
             c.postalCode.clear();
             // Case is ignored for "N" as it is for "Y" below.
             s.intlSetting = "n";
         },
         Rejection{msg::kPostalCodeRequired, Box::Plain, Page::General, ClientBox::PostalCode}},
        {"Intl Y needs no postal code",
         [](ClientValues& c, ScreenValues& s, auto&) {
             c.postalCode.clear();
             s.intlSetting = "Y";
         },
         std::nullopt},
        {"Intl y needs no postal code",
         [](ClientValues& c, ScreenValues& s, auto&) {
             c.postalCode.clear();
             s.intlSetting = "y";
         },
         std::nullopt},
        {"Intl NO needs no postal code",
         [](ClientValues& c, ScreenValues& s, auto&) {
             c.postalCode.clear();
             // The whole setting is compared, not its first letter: "NO" lets a blank postal code
             // through, while "N" and "n" do not.
             s.intlSetting = "NO";
         },
         std::nullopt},
        {"account letters pass", [](auto&, ScreenValues& s, auto&) { s.account1Text = "abc"; }, std::nullopt},
        {"account unknown", [](auto&, ScreenValues& s, auto&) { s.account3Text = "4999"; },
         Rejection{msg::kAccountNotFound, Box::Information, Page::Control, ClientBox::Account3}},
        {"negative account passes", [](auto&, ScreenValues& s, auto&) { s.account2Text = "-5"; }, std::nullopt},
        {"e-mail invoices without address", [](ClientValues& c, auto&, auto&) { c.emailInvoice = true; },
         Rejection{msg::kEmailRequired, Box::Information, Page::General, ClientBox::Email}},
        {"e-mail statements without address", [](ClientValues& c, auto&, auto&) { c.emailStatement = true; },
         Rejection{msg::kEmailRequired, Box::Information, Page::General, ClientBox::Email}},
        {"e-mail with address",
         [](ClientValues& c, auto&, auto&) {
             c.emailStatement = true;
             c.email = "a@b.ca";
         },
         std::nullopt},
        {"code with leading space", [](ClientValues& c, auto&, auto&) { c.code = " C9"; },
         Rejection{-1, Box::Plain, Page::General, ClientBox::Code}},
        {"empty code", [](ClientValues& c, auto&, auto&) { c.code.clear(); },
         Rejection{-1, Box::Plain, Page::General, ClientBox::Code}},
        {"first failure wins: rep before territory",
         [](ClientValues& c, auto&, auto&) {
             // Both values are unknown, yet a single rejection comes back, so the order of the
             // checks is part of what is tested.
             c.salesRep = "X";
             c.territory = "XX";
         },
         Rejection{msg::kSalesRepNotFound, Box::Plain, Page::Control, ClientBox::SalesRep}},
        {"first failure wins: postal code before terms 0",
         [](ClientValues& c, auto&, FakeRefs& r) {
             c.postalCode.clear();
             c.terms = 0;
             // Code 0 is added so that the terms lookup passes and only the check on zero is left
             // to fail; the missing postal code is reported ahead of it.
             r.terms[0] = 0;
         },
         Rejection{msg::kPostalCodeRequired, Box::Plain, Page::General, ClientBox::PostalCode}},
    };
    for (const auto& tc : cases) {
        // Built anew for every case, since both the change and the validation write into these
        // objects and would otherwise leak into the next case.
        ClientValues c = GoodClient();
        ScreenValues s = GoodScreen();
        FakeRefs refs;
        tc.change(c, s, refs);
        // The case name is printed on failure, as all cases share this one line.
        EXPECT_EQ(ValidateClientSave(c, s, refs), tc.expected) << tc.name;
    }
}

TEST(ClientSave, CopiesScreenValuesAndDueDaysIntoTheRecord) {
    ClientValues c = GoodClient();
    ScreenValues s = GoodScreen();
    // The price list is stored as its index plus one, so 2 becomes 3, while the currency index is
    // stored as it is, -1 included.
    s.priceListIndex = 2;
    s.currencyIndex = -1;
    FakeRefs refs;
    // An empty optional means no rejection. ASSERT ends the test here otherwise, as the values
    // below are complete only after an accepted save.
    ASSERT_FALSE(ValidateClientSave(c, s, refs));
    // The 45 days come from the entry FakeRefs holds for terms 30; GoodClient does not set
    // dueDays.
    EXPECT_EQ(c.dueDays, 45);
    EXPECT_EQ(c.shipVia, "Truck");
    EXPECT_EQ(c.priceList, 3);
    EXPECT_EQ(c.currency, -1);
    EXPECT_EQ(c.copies, 2);
    EXPECT_EQ(c.format1, "Standard");
}

TEST(ClientSave, NoPriceListSelectedStoresZero) {
    ClientValues c = GoodClient();
    ScreenValues s = GoodScreen();
    // No selection is index -1, and the same plus one turns it into 0.
    s.priceListIndex = -1;
    FakeRefs refs;
    ASSERT_FALSE(ValidateClientSave(c, s, refs));
    EXPECT_EQ(c.priceList, 0);
}

TEST(ClientSave, ValuesCopiedBeforeALaterRejectionStayInTheRecord) {
    ClientValues c = GoodClient();
    // The leading space fails a check that runs after the ship-via text and the price list have
    // been copied, which is what lets this test see them in a rejected record.
    c.code = " X";
    ScreenValues s = GoodScreen();
    FakeRefs refs;
    ASSERT_TRUE(ValidateClientSave(c, s, refs));
    EXPECT_EQ(c.shipVia, "Truck");
    // GoodScreen's index 0 is stored as 1, so this value can only come from the copy.
    EXPECT_EQ(c.priceList, 1);
    // Copies and format are taken only once every check has passed.
    EXPECT_FALSE(c.copies.has_value());
    EXPECT_EQ(c.format1, "");
}
