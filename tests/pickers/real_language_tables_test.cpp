// The picker windows on the language tables the installation ships.
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "accessible_tree.h"
#include "hop_list_window.h"
#include "norvane/admin/language_tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/settings.h"
#include "picker_window.h"

namespace norvane::pickers {
namespace {

// The x texts match none of the expected wordings below, so a check can pass only if the text came
// from the language tables. The form name is what ties the window to its block there.
const PickerDefinition kClients{
    "selcust_frm", "cli.DB", Folder::Company, "Cli_code", "Cli_name", false, "x", "x", "x", "x", "x", "x"};

TEST(PickerTexts, ComeFromTheShippedLanguageTables) {
    QTemporaryDir dir;
    const std::string languages = dir.path().toStdString() + "/languages";
    // Builds the tables from the shipped text files in a temporary folder and points the settings
    // at it. This has to come before TranslatePicker, which is expected to find its texts there.
    admin::LoadLanguageFolder(std::string(NORVANE_SOURCE_DIR) + "/resources/languages", languages);
    SettingsStore::Write(SettingsStore::DefaultPath(), "Settings", "LanguageDir", languages);

    TLinkSection link{};
    link.Language = 2;
    SetLinkSuffix(link, "FRA");
    // The window is built first and translated in a separate step, so the checks see the texts
    // after TranslatePicker has replaced the definition's own.
    PickerWindow w(kClients, link);
    TranslatePicker(&w, link);
    EXPECT_EQ(w.windowTitle(), "Liste des clients");
    EXPECT_EQ(w.Grid()->model()->headerData(0, Qt::Horizontal).toString(), "Code du client");
    EXPECT_EQ(w.findChild<QLabel*>("Label1")->text(), "Recherche");
    // The ampersand is part of the stored text: Qt takes the letter after it as the Alt key, here
    // Alt+A.
    EXPECT_EQ(w.findChild<QPushButton*>("Cancel_btn")->text(), "&Annuler");

    HopListWindow hop(link);
    TranslatePicker(&hop, link);
    EXPECT_EQ(hop.windowTitle(), "Liste Hop");
    EXPECT_EQ(hop.Statements_btn->text(), "É&tats de compte");
    EXPECT_EQ(hop.References_btn->text(), "Tables de &référence");

    // Suffix and number change together before a second window is built, which shows that one
    // process can serve both languages in turn.
    SetLinkSuffix(link, "ENG");
    link.Language = 1;
    HopListWindow en(link);
    TranslatePicker(&en, link);
    EXPECT_EQ(en.windowTitle(), "Hop List");
    EXPECT_EQ(en.References_btn->text(), "&Reference tables");
    // The settings outlive the test while the folder does not, so its path is taken out again. The
    // checks above are EXPECTs, so a wrong text does not prevent this step.
    SettingsStore::Write(SettingsStore::DefaultPath(), "Settings", "LanguageDir", "");
    db::Session::Default().DropTemporaryDatabases();
}

// The hop list as a screen reader hears it, and each worded button of a
// picker and of the hop list with an Alt+letter of its own, in both languages.
TEST(PickerTexts, NameEveryControlAndGiveEachButtonItsOwnAltLetter) {
    QTemporaryDir dir;
    const std::string languages = dir.path().toStdString() + "/languages";
    admin::LoadLanguageFolder(std::string(NORVANE_SOURCE_DIR) + "/resources/languages", languages);
    SettingsStore::Write(SettingsStore::DefaultPath(), "Settings", "LanguageDir", languages);
    for (int language : {1, 2}) {
        // Names the language in a failure message, since both rounds run the same checks.
        SCOPED_TRACE(language == 1 ? "English" : "French");
        TLinkSection link{};
        link.Language = language;
        SetLinkSuffix(link, language == 1 ? "ENG" : "FRA");
        HopListWindow hop(link);
        TranslatePicker(&hop, link);
        hop.show();
        // Problems from both windows are gathered into one string, so a single failure lists them
        // all.
        std::string problems;
        for (const std::string& p : testing_support::AccessProblems(&hop)) problems += "\n  " + p;
        for (const std::string& p : testing_support::MnemonicProblems(&hop)) problems += "\n  " + p;
        // (A picker's list would read its table once the event loop runs: none here.)
        PickerWindow picker(kClients, link);
        // This window is translated but not shown; its buttons can be checked without that.
        TranslatePicker(&picker, link);
        for (const std::string& p : testing_support::MnemonicProblems(&picker)) problems += "\n  " + p;
        EXPECT_EQ("", problems);
    }
    SettingsStore::Write(SettingsStore::DefaultPath(), "Settings", "LanguageDir", "");
    db::Session::Default().DropTemporaryDatabases();
}

}  // namespace
}  // namespace norvane::pickers
