/*
 * Decides, as the user leaves one coded box, whether the focus must go back and with which
 * message. Each check returns a LeaveVerdict, default when the box passes and built by Back when
 * it fails. None of them consults LeaveCheckSkipped, so that question has to be asked before a
 * check is run.
 */
#include "clmt/field_checks.h"

namespace norvane::clmt {

namespace {

LeaveVerdict Back(int line) {
    LeaveVerdict v;
    v.refocus = true;
    v.messageLine = line;
    return v;
}

}  // namespace

bool LeaveCheckSkipped(CodedBox which, const NextControl& next) {
    switch (which) {
        case CodedBox::SalesRep:
        case CodedBox::Territory:
        case CodedBox::Terms:
            return next.ownPicker || next.exit;
        case CodedBox::BillTo:
        case CodedBox::Account:
            return next.quiet;
        case CodedBox::Language:
            return false;
    }
    return false;
}

LeaveVerdict CheckSalesRepLeave(const std::string& boxText, const std::string& salesRep, ReferenceLookups& refs) {
    if (boxText.empty()) return Back(msg::kSalesRepMissing);
    if (!refs.SalesRepExists(salesRep)) return Back(msg::kSalesRepNotFound);
    return {};
}

LeaveVerdict CheckTerritoryLeave(const std::string& boxText, const std::string& territory, ReferenceLookups& refs) {
    if (!boxText.empty() && !refs.TerritoryExists(territory)) return Back(msg::kTerritoryNotFound);
    return {};
}

LeaveVerdict CheckTermsLeave(const std::string& boxText, ReferenceLookups& refs) {
    // Text that is no number is looked up as code 0, so "abc" passes only if the terms table has a
    // row 0.
    auto row = refs.FindTerms(WholeNumberOrZero(boxText));
    if (!row) return Back(msg::kTermsNotFound);
    LeaveVerdict v;
    // Set apart from dueDays because the row's days may be empty, which still differs from a
    // verdict that sets nothing.
    v.setDueDays = true;
    v.dueDays = row->days;
    return v;
}

LeaveVerdict CheckBillToLeave(const std::string& boxText, const std::string& chargeTo, ReferenceLookups& refs) {
    if (!boxText.empty() && !refs.ClientExists(chargeTo)) return Back(msg::kBillToNotFound);
    return {};
}

LeaveVerdict CheckAccountLeave(const std::string& boxText, std::optional<int> account, ReferenceLookups& refs) {
    if (boxText.empty()) return Back(msg::kAccountNotFound);
    const int value = account.value_or(0);
    // Only positive numbers can fail here: a null account counts as 0 and passes.
    if (!refs.AccountExists(value) && value > 0) return Back(msg::kAccountNotFound);
    return {};
}

LeaveVerdict CheckLanguageLeave(const std::string& language) {
    // Sends the focus back without a message.
    if (language != "1" && language != "2") return Back(-1);
    return {};
}

}  // namespace norvane::clmt
