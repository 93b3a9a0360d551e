#pragma once
// What the host hands a main screen before it opens, as a test sets it up on a
// TempCompany: a settings file pointing at the project's language tables
// (loaded into the company's root) and the link record of company 1.
#include <cstdlib>
#include <fstream>
#include <string>

#include "norvane/admin/language_tables.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/linku.h"

// `settings` adds lines to the [Settings] section ("Intl=N\n").
inline void LinkScreenToCompany(const std::string& root, int language, const char* suffix,
                                const std::string& settings = {}) {
    const std::string langDir = root + "languages";
    norvane::admin::LoadLanguageFolder(NORVANE_RESOURCE_DIR "/languages", langDir);
    const std::string ini = root + "norvane.ini";
    std::ofstream(ini) << "[Settings]\nLanguageDir=" << langDir << "\nDataRoot=" << root << "\n" << settings;
    setenv("NORVANE_SETTINGS", ini.c_str(), 1);

    norvane::TLinkSection link{};
    link.Language = language;
    norvane::SetLinkSuffix(link, suffix);
    norvane::frame::LinkSection().Assign(link);
    auto& copy = norvane::frame::LinkSection();
    copy.set(&norvane::TLinkSection::CompanyCode, "1");
    copy.set(&norvane::TLinkSection::CompanyName, "Test Company");
    copy.set(&norvane::TLinkSection::DataRoot, root);
    copy.set(&norvane::TLinkSection::ProgramDir, NORVANE_RESOURCE_DIR "/help");
    norvane::ui::SetBoxLanguage(language);
}
