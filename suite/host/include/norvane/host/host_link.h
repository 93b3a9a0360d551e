#pragma once
// What the user chose on the host's window, and the link record built from it.
#include <string>

#include "norvane/rtl/link_section.h"

namespace norvane::host {

struct HostChoices {
    std::string companyCode;  // empty: the module falls back to the installation's company
    std::string companyName;
    int language = 1;        // 1 English, 2 French
    std::string dataRoot;    // shared data folder; company folder = dataRoot + companyCode
    std::string programDir;  // where the modules and the help files lie
    int printerIndex = 0;    // position in the system's printer list
    int sessionId = 1;
    std::string statusText;  // second panel of the modules' status bars
};

// Language suffix of the language tables and help files: "ENG" or "FRA".
std::string LanguageSuffix(int language);

// Fills `link` (an owning copy: it holds its strings) from the choices.
void BuildLinkRecord(const HostChoices& c, LinkSectionCopy& link);

}  // namespace norvane::host
