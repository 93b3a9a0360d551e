/*
 * Checks that a form's designed texts are replaced by those in a language table, where a record is
 * matched by form name and component name. LanguageFolder writes such a table to a temporary
 * folder, Form builds the widgets with known designed texts, and TranslateForm brings the two
 * together. A record's flag and the kind of component decide where its caption, hint and lines go,
 * and whatever has no record keeps its design. The last tests cover the table's name and the
 * status bar texts.
 */
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "norvane/db/db.h"
#include "norvane/edit/db_navigator.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/frame/SetCaptions.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/VersionInfos.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::frame {
namespace {

using db::FieldType;

// One record of the table in short form. The single number stands for five yes/no columns, so a
// test record sets one of them at most.
struct Rec {
    const char* component;
    const char* caption;
    const char* hint;
    const char* lines;
    int flag;  // 0 none, 1 memo, 2 grid, 3 radio, 4 combo, 5 check list
};

// A language folder holding one table of records for the form "tst_frm".
struct LanguageFolder {
    QTemporaryDir dir;
    std::string path() const { return dir.path().toStdString(); }
    void make(const std::string& table, std::initializer_list<Rec> recs) {
        // The folder is made a data directory only once, so a test can add several tables to it.
        if (!db::Database::IsDataDirectory(path())) db::Database::CreateDataDirectory(path());
        db::CreateTableIn(path(), {table,
                                   {{"FormName", FieldType::String, 40, true},
                                    {"ComponentName", FieldType::String, 40, true},
                                    {"Caption", FieldType::String, 255},
                                    {"Hint", FieldType::String, 255},
                                    {"Lines", FieldType::Memo, 240},
                                    {"IsMemo", FieldType::Boolean},
                                    {"IsDBGrid", FieldType::Boolean},
                                    {"IsRadioGroup", FieldType::Boolean},
                                    {"IsCombobox", FieldType::Boolean},
                                    {"IsCheckList", FieldType::Boolean}},
                                   {{"", {"FormName", "ComponentName"}, true}}});
        db::Table t("lang");
        t.SetDatabaseName(path());
        t.SetTableName(table);
        t.Open();
        // The order has to follow the numbers in Rec::flag: position i is set when flag is i + 1,
        // so 3 sets IsRadioGroup alone and 0 sets nothing.
        const char* flags[] = {"IsMemo", "IsDBGrid", "IsRadioGroup", "IsCombobox", "IsCheckList"};
        for (const Rec& r : recs) {
            t.Insert();
            t.FieldByName("FormName").SetAsString("tst_frm");
            t.FieldByName("ComponentName").SetAsString(r.component);
            t.FieldByName("Caption").SetAsString(r.caption);
            t.FieldByName("Hint").SetAsString(r.hint);
            t.FieldByName("Lines").SetAsString(r.lines);
            for (int i = 0; i < 5; ++i) t.FieldByName(flags[i]).SetAsBoolean(r.flag == i + 1);
            t.Post();
        }
        t.Close();
    }
    // This body runs before dir is destroyed, so the session has dropped its databases by the time
    // the folder is deleted.
    ~LanguageFolder() { db::Session::Default().DropTemporaryDatabases(); }
};

// A form with one component of each kind the rules tell apart.
struct Form {
    // Has to stay the first member: the initialisers below run in declaration order and create
    // their widgets as children of w, which also deletes them.
    QWidget w;
    QLabel* label = add<QLabel>("Label1", "From client");
    QPushButton* button = add<QPushButton>("Exit_btn", "Exit");
    QLabel* cleared = add<QLabel>("Label2", "Designed");
    QPlainTextEdit* intl = add<QPlainTextEdit>("IntlStrings1");
    QTableView* grid = add<QTableView>("DBGrid1");
    QStandardItemModel model{0, 5};
    QGroupBox* radio = add<QGroupBox>("RadioGroup1");
    QComboBox* combo = add<QComboBox>("ComboBox1");
    QListWidget* checks = add<QListWidget>("CheckListBox1");
    TDBNavigator* nav = add<TDBNavigator>("DBNavigator1");
    TNorvaneMaskEdit* edit = add<TNorvaneMaskEdit>("Territory");
    QAction* action = new QAction("Menu", &w);

    // Creates a named child of w. The name is what records are matched by. Text is applied to
    // labels and buttons only; the test is made at compile time because other widget types here
    // have no setText.
    template <class T>
    T* add(const char* name, const char* text = nullptr) {
        auto* c = new T(&w);
        c->setObjectName(name);
        if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>)
            if (text) c->setText(text);
        return c;
    }
    Form() {
        // Must equal the FormName that LanguageFolder writes, or no record would apply to this
        // form.
        w.setObjectName("tst_frm");
        w.setWindowTitle("Designed title");
        intl->setPlainText("IntlStrings1");
        for (int c = 0; c < 5; ++c) model.setHeaderData(c, Qt::Horizontal, QString("Col%1").arg(c));
        grid->setModel(&model);
        // The radio buttons get no object names, so lines can reach them only by their order in
        // the group.
        new QRadioButton("r0", radio);
        new QRadioButton("r1", radio);
        combo->addItems({"old"});
        label->setToolTip("Designed hint");
        cleared->setToolTip("Kept hint");
        action->setObjectName("Menu1");
    }
    QString header(int c) const { return model.headerData(c, Qt::Horizontal).toString(); }
};

TEST(TranslateForm, AppliesEachRuleInOrder) {
    LanguageFolder lang;
    // The file is created with its ".db" ending, while TranslateForm is given the bare table name.
    lang.make("tstEN.db", {{"tst_frm", "Relevés de compte", "", "", 0},
                           {"Label1", "Du client", "Premier client", "", 0},
                           {"Label2", "", "", "", 0},
                           {"IntlStrings1", "", "", "message zéro\nmessage un\n\nmessage trois", 1},
                           {"DBGrid1", "", "", "Code\nNom\nVille", 2},
                           {"RadioGroup1", "Ordre", "", "Par code", 3},
                           {"ComboBox1", "", "", "Toutes\nDéfaut", 4},
                           {"CheckListBox1", "", "", "a\nb", 5},
                           {"DBNavigator1", "", "", "Début du fichier\nFiche précédente", 0},
                           {"Territory", "T1", "", "", 0},
                           {"Menu1", "Fichier", "", "", 0}});
    Form f;
    TranslateForm(&f.w, "tstEN", lang.path());

    EXPECT_EQ(f.w.windowTitle(), "Relevés de compte");
    EXPECT_EQ(f.label->text(), "Du client");
    EXPECT_EQ(f.label->toolTip(), "Premier client");
    EXPECT_EQ(f.cleared->text(), "");              // an empty caption clears
    EXPECT_EQ(f.cleared->toolTip(), "Kept hint");  // an empty hint keeps the designed one
    EXPECT_EQ(f.button->text(), "Exit");           // no record: designed text stays
    EXPECT_EQ(MessageLine(f.intl, 0), "message zéro");
    // The blank line in the memo keeps its place, so message numbers after it do not shift.
    EXPECT_EQ(MessageLine(f.intl, 2), "");
    EXPECT_EQ(MessageLine(f.intl, 3), "message trois");
    // Four lines are numbered 0 to 3, so asking for 4 raises an error instead of giving an empty
    // text.
    EXPECT_THROW(MessageLine(f.intl, 4), EListError);
    // Five columns, three lines: the last two titles stay.
    EXPECT_EQ(f.header(0), "Code");
    EXPECT_EQ(f.header(2), "Ville");
    EXPECT_EQ(f.header(3), "Col3");
    EXPECT_EQ(f.header(4), "Col4");
    // A radio group uses both parts of its record: the caption becomes the title and the lines go
    // to the buttons. With one line for two buttons, the second keeps "r1".
    EXPECT_EQ(f.radio->title(), "Ordre");
    auto radios = f.radio->findChildren<QRadioButton*>();
    EXPECT_EQ(radios[0]->text(), "Par code");
    EXPECT_EQ(radios[1]->text(), "r1");
    // The lines replace the list instead of adding to it: "old" is gone, otherwise there would be
    // three items.
    ASSERT_EQ(f.combo->count(), 2);
    EXPECT_EQ(f.combo->itemText(1), "Défaut");
    ASSERT_EQ(f.checks->count(), 2);
    EXPECT_EQ(f.checks->item(0)->checkState(), Qt::Unchecked);
    // Navigator hints are filled from the first button on. The two lines do not reach nbNext,
    // which keeps its built-in hint.
    EXPECT_EQ(f.nav->Hint(NavigateBtn::nbFirst), "Début du fichier");
    EXPECT_EQ(f.nav->Hint(NavigateBtn::nbNext), "Next record");
    // An edit field has no caption of its own, so the record's caption becomes its content.
    EXPECT_EQ(f.edit->Text(), "T1");
    // A menu action is not a widget, yet it is found by name and translated too.
    EXPECT_EQ(f.action->text(), "Fichier");
}

TEST(TranslateForm, FlagsComeBeforeTheNavigatorRule) {
    LanguageFolder lang;
    // The memo flag is set on a navigator. The flag decides first, so the line never reaches the
    // button hints and the built-in "First record" remains.
    lang.make("tstFR.db", {{"DBNavigator1", "", "", "Début du fichier", 1}});
    Form f;
    TranslateForm(&f.w, "tst.FR", lang.path());  // the first "." is dropped
    EXPECT_EQ(f.nav->Hint(NavigateBtn::nbFirst), "First record");
}

TEST(TranslateForm, WithoutAMessageRecordOnlyLineZeroExists) {
    LanguageFolder lang;
    lang.make("tstEN.db", {{"Label1", "Du client", "", "", 0}});
    Form f;
    TranslateForm(&f.w, "tstEN", lang.path());
    EXPECT_EQ(f.w.windowTitle(), "Designed title");  // no record for the form itself
    // The designed content of the message list is its own component name, and that is the only
    // line there is until a memo record replaces it.
    EXPECT_EQ(MessageLine(f.intl, 0), "IntlStrings1");
    EXPECT_THROW(MessageLine(f.intl, 1), EListError);
}

TEST(TranslateForm, MissingTableOrFolderRaisesTheEngineError) {
    LanguageFolder lang;
    // An empty table still makes the folder valid, so the first check below fails on the table
    // name alone and the second on the folder alone.
    lang.make("tstEN.db", {});
    Form f;
    EXPECT_THROW(TranslateForm(&f.w, "tstDE", lang.path()), EDBEngineError);
    EXPECT_THROW(TranslateForm(&f.w, "tstEN", lang.path() + "/gone"), EDBEngineError);
}

TEST(LanguageTableName, ModuleCodeAndSuffixCutToSix) {
    // "sttm" and "ENG" make seven characters, and the cut at six leaves "sttmEN". Shorter results
    // are not padded, as "clmtF" shows.
    EXPECT_EQ(LanguageTableName("sttm", "ENG"), "sttmEN");
    EXPECT_EQ(LanguageTableName("clmt", "FRA"), "clmtFR");
    EXPECT_EQ(LanguageTableName("clmt", "F"), "clmtF");
    EXPECT_EQ(LanguageTableName("sttm", ""), "sttm");
}

TEST(InitStatusBar, AppendsCompanyStatusAndVersionToThreePanelsOnly) {
    TLinkSection link{};
    link.CompanyCode = StrNew("3");
    link.StatusText = StrNew("Utilisateur: marie");
    QWidget w;
    TStatusBar* bar = MakeMainStatusBar(&w);
    // Texts are appended to what the panels already hold, so the third panel's "Version " comes
    // from MakeMainStatusBar and only the number is added.
    InitStatusBar(*bar, link);
    EXPECT_EQ(bar->PanelText(0), "3-");
    EXPECT_EQ(bar->PanelText(1), "Utilisateur: marie");
    EXPECT_EQ(bar->PanelText(2), "Version " + ModuleVersion());
    EXPECT_GE(bar->Panel(0)->minimumWidth(), 250);

    // With two panels instead of three the bar is left as it was: "a" does not become "a3-".
    TStatusBar two(&w);
    two.AddPanel(100, "a");
    two.AddPanel(100, "b");
    InitStatusBar(two, link);
    EXPECT_EQ(two.PanelText(0), "a");
    // Both bars read the record, so its strings are released only after the second call.
    LinkReleaseAll(link);
}

}  // namespace
}  // namespace norvane::frame
