#pragma once
// Checks made as the user leaves a coded box while a client is being added or
// changed. They warn early; the save rules enforce the same things in full.
// A failed check keeps the insert or edit going: it asks for a message (or
// none) and for the focus to go back into the box.
#include <optional>
#include <string>

#include "clmt/client_rules.h"

namespace norvane::clmt {

enum class CodedBox { SalesRep, Territory, Terms, BillTo, Account, Language };

// Where the focus goes as the user leaves a coded box, as far as the checks
// care: the picker button of the box being left, the exit button, or one of
// the controls marked to be reached from the bill-to and account boxes without
// a warning (the exit and help buttons, their pickers).
struct NextControl {
    bool ownPicker = false;
    bool exit = false;
    bool quiet = false;
};

// True when leaving `which` for `next` should not be checked: going to the
// box's own picker or to the exit button must not cost a message.
bool LeaveCheckSkipped(CodedBox which, const NextControl& next);

struct LeaveVerdict {
    bool refocus = false;
    int messageLine = -1;     // -1: no message
    bool setDueDays = false;  // the terms box fills the due days
    std::optional<int> dueDays;
    friend bool operator==(const LeaveVerdict&, const LeaveVerdict&) = default;
};

LeaveVerdict CheckSalesRepLeave(const std::string& boxText, const std::string& salesRep, ReferenceLookups& refs);
LeaveVerdict CheckTerritoryLeave(const std::string& boxText, const std::string& territory, ReferenceLookups& refs);
LeaveVerdict CheckTermsLeave(const std::string& boxText, ReferenceLookups& refs);
LeaveVerdict CheckBillToLeave(const std::string& boxText, const std::string& chargeTo, ReferenceLookups& refs);
LeaveVerdict CheckAccountLeave(const std::string& boxText, std::optional<int> account, ReferenceLookups& refs);
LeaveVerdict CheckLanguageLeave(const std::string& language);

}  // namespace norvane::clmt
