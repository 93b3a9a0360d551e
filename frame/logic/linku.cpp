/*
 * Holds one link record per module, fills in its company defaults and derives the help file name
 * from it. The defaults can replace ProgramDir, so a help name built before they are applied keeps
 * the host's folder.
 */
#include "norvane/frame/linku.h"

#include <algorithm>

#include "norvane/rtl/application.h"

namespace norvane::frame {

LinkSectionCopy& LinkSection() {
    // Destroyed when the module library is unloaded, releasing its strings.
    static LinkSectionCopy link;
    return link;
}

void ApplyCompanyDefaults(LinkSectionCopy& link) {
    if (!link.str(&TLinkSection::CompanyCode).empty()) return;
    ApplyCompanyDefaults(link, SettingsStore::Open());
}

void ApplyCompanyDefaults(LinkSectionCopy& link, const SettingsStore& settings) {
    if (!link.str(&TLinkSection::CompanyCode).empty()) return;
    // Once the code is set, further calls on this record return early and leave both folders
    // alone.
    link.set(&TLinkSection::CompanyCode, "1");
    link.set(&TLinkSection::DataRoot, ToForwardSlashes(settings.DataRoot()));
    link.set(&TLinkSection::ProgramDir, ToForwardSlashes(settings.ProgramDir()));
}

std::string HelpFileName(const TLinkSection& link) {
    std::string dir = ToForwardSlashes(LinkStr(link.ProgramDir));
    // Both "/opt/app" and "/opt/app/" give "/opt/app/Help"; an empty ProgramDir gives "/Help".
    std::string name = dir.empty() || dir.back() != '/' ? dir + "/Help" : dir + "Help";
    if (link.Language != 1) name += LinkSuffix(link);
    return name;
}

void SetHelpFile(const TLinkSection& link) { App().SetHelpFile(HelpFileName(link)); }

}  // namespace norvane::frame
