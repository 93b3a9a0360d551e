/*
 * Converts the host's choices into the record handed to a module, clearing it first so that one
 * copy can be refilled for each opening.
 */
#include "norvane/host/host_link.h"

#include <cstring>

namespace norvane::host {

// Every value except 1 gives "FRA", so 0 or 3 does too.
std::string LanguageSuffix(int language) { return language == 1 ? "ENG" : "FRA"; }

void BuildLinkRecord(const HostChoices& c, LinkSectionCopy& link) {
    link.Clear();
    link.set(&TLinkSection::CompanyCode, c.companyCode);
    link.set(&TLinkSection::CompanyName, c.companyName);
    link.set(&TLinkSection::StatusText, c.statusText);
    link.set(&TLinkSection::DataRoot, c.dataRoot);
    link.set(&TLinkSection::ProgramDir, c.programDir);
    link.set(&TLinkSection::PrinterIndex, std::to_string(c.printerIndex));
    TLinkSection& r = link.mut();
    r.Language = c.language;
    SetLinkSuffix(r, LanguageSuffix(c.language));
    r.SessionId = c.sessionId;
}

}  // namespace norvane::host
