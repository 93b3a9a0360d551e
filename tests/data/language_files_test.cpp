// The language files shipped in resources/ and their loader.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "norvane/admin/installation_check.h"
#include "norvane/admin/language_tables.h"
#include "norvane/db/db.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

namespace {

std::vector<admin::LanguageRecord> Shipped(const std::string& table) {
    const std::string path = std::string(NORVANE_TEST_RESOURCES) + "/languages/" + table + ".txt";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    // The path goes along only so that a format error can name the file.
    return admin::ParseLanguageFile(ss.str(), path);
}

// Returns the first exact match, or null when there is none. The pointer leads into `records`, so
// the caller must keep that vector alive while using it.
const admin::LanguageRecord* Find(const std::vector<admin::LanguageRecord>& records, const std::string& form,
                                  const std::string& component) {
    for (const auto& r : records)
        if (r.formName == form && r.componentName == component) return &r;
    return nullptr;
}

}  // namespace

// Both languages carry the same components with the same message lines, and
// the client picker's title equals message 9 of the client screen.
TEST(LanguageFiles, BothLanguagesMatchAndKeepTheMessageRoles) {
    for (const std::string module : {"clmt", "sttm", "pick"}) {
        const auto en = Shipped(module + "EN");
        const auto fr = Shipped(module + "FR");
        // Stops before the loop when the counts differ, because `fr` is indexed by positions of
        // `en`. Comparing by position also requires both files to list their components in the
        // same order.
        ASSERT_EQ(en.size(), fr.size()) << module;
        for (std::size_t k = 0; k < en.size(); ++k) {
            EXPECT_EQ(en[k].componentName, fr[k].componentName) << module;
            EXPECT_EQ(en[k].lines.size(), fr[k].lines.size()) << module << " " << en[k].componentName;
            // Captions differ between the languages, so only their presence is compared.
            EXPECT_EQ(en[k].caption.empty(), fr[k].caption.empty()) << module << " " << en[k].componentName;
        }
    }
    for (const std::string suffix : {"EN", "FR"}) {
        const auto clmt = Shipped("clmt" + suffix);
        const auto pick = Shipped("pick" + suffix);
        const auto sttmRecords = Shipped("sttm" + suffix);
        const auto* messages = Find(clmt, "clmt_frm", "IntlStrings1");
        ASSERT_NE(messages, nullptr);
        EXPECT_TRUE(messages->isMemo);
        // Must hold before message 9 is read below. Messages count from 0, so that is the tenth of
        // the 19 lines.
        ASSERT_EQ(messages->lines.size(), 19u);
        const auto* picker = Find(pick, "selcust_frm", "selcust_frm");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(messages->lines[9], picker->caption);
        const auto* nav = Find(clmt, "clmt_frm", "DBNavigator1");
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->lines.size(), 10u);
        const auto* sttm = Find(sttmRecords, "sttm_frm", "IntlStrings1");
        ASSERT_NE(sttm, nullptr);
        EXPECT_EQ(sttm->lines.size(), 5u);
    }
    // Kept in named variables because Find returns pointers into them.
    const auto clmtFR = Shipped("clmtFR");
    const auto pickFR = Shipped("pickFR");
    EXPECT_EQ(Find(clmtFR, "clmt_frm", "clmt_frm")->caption, "Entretien des clients");
    EXPECT_EQ(Find(pickFR, "hoplist_frm", "hoplist_frm")->caption, "Liste Hop");
}

TEST(LanguageFiles, FormatFaultsNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"[f.c]\nLine0=a\nLine2=c\n", "f.txt:1:"},
        {"[f.c]\nCaption=a\nColour=red\n", "f.txt:3:"},
        {"[f.c]\nFlags=Grid\n", "f.txt:2:"},
        {"[f.c]\n[f.c]\n", "f.txt:2:"},
        {"Caption=a\n", "f.txt:1:"},
        {"[fc]\n", "f.txt:1:"},
        {"[f.c]\nLine0=a\nLine0=b\n", "f.txt:3:"},
    };
    for (const auto& c : cases) {
        try {
            admin::ParseLanguageFile(c.text, "f.txt");
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.text;
        } catch (const admin::LanguageFileError& e) {
            // Searching backwards from position 0 can only match at the very start, so a result of
            // 0 means the message begins with the expected place.
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
        }
    }
}

TEST(LanguageFiles, LoadedTablesAnswerLookupsByFormAndComponent) {
    TempFolder tmp;
    const auto names = admin::LoadLanguageFolder(std::string(NORVANE_TEST_RESOURCES) + "/languages", tmp / "languages");
    // The names must come back in the same order as the list, not just as the same set.
    EXPECT_EQ(names, admin::LanguageTableNames());
    // Loading again replaces the tables instead of failing on their keys.
    admin::LoadLanguageFolder(std::string(NORVANE_TEST_RESOURCES) + "/languages", tmp / "languages");
    db::Table t("lang");
    t.SetDatabaseName(tmp / "languages");
    t.SetTableName("sttmFR.db");
    t.Open();
    // The key is form name and then component name. A successful search also moves the table to
    // that record, which the field reads below depend on.
    ASSERT_TRUE(t.FindKey({"sttm_frm", "IntlStrings1"}));
    EXPECT_TRUE(t.FieldByName("IsMemo").AsBoolean());
    const std::string lines = t.FieldByName("Lines").AsString();
    // Five messages are joined by four line breaks, with none after the last. This matches the
    // five lines the shipped sttm files are checked for above.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4);
    ASSERT_TRUE(t.FindKey({"sttm_frm", "Button2"}));
    EXPECT_EQ(t.FieldByName("Caption").AsString(), "A&perçu");
    t.Close();
}
