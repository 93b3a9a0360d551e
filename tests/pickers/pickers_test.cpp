/*
 * Runs the pickers against a small installation built on disk, with a scripted answer in place of
 * a user. Each test creates an Installation, which supplies the link section and tables, then an
 * Answer, which types into the dialog and accepts or cancels it, and checks what the picker
 * returned. The Answer has to exist before the picker is called and outlive the call. The last
 * test needs no tables: it compares language files from the source tree.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <map>

#include "hop_list_window.h"
#include "norvane/db/db.h"
#include "norvane/edit/message_box.h"
#include "norvane/pickers/pickers.h"
#include "picker_window.h"

namespace norvane {
namespace {

using db::FieldType;

// DataRoot with company "1": clients and accounts in data1, terms and
// territories in the shared folder.
struct Installation {
    QTemporaryDir dir;
    std::string root, company;
    TLinkSection link{};

    Installation() {
        root = dir.path().toStdString() + "/data";
        company = root + "1";
        db::Database::CreateDataDirectory(root, true);
        db::Database::CreateDataDirectory(company, true);
        fill(company, "cli.DB", "Cli_code", "Cli_name", FieldType::String,
             {{"A100", "Ateliers Bélanger"},
              {"B200", "Boulangerie Côté"},
              {"B250", "Bois franc inc."},
              {"C300", "Chez Marie"}});
        fill(company, "glm.db", "Glm_account", "Glm_description", FieldType::Integer,
             {{"4000", "Ventes"}, {"4100", "Ventes export"}, {"41000", "Autres"}});
        fill(root, "arterms.db", "Arterms_code", "Arterms_desc", FieldType::Integer,
             {{"0", "Comptant"}, {"30", "Net 30 jours"}, {"60", "Net 60 jours"}});
        link.DataRoot = StrNew(root);
        link.CompanyCode = StrNew("1");
        link.Language = 1;
        SetLinkSuffix(link, "ENG");
    }
    // Members are destroyed after this body, so the handles and the session's databases are let go
    // before QTemporaryDir deletes the folder under them.
    ~Installation() {
        LinkReleaseAll(link);
        db::Session::Default().DropTemporaryDatabases();
    }
    // Creates a table of two columns, a code and a name, and posts the rows one by one. The codes
    // arrive as text whatever the column's type.
    static void fill(const std::string& dir, const std::string& table, const char* code, const char* name,
                     FieldType codeType, std::vector<std::pair<std::string, std::string>> rows) {
        db::CreateTableIn(
            dir, {table,
                  {{code, codeType, codeType == FieldType::String ? 10 : 0, true}, {name, FieldType::String, 60}},
                  {{"", {code}, true}}});
        db::Table t("t");
        t.SetDatabaseName(dir);
        t.SetTableName(table);
        t.Open();
        for (auto& [c, n] : rows) {
            t.Insert();
            // The code column may be String or Integer, and SetText takes the text for either.
            t.FieldByName(code).SetText(c);
            t.FieldByName(name).SetAsString(n);
            t.Post();
        }
        t.Close();
    }
};

// Answers the picker window: types `search` into its search box, then OK or Cancel.
struct Answer {
    ui::ScriptedBoxes boxes;
    QString title;
    Answer(const char* search, bool ok) {
        // The lambda keeps this and the search pointer, so an Answer must stay where it was built
        // and the typed text must outlive it; the tests pass string literals.
        boxes.onDialog = [this, search, ok](QDialog& d) -> std::optional<int> {
            // Overwritten at each dialog, so title belongs to the latest one. It is recorded on
            // Cancel as well as on OK.
            title = d.windowTitle();
            // A dialog without this search box is answered without typing.
            if (auto* box = d.findChild<QLineEdit*>("Search_edit")) QTest::keyClicks(box, search);
            return ok ? QDialog::Accepted : QDialog::Rejected;
        };
    }
};

// Returns by value, so the text is copied before the temporary PooledString goes away.
std::string take(StrHandle h) { return PooledString::Adopt(h).str(); }

TEST(Pickers, TypeAheadChoosesTheFirstCodeAtOrAfterWhatWasTyped) {
    Installation inst;
    struct Case {
        const char* typed;
        const char* code;
    };
    // Nothing typed stays on the first code, and letter case does not matter. B21 falls between
    // B200 and B250 and moves on to B250; Z lies past every code and settles on the last, C300.
    for (Case c : {Case{"", "A100"}, Case{"b", "B200"}, Case{"B21", "B250"}, Case{"c300", "C300"}, Case{"Z", "C300"}}) {
        Answer a(c.typed, true);
        EXPECT_EQ(take(SelCustomer(inst.link)), c.code) << c.typed;
        EXPECT_EQ(a.title, "List of clients");
    }
}

TEST(Pickers, WhatStartsNoCodeIsLookedForInTheNames) {
    Installation inst;
    {
        // A client whose name a clerk types, and one after it in code order.
        db::Table t("t");
        t.SetDatabaseName(inst.company);
        t.SetTableName("cli.DB");
        t.Open();
        // Both names contain Riverside, but only the first begins with it, and R100 also comes
        // first by code.
        for (auto [code, name] : {std::pair{"R100", "Riverside Pharmacy Co."}, std::pair{"Z900", "Zinc Riverside"}}) {
            t.Insert();
            t.FieldByName("Cli_code").SetAsString(code);
            t.FieldByName("Cli_name").SetAsString(name);
            t.Post();
        }
        t.Close();
    }
    struct Case {
        const char* typed;
        const char* code;
    };
    // By code order alone Riverside sorts after R100 and would land on Z900, so R100 shows that
    // the names were searched. Pharmacy matches inside a name. r1 and Z begin a code; Nobody is
    // found in neither column and falls back to the first code after it, R100.
    for (Case c : {Case{"Riverside", "R100"}, Case{"riverside ph", "R100"}, Case{"Pharmacy", "R100"},
                   Case{"boulangerie", "B200"}, Case{"Zinc", "Z900"}, Case{"r1", "R100"}, Case{"Z", "Z900"},
                   Case{"Nobody", "R100"}}) {
        Answer a(c.typed, true);
        EXPECT_EQ(take(SelCustomer(inst.link)), c.code) << c.typed;
    }
    {
        Answer a("Net 60", true);  // a name of number codes
        EXPECT_EQ(SelPayCond(inst.link), 60);
    }
    {
        // The whole typed text has to match: 4000 is plain Ventes, so the choice is 4100, Ventes
        // export.
        Answer a("ventes ex", true);
        EXPECT_EQ(SelLedger(inst.link), 4100);
    }
}

TEST(Pickers, CancelGivesTheEmptyResult) {
    Installation inst;
    {
        Answer a("B", false);
        EXPECT_EQ(SelCustomer(inst.link), 0u);
    }
    {
        // Code 0 is itself a row of arterms, so 30 is typed: had the choice gone through, the
        // result would be 30 and not 0.
        Answer a("30", false);
        EXPECT_EQ(SelPayCond(inst.link), 0);
    }
    {
        Answer a("4", false);
        EXPECT_EQ(SelLedger(inst.link), 0);
    }
}

TEST(Pickers, NumberCodesCompareAsNumbers) {
    Installation inst;
    {
        Answer a("30", true);
        EXPECT_EQ(SelPayCond(inst.link), 30);
    }
    {
        // No account starts with 4050 and no name holds it, so the next higher number is taken.
        Answer a("4050", true);  // 4100 comes before 41000 as a number
        EXPECT_EQ(SelLedger(inst.link), 4100);
    }
}

TEST(Pickers, AMissingTableIsToldAndGivesTheEmptyResult) {
    Installation inst;
    // The typed text is not used, as the pickers fail before a dialog opens; only the message
    // boxes matter here.
    Answer a("A", true);
    EXPECT_EQ(SelZone(inst.link), 0u);  // no arterr table in the shared folder
    EXPECT_EQ(SelRep(inst.link), 0u);   // no slsm table in the company folder
    // One box for each picker. This is an ASSERT because the next line reads the first box.
    ASSERT_EQ(a.boxes.count(), 2);
    EXPECT_EQ(a.boxes.boxes()[0].icon, ui::Icon::Error);
    EXPECT_TRUE(a.boxes.dialogs().empty());
}

TEST(Pickers, TitlesFollowTheLanguage) {
    Installation inst;
    // Only Language changes in this test; the suffix stays ENG, so the titles are shown to depend
    // on the number.
    inst.link.Language = 2;
    Answer a("", false);
    // Cancelled, so the result is 0 and there is no handle to take.
    SelCustomer(inst.link);
    EXPECT_EQ(a.title, "Liste des clients");
    HopList(inst.link);
    EXPECT_EQ(a.title, "Liste Hop");
    inst.link.Language = 1;
    HopList(inst.link);
    EXPECT_EQ(a.title, "Hop List");
}

TEST(HopList, AMissingModuleIsToldNotFatal) {
    Installation inst;
    ui::ScriptedBoxes boxes;
    // The module does not exist, so the call must return false and leave one box that names the
    // library.
    EXPECT_FALSE(pickers::OpenModule(inst.link, "libnothere.so", nullptr));
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_TRUE(boxes.lastText().contains("libnothere.so"));
}

// The client screen knows the client picker is open by its title: the two
// language tables must agree, in every language.
std::map<std::string, std::map<std::string, std::string>> readLanguageFile(const std::string& path) {
    std::map<std::string, std::map<std::string, std::string>> blocks;
    // A file that cannot be opened yields no lines and so an empty map, which the caller checks.
    std::ifstream in(path);
    std::string line, block;
    while (std::getline(in, line)) {
        // A bracketed line opens a block, and the key=value lines after it belong to that block.
        // Lines before the first block, or without an equals sign, are skipped.
        if (!line.empty() && line[0] == '[')
            block = line.substr(1, line.find(']') - 1);
        else if (auto eq = line.find('='); eq != std::string::npos && !block.empty())
            blocks[block][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return blocks;
}

TEST(Pickers, ClientPickerTitleIsLineNineOfTheClientScreenMessages) {
    const std::string dir = std::string(NORVANE_SOURCE_DIR) + "/resources/languages/";
    for (const char* lang : {"EN", "FR"}) {
        auto clmt = readLanguageFile(dir + "clmt" + lang + ".txt");
        auto pick = readLanguageFile(dir + "pick" + lang + ".txt");
        // Looking up a missing key in these maps gives an empty string, so two unread files would
        // compare as equal; this stops the test first.
        ASSERT_FALSE(clmt.empty()) << lang;
        EXPECT_EQ(clmt["clmt_frm.IntlStrings1"]["Line9"], pick["selcust_frm.selcust_frm"]["Caption"]) << lang;
    }
}

}  // namespace
}  // namespace norvane
