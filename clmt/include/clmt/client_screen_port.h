#pragma once
// What the client record hooks need of the screen: its unbound controls (price
// list, currency, ship-via, copies, invoice format, the account boxes' texts),
// page and focus moves, and message lines. The screen implements it; a test can
// too.
#include <string>

#include "clmt/client_rules.h"

namespace norvane::clmt {

class ClientScreenPort {
public:
    virtual ~ClientScreenPort() = default;

    virtual int PriceListIndex() const = 0;
    // A position outside the list clears the selection.
    virtual void SetPriceListIndex(int index) = 0;
    virtual int CurrencyIndex() const = 0;
    virtual void SetCurrencyIndex(int index) = 0;
    virtual std::string ShipViaText() const = 0;
    virtual void SetShipViaText(const std::string& text) = 0;
    virtual int Copies() const = 0;
    virtual void SetCopies(int copies) = 0;  // shown within 1..10
    virtual std::string FormatText() const = 0;
    virtual void SelectFormat(const std::string& name) = 0;  // none selected when absent
    // Text shown in a box (the sales account boxes).
    virtual std::string BoxText(ClientBox box) const = 0;
    virtual bool CodeBoxEnabled() const = 0;
    virtual std::string IntlSetting() const = 0;

    virtual void ShowPage(Page page) = 0;
    virtual void FocusControl(ClientBox box) = 0;
    virtual void FocusNavigator() = 0;
    virtual void SelectCodeText() = 0;
    virtual void ShowMessage(int line, Box how) = 0;
    // A fixed text in the user's language, for failures no message line covers.
    virtual void ShowNotice(const std::string& english, const std::string& french) = 0;
    // The client now on screen has this currency number (-1 for none).
    virtual void DisplayCurrencyChanged(int currency) = 0;
};

}  // namespace norvane::clmt
