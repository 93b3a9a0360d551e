/*
 * Follows a host's link record into the module's own copy, through the company defaults, to the
 * help file name built from the result. Tests build a host record, assign it to a LinkSectionCopy
 * or to the shared LinkSection(), and then look at the copy. The host record and the copy hold
 * separate strings, so each is released on its own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/install_layout.h"
#include "settings_env.h"

using namespace norvane;
using namespace norvane::frame;

namespace {
// The strings are made with StrNew, so whoever receives the record has to pass it to
// LinkReleaseAll when done.
TLinkSection Record(const char* code, const char* dataRoot, const char* programDir, int language, const char* suffix) {
    TLinkSection r;
    // Fields that are not filled in below stay zero instead of holding stray pointers.
    std::memset(&r, 0, sizeof r);
    r.CompanyCode = StrNew(code);
    r.DataRoot = StrNew(dataRoot);
    r.ProgramDir = StrNew(programDir);
    r.Language = language;
    SetLinkSuffix(r, suffix);
    return r;
}
}  // namespace

TEST(Linku, FallbackCompanyAndHelpFile) {
    SettingsStore settings =
        SettingsStore::FromText("[Settings]\nDataRoot=/srv/corlab/data\nProgramDir=C:\\corlab\\bin\n");
    struct Case {
        const char *code, *dataRoot, *programDir;
        int language;
        const char* suffix;
        const char *wantCode, *wantCompanyDir, *wantHelp;
    } cases[] = {
        // No company named: the installation's folders, whatever the host gave.
        {"", "/host/data", "/host/bin", 1, "ENG", "1", "/srv/corlab/data1", "C:/corlab/bin/Help"},
        {"ACME", "/host/data/", "/host/bin", 1, "ENG", "ACME", "/host/data/ACME", "/host/bin/Help"},
        {"ACME", "/host/data/", "/host/bin/", 2, "FRA", "ACME", "/host/data/ACME", "/host/bin/HelpFRA"},
        // Any language other than 1 is French for the help file.
        {"ACME", "/d", "\\\\srv\\bin", 3, "FR", "ACME", "/dACME", "//srv/bin/HelpFR"},
        {"ACME", "/d", "/bin", 0, "", "ACME", "/dACME", "/bin/Help"},
    };
    for (const auto& c : cases) {
        TLinkSection host = Record(c.code, c.dataRoot, c.programDir, c.language, c.suffix);
        LinkSectionCopy link;
        link.Assign(host);
        ApplyCompanyDefaults(link, settings);
        EXPECT_EQ(c.wantCode, link.str(&TLinkSection::CompanyCode));
        // Folder and code are joined with no separator added: "/d" and "ACME" give "/dACME", so a
        // root that needs a slash must bring it.
        EXPECT_EQ(c.wantCompanyDir, link.str(&TLinkSection::DataRoot) + link.str(&TLinkSection::CompanyCode));
        // Backslashes become slashes and a trailing slash on the program folder does not double:
        // "/host/bin/" with language 2 and "FRA" gives "/host/bin/HelpFRA". Language 1 leaves the
        // suffix out.
        EXPECT_EQ(c.wantHelp, HelpFileName(link.get())) << c.code << " " << c.language;
        // The host's record is never written.
        EXPECT_EQ(c.dataRoot, LinkStr(host.DataRoot));
        LinkReleaseAll(host);
    }
}

TEST(Linku, FallbackReadsTheInstallationSettingsAndSetsTheApplicationHelpFile) {
    ScopedSettings env("[Settings]\n");  // no folders given: the documented defaults
    TLinkSection host = Record("", "/ignored", "/ignored", 2, "FRA");
    LinkSection().Assign(host);
    // The host's strings go before the defaults are applied, so the steps after this can work only
    // from the module's copy.
    LinkReleaseAll(host);
    ApplyCompanyDefaults(LinkSection());
    EXPECT_EQ(std::string(kDefaultDataRoot) + "1",
              LinkSection().str(&TLinkSection::DataRoot) + LinkSection().str(&TLinkSection::CompanyCode));
    EXPECT_EQ(LibraryDir(), LinkSection().str(&TLinkSection::ProgramDir));
    SetHelpFile(LinkSection().get());
    // The fallback replaces the folders but leaves language 2 and "FRA" alone, hence the ending.
    EXPECT_EQ(LibraryDir() + "/HelpFRA", App().HelpFile());
    LinkSection().Clear();
}

TEST(Linku, ModuleCopyHoldsStringsOfAnyLengthAfterTheHostLetsGo) {
    std::string longText(100000, 'z');
    TLinkSection host = Record("C1", longText.c_str(), "", 1, "ENGLISH");  // suffix kept to 3
    // A copy of the fields themselves, pointers included; the comparison after Assign shows that
    // the host's pointers were not swapped.
    TLinkSection before = host;
    LinkSection().Assign(host);
    EXPECT_EQ(0, std::memcmp(&before, &host, sizeof host));
    LinkReleaseAll(host);
    EXPECT_EQ(longText, LinkSection().str(&TLinkSection::DataRoot));
    EXPECT_EQ("ENG", LinkSuffix(LinkSection().get()));
    LinkSection().Clear();
}
