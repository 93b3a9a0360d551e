#include "clmt/client_rules.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace norvane::clmt {

namespace {

Rejection Reject(int line, Box how, Page page, ClientBox focus) { return Rejection{line, how, page, focus}; }

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int WholeNumberOrZero(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    long long v = 0;
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || v < INT_MIN || v > INT_MAX) return 0;
    return static_cast<int>(v);
}

int ClampCopies(std::optional<int> copies) { return std::clamp(copies.value_or(0), 1, 10); }

std::optional<Rejection> ValidateClientSave(ClientValues& rec, const ScreenValues& screen, ReferenceLookups& refs) {
    // A changed record whose code box is still open means the user typed a code
    // to go to a client and the move has not happened yet: saving now would
    // write the typed code over the record being edited. The message tells
    // apart a code that names a client (leave the box to go there) from one
    // that does not.
    if (screen.editingExisting && screen.codeBoxEnabled)
        return Reject(refs.ClientExists(rec.code) ? msg::kTypedCodeExists : msg::kCodeBoxOpen, Box::Information,
                      Page::None, ClientBox::None);

    // An empty representative is looked up too: a table may hold an empty code.
    if (!refs.SalesRepExists(rec.salesRep))
        return Reject(msg::kSalesRepNotFound, Box::Plain, Page::Control, ClientBox::SalesRep);

    if (!rec.territory.empty() && !refs.TerritoryExists(rec.territory))
        return Reject(msg::kTerritoryNotFound, Box::Information, Page::Control, ClientBox::Territory);

    if (auto terms = refs.FindTerms(rec.terms))
        rec.dueDays = terms->days;
    else
        return Reject(msg::kTermsNotFound, Box::Information, Page::Control, ClientBox::Terms);

    if (!rec.chargeTo.empty() && !refs.ClientExists(rec.chargeTo))
        return Reject(msg::kBillToNotFound, Box::Information, Page::Control, ClientBox::BillTo);

    rec.shipVia = screen.shipVia;
    rec.priceList = screen.priceListIndex + 1;
    rec.currency = screen.currencyIndex;

    if (Upper(screen.intlSetting) == "N" && rec.postalCode.empty())
        return Reject(msg::kPostalCodeRequired, Box::Plain, Page::General, ClientBox::PostalCode);

    if (!rec.terms || *rec.terms == 0) return Reject(msg::kTermsRequired, Box::Plain, Page::Control, ClientBox::Terms);

    const std::pair<const std::string*, ClientBox> accounts[] = {
        {&screen.account1Text, ClientBox::Account1},
        {&screen.account2Text, ClientBox::Account2},
        {&screen.account3Text, ClientBox::Account3},
    };
    for (const auto& [text, box] : accounts) {
        const int account = WholeNumberOrZero(*text);
        if (!refs.AccountExists(account) && account > 0)
            return Reject(msg::kAccountNotFound, Box::Information, Page::Control, box);
    }

    if ((rec.emailStatement || rec.emailInvoice) && rec.email.empty())
        return Reject(msg::kEmailRequired, Box::Information, Page::General, ClientBox::Email);

    if (rec.code.empty() || rec.code.front() == ' ') return Reject(-1, Box::Plain, Page::General, ClientBox::Code);

    rec.copies = screen.copies;
    rec.format1 = screen.formatText;
    return std::nullopt;
}

}  // namespace norvane::clmt
