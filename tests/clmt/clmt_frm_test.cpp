// The client screen driven offscreen on real tables.
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/mask_edit.h"
#include "screen_fixture.h"

using norvane::NavigateBtn;
using norvane::db::DataSetState;

TEST_F(ClientScreen, StartsBrowsingWithItsListsFilled) {
    EXPECT_EQ(frm->windowTitle(), "Maintenance of clients");
    EXPECT_EQ(FocusName(), "Edit_account");
    EXPECT_TRUE(frm->Edit_account->isEnabled());
    EXPECT_FALSE(frm->Edit_desc->isEnabled());
    EXPECT_FALSE(frm->NorvaneDBEdit19->isEnabled());
    EXPECT_FALSE(frm->BitBtn1->isEnabled());
    EXPECT_TRUE(frm->Search_btn->isEnabled());
    // Price-list name 2 is empty: names 1, 3 and 6 follow each other.
    ASSERT_EQ(frm->ComboBox1->count(), 3);
    EXPECT_EQ(frm->ComboBox1->itemText(1), "Gros");
    EXPECT_EQ(frm->ComboBox2->count(), 2);
    EXPECT_EQ(frm->Format->count(), 2);
    EXPECT_EQ(frm->Message(9), "List of clients");

    // Activating again (a picker closed) changes nothing.
    frm->ComboBox1->addItem("marker");
    frm->FormActivate();
    EXPECT_EQ(frm->ComboBox1->count(), 4);
}

TEST_F(ClientScreen, ArrowKeysBrowseAndTypingACodeOpensThatClient) {
    EXPECT_EQ(Field("Cli_code"), "C1");
    Key(Qt::Key_Down);
    EXPECT_EQ(Field("Cli_code"), "C2");
    Key(Qt::Key_End);
    EXPECT_EQ(Field("Cli_code"), "C3");
    Key(Qt::Key_Home);
    EXPECT_EQ(Field("Cli_code"), "C1");

    frm->Edit_account->selectAll();
    Type("C3");
    EXPECT_EQ(State(), DataSetState::Edit);
    Key(Qt::Key_Tab);
    ASSERT_TRUE(FocusComesTo("Edit_desc"));
    EXPECT_EQ(State(), DataSetState::Edit);
    EXPECT_EQ(Field("Cli_code"), "C3");
    EXPECT_EQ(Field("Cli_name"), "Gamma");
    EXPECT_FALSE(frm->Edit_account->isEnabled());
    EXPECT_TRUE(frm->NorvaneDBEdit19->isEnabled());
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
    EXPECT_EQ(co.Count("cli.DB", "Cli_name", "Gamma"), 1);
}

TEST_F(ClientScreen, UnknownCodeTypedWhileBrowsingSaysSoAndChangesNothing) {
    frm->Edit_account->selectAll();
    Type("ZZ");
    Key(Qt::Key_Tab);
    ASSERT_TRUE(BoxesShown(1));
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(11));
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_EQ(FocusName(), "Edit_account");
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "ZZ"), 0);
}

TEST_F(ClientScreen, InsertingAnExistingCodeSwitchesToEditingThatClient) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbInsert);
    EXPECT_EQ(State(), DataSetState::Insert);
    EXPECT_EQ(FocusName(), "Edit_account");
    Type("C2");
    Key(Qt::Key_Tab);
    ASSERT_TRUE(norvane::testing_support::EventuallyEq([this] { return State(); }, DataSetState::Edit));
    EXPECT_EQ(Field("Cli_name"), "Beta");
    EXPECT_EQ(FocusName(), "Edit_desc");
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C2"), 1);
}

TEST_F(ClientScreen, NewClientIsSavedWithTheScreenValues) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbInsert);
    Type("NEW");
    Key(Qt::Key_Tab);
    ASSERT_TRUE(FocusComesTo("Edit_desc"));
    Type("Société Générale");
    EXPECT_EQ(Field("Cli_tax_fed"), "True");
    dm->Table1.FieldByName("Cli_postal_code").SetAsString("H2X 1Y4");
    dm->Table1.FieldByName("Cli_salesrep").SetAsString("R1");
    dm->Table1.FieldByName("Cli_terms").SetAsInteger(30);
    frm->ComboBox1->setCurrentIndex(1);  // "Gros", the second entry
    frm->SpinEdit1->setValue(3);
    frm->Format->setCurrentIndex(1);
    frm->Ship_via->SetText("Camion");
    try {
        frm->DBNavigator1->BtnClick(NavigateBtn::nbPost);
    } catch (const norvane::EAbort&) {
        FAIL() << "save refused: " << boxes.lastText().toStdString() << " / focus " << FocusName();
    }
    EXPECT_EQ(State(), DataSetState::Browse);

    norvane::db::Table t("check");
    t.SetDatabaseName(co.company());
    t.SetTableName("cli.DB");
    t.Open();
    ASSERT_TRUE(t.FindKey({"NEW"}));
    EXPECT_EQ(t.FieldByName("Cli_name").AsString(), "Société Générale");
    EXPECT_EQ(t.FieldByName("Cli_price_list").AsInteger(), 2);
    EXPECT_EQ(t.FieldByName("Cli_copies").AsInteger(), 3);
    EXPECT_EQ(t.FieldByName("Cli_format1").AsString(), "Détaillé");
    EXPECT_EQ(t.FieldByName("Cli_ship_via").AsString(), "Camion");
    EXPECT_EQ(t.FieldByName("Cli_du_days").AsInteger(), 45);
    EXPECT_TRUE(t.FieldByName("Cli_tax_pro").AsBoolean());
    EXPECT_EQ(frm->PageControl1->currentWidget(), frm->TabSheet1);
}

TEST_F(ClientScreen, RejectedSaveShowsItsMessageOnThePageOfTheBox) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    frm->PageControl1->setCurrentWidget(frm->TabSheet3);
    dm->Table1.FieldByName("Cli_email_invoice").SetAsBoolean(true);
    EXPECT_THROW(frm->DBNavigator1->BtnClick(NavigateBtn::nbPost), norvane::EAbort);
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(10));
    EXPECT_EQ(frm->PageControl1->currentWidget(), frm->TabSheet1);
    ASSERT_TRUE(FocusComesTo("NorvaneDBEdit9"));
    EXPECT_EQ(State(), DataSetState::Edit);
    // The mode stays "changing": no report of the post reached the screen.
    EXPECT_TRUE(frm->Edit_desc->isEnabled());

    // A code beginning with a space is refused without a word.
    boxes.clear();
    dm->Table1.FieldByName("Cli_email_invoice").SetAsBoolean(false);
    dm->Table1.FieldByName("Cli_code").SetAsString(" C1");
    EXPECT_THROW(frm->DBNavigator1->BtnClick(NavigateBtn::nbPost), norvane::EAbort);
    EXPECT_EQ(boxes.count(), 0);
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C1"), 1);
}

TEST_F(ClientScreen, EnterMovesOnExceptInTheMemoAndNotRightAfterAnError) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    ASSERT_EQ(FocusName(), "Edit_desc");
    Key(Qt::Key_Return);
    EXPECT_EQ(FocusName(), "NorvaneDBEdit1");

    frm->PageControl1->setCurrentWidget(frm->TabSheet3);
    Focus(frm->DBMemo1);
    Type("one");
    Key(Qt::Key_Return);
    Type("two");
    EXPECT_EQ(FocusName(), "DBMemo1");
    EXPECT_EQ(frm->DBMemo1->toPlainText(), "one\ntwo");

    // An error (text that is no number reaching a number field) goes to the
    // screen's handler; the next key then moves nothing.
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);
    Focus(frm->NorvaneDBEdit16);
    norvane::App().Guard([&] { dm->Table1.FieldByName("Cli_credit_limit").SetText("abc"); });
    ASSERT_TRUE(norvane::frame::ExceptionSeen());
    Key(Qt::Key_Return);
    EXPECT_EQ(FocusName(), "NorvaneDBEdit16");
    Key(Qt::Key_Return);
    EXPECT_NE(FocusName(), "NorvaneDBEdit16");
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
}

TEST_F(ClientScreen, ExitWhileInsertingLeavesNoNewClient) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbInsert);
    Type("GONE");
    Key(Qt::Key_Tab);
    boxes.answer(norvane::ui::No);  // not saved
    frm->Exit_btn->click();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_FALSE(dm->Table1.Active());
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "GONE"), 0);
}

TEST_F(ClientScreen, LeaveChecksWarnAndKeepTheFocus) {
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);

    // Empty sales rep (emptied as a user does, by keys): message 0 when tabbing
    // out, nothing when going to its picker, whose answer fills the box.
    Focus(frm->NorvaneDBEdit19);
    frm->NorvaneDBEdit19->selectAll();
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Tab);
    ASSERT_TRUE(BoxesShown(1));
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(0));
    ASSERT_TRUE(FocusComesTo("NorvaneDBEdit19"));
    boxes.clear();
    rep = "R1";
    QTest::mouseClick(frm->BitBtn1, Qt::LeftButton);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(pickerCalls, 1);
    EXPECT_EQ(Field("Cli_salesrep"), "R1");
    EXPECT_EQ(FocusName(), "NorvaneDBEdit19");

    // Language 3: the focus stays, no message.
    Focus(frm->NorvaneDBEdit13);
    frm->NorvaneDBEdit13->selectAll();
    Type("3");
    Key(Qt::Key_Tab);
    ASSERT_TRUE(FocusComesTo("NorvaneDBEdit13"));
    EXPECT_EQ(boxes.count(), 0);
    frm->NorvaneDBEdit13->selectAll();
    Type("2");

    // An empty account box warns on leaving although a save would accept it,
    // also when the next box is an empty account box too (each must not hand
    // the focus to the other); F2 then fills it and leaves the focus there.
    Focus(frm->NorvaneDBEdit25);
    frm->NorvaneDBEdit25->selectAll();
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Tab);
    ASSERT_TRUE(BoxesShown(1));
    EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(8));
    ASSERT_TRUE(FocusComesTo("NorvaneDBEdit25"));
    ledger = 4000;
    Key(Qt::Key_F2);
    EXPECT_EQ(FocusName(), "NorvaneDBEdit25");
    EXPECT_EQ(Field("Cli_accnt2"), "4000");
    EXPECT_EQ(boxes.count(), 1);

    // The territory picker's answer is stored as it comes, an empty one too;
    // the representative's keeps the old code on an empty answer.
    dm->Table1.FieldByName("Cli_terr").SetAsString("EST");
    zone = "";
    frm->BitBtn2Click();
    EXPECT_EQ(Field("Cli_terr"), "");
    rep = "";
    dm->Table1.FieldByName("Cli_salesrep").SetAsString("R1");
    frm->BitBtn1Click();
    EXPECT_EQ(Field("Cli_salesrep"), "R1");

    // The bill-to picker runs with PickerOption 0 and puts the host's value back.
    customer = "C2";
    frm->BitBtn4Click();
    EXPECT_EQ(pickerOption, 0);
    EXPECT_EQ(norvane::frame::LinkSection().get().PickerOption[0], 7);
    EXPECT_EQ(Field("Cli_charge_to"), "C2");
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
}

TEST_F(ClientScreen, ClickingFromAFailingBoxIntoAnotherShowsOneMessageAndKeepsTheFirst) {
    struct Case {
        const char* box;
        const char* typed;
        int message;
    };
    // The account box clicked into is empty, so it would fail its own check too.
    const Case cases[] = {
        {"NorvaneDBEdit19", "", 0},     // sales rep emptied
        {"NorvaneDBEdit18", "abc", 5},  // terms with letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
        frm->PageControl1->setCurrentWidget(frm->TabSheet2);
        auto* box = frm->findChild<QLineEdit*>(c.box);
        ASSERT_NE(box, nullptr);
        Focus(box);
        box->selectAll();
        Key(Qt::Key_Backspace);
        Type(c.typed);
        boxes.clear();
        QTest::mouseClick(frm->NorvaneDBEdit25, Qt::LeftButton);
        ASSERT_TRUE(FocusComesTo(c.box));
        EXPECT_EQ(boxes.count(), 1);
        EXPECT_EQ(boxes.lastText().toStdString(), frm->Message(c.message));
        frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
    }
}

// Stands in for the desktop's mail program.
class MailCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& u) { urls.push_back(u); }
};

TEST_F(ClientScreen, MailButtonOpensTheBareLinkForAClientWithoutAddress) {
    MailCatcher catcher;
    QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    frm->SpeedButton2->click();
    QDesktopServices::unsetUrlHandler("mailto");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), "mailto:");
}

TEST_F(ClientScreen, HelpButtonAndF1OpenTheScreensTopicPage) {
    MailCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    frm->Help_btn->click();
    Key(Qt::Key_F1);  // browsing, in the code box
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);
    Focus(frm->NorvaneDBEdit15);
    Key(Qt::Key_F1);  // changing, in a box of the second page
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.urls.size(), 3);
    for (const QUrl& url : catcher.urls)
        EXPECT_TRUE(url.toLocalFile().endsWith("/Help/201.html")) << url.toString().toStdString();
    EXPECT_EQ(State(), DataSetState::Edit);
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
}

TEST_F(ClientScreen, OpenClientPickerWindowDisablesTheClientSearchButtons) {
    QDialog picker;
    picker.setWindowTitle(QString::fromStdString(frm->Message(9)));
    picker.show();
    frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
    EXPECT_FALSE(frm->BitBtn4->isEnabled());
    frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
    EXPECT_FALSE(frm->Search_btn->isEnabled());
    picker.hide();
    frm->DBNavigator1->BtnClick(NavigateBtn::nbNext);
    EXPECT_TRUE(frm->Search_btn->isEnabled());
}

TEST_F(ClientScreen, SearchGoesToThePickedClient) {
    customer = "C3";
    Key(Qt::Key_F2);
    EXPECT_EQ(Field("Cli_code"), "C3");
    EXPECT_EQ(pickerOption, 0);
    EXPECT_EQ(norvane::frame::LinkSection().get().PickerOption[0], 7);
    customer = "";
    frm->Search_btnClick();
    EXPECT_EQ(Field("Cli_code"), "C3");
}

TEST_F(ClientScreen, F2OpensTheClientPickerOnceWhenItsWindowTakesTheFocus) {
    // As the real picker does: a window of its own takes the activation while
    // it is open and hands it back when it closes.
    auto withWindow = [this] {
        frm->Pickers.SelCustomer = [this](norvane::TLinkSection) {
            ++pickerCalls;
            QDialog window(frm);
            window.setWindowTitle(QStringLiteral("List of clients"));
            QTimer::singleShot(0, &window, [&window] {
                window.activateWindow();
                QTimer::singleShot(50, &window, &QDialog::reject);
            });
            window.exec();
            return customer;
        };
    };
    struct Case {
        int language;
        const char* suffix;
        const char* picked;  // "" for Escape in the picker
    };
    for (const Case& c : {Case{1, "EN", "C3"}, Case{1, "EN", ""}, Case{2, "FRA", "C2"}, Case{2, "FRA", ""}}) {
        SCOPED_TRACE(std::string(c.suffix) + " picked '" + c.picked + "'");
        Close();
        Open(c.language, c.suffix, "N");
        withWindow();
        pickerCalls = 0;
        customer = c.picked;
        Key(Qt::Key_F2);
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        EXPECT_EQ(pickerCalls, 1);
        EXPECT_EQ(Field("Cli_code"), *c.picked ? c.picked : "C1");
        // The "..." button opens it once too.
        pickerCalls = 0;
        frm->Search_btn->click();
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
        EXPECT_EQ(pickerCalls, 1);
    }
}

// Pictures of the three pages in both languages, for a person to look at.
class ClientScreenPictures : public ClientScreen {
protected:
    void SetUp() override {
        co.AddClient("C1", "Société Générale Électrique");
        co.Add(co.company(), "Fafrm1.db", {{"Name", "Facture détaillée par article"}});  // a long list item
    }
    void Shoot(const char* lang) {
        frm->DBNavigator1->BtnClick(NavigateBtn::nbEdit);
        for (int page = 0; page < 3; ++page) {
            frm->PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            frm->layout()->activate();  // what the event loop does next: the dialog takes its new size
            QApplication::processEvents();
            const QString file = QStringLiteral("clmt_%1_page%2.png").arg(lang).arg(page + 1);
            EXPECT_TRUE(frm->grab().save(file)) << file.toStdString();
            // Every caption and list item of the page is shown whole, in
            // either language.
            QWidget* shown = frm->PageControl1->currentWidget();
            for (QLabel* l : shown->findChildren<QLabel*>()) {
                if (l->isVisible() && !l->text().isEmpty()) {
                    EXPECT_GE(l->width(), l->sizeHint().width())
                        << lang << " page " << page + 1 << ": " << l->text().toStdString();
                }
            }
            for (QComboBox* c : shown->findChildren<QComboBox*>()) {
                if (c->isVisible()) {
                    EXPECT_GE(c->width(), c->sizeHint().width())
                        << lang << " page " << page + 1 << ": " << c->objectName().toStdString();
                }
            }
        }
        frm->DBNavigator1->BtnClick(NavigateBtn::nbCancel);
    }
};

TEST_F(ClientScreenPictures, English) {
    Open(1, "EN", "N");
    Shoot("en");
}

TEST_F(ClientScreenPictures, French) {
    Open(2, "FRA", "N");
    EXPECT_EQ(frm->windowTitle().toStdString(), "Entretien des clients");
    Shoot("fr");
}

#include "clmt_frm_test.moc"
