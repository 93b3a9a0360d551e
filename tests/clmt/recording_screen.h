/*
 * Plays the client screen for the data module: getters hand back plain fields that a test can
 * preset, and setters store into the same fields under limits like those of real controls. Page
 * changes and focus moves share one log so their relative order can be checked, while messages and
 * notices go to lists of their own.
 */
#pragma once
// A stand-in for the client screen's controls that records what the record
// hooks asked of it, for tests of the data module alone.
#include <map>
#include <string>
#include <vector>

#include "clmt/client_screen_port.h"

struct RecordingScreen : norvane::clmt::ClientScreenPort {
    int priceList = -1, currency = -1, copies = 1;
    std::string shipVia, format, intl = "N";
    // BoxText reads this map with at(), which throws for a box that has no entry, so a test that
    // needs another box must add it first.
    std::map<norvane::clmt::ClientBox, std::string> boxes{{norvane::clmt::ClientBox::Account1, "0"},
                                                          {norvane::clmt::ClientBox::Account2, "0"},
                                                          {norvane::clmt::ClientBox::Account3, "0"}};
    bool codeBoxEnabled = false;
    std::vector<int> messages;
    std::vector<std::string> notices;
    std::vector<std::string> log;  // pages and focus moves, in order
    // SetCurrencyIndex can leave only -1, 0 or 1 in currency, so -99 still standing here shows
    // that no currency change was announced.
    int displayCurrency = -99;

    int PriceListIndex() const override { return priceList; }
    // Indexes 0 to 3 are kept and anything else becomes -1, no choice: 4 gives -1. Writing the
    // field directly skips this limit.
    void SetPriceListIndex(int i) override { priceList = i >= 0 && i < 4 ? i : -1; }
    int CurrencyIndex() const override { return currency; }
    void SetCurrencyIndex(int i) override { currency = i >= 0 && i < 2 ? i : -1; }
    std::string ShipViaText() const override { return shipVia; }
    void SetShipViaText(const std::string& t) override { shipVia = t; }
    int Copies() const override { return copies; }
    // Holds copies within 1 to 10: 0 becomes 1 and 12 becomes 10.
    void SetCopies(int c) override { copies = c < 1 ? 1 : c > 10 ? 10 : c; }
    std::string FormatText() const override { return format; }
    void SelectFormat(const std::string& n) override { format = n; }
    std::string BoxText(norvane::clmt::ClientBox b) const override { return boxes.at(b); }
    bool CodeBoxEnabled() const override { return codeBoxEnabled; }
    std::string IntlSetting() const override { return intl; }
    void ShowPage(norvane::clmt::Page p) override { log.push_back("page" + std::to_string(static_cast<int>(p))); }
    void FocusControl(norvane::clmt::ClientBox b) override { log.push_back("focus " + Name(b)); }
    void FocusNavigator() override { log.push_back("focus navigator"); }
    void SelectCodeText() override {}
    void ShowMessage(int line, norvane::clmt::Box) override { messages.push_back(line); }
    // Only the first of the two texts is kept, so expectations compare against that one.
    void ShowNotice(const std::string& en, const std::string&) override { notices.push_back(en); }
    void DisplayCurrencyChanged(int c) override { displayCurrency = c; }

    static std::string Name(norvane::clmt::ClientBox b) {
        using norvane::clmt::ClientBox;
        switch (b) {
            case ClientBox::SalesRep:
                return "sales rep";
            case ClientBox::BillTo:
                return "bill-to";
            default:
                return "box " + std::to_string(static_cast<int>(b));
        }
    }
};
