#pragma once
// Tclmt_frm: "Maintenance of clients". The user browses cli.DB one client at a
// time, adds, changes and deletes clients, and reaches the suite's pickers, the
// quick navigation window and the mail program from here. The record rules are
// the data module's; this screen owns the layout, the start-up, the switch
// between browsing and changing, the client code box, the keys, the unbound
// lists, the leave checks of the coded boxes and the picker buttons.
#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "clmt/client_screen_port.h"
#include "clmt/pickers.h"
#include "norvane/edit/db_navigator.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace norvane {
class KeyPreview;
class TDataSource;
class TDBCheckBox;
class TDBMemo;
class TNorvaneDBEdit;
class TNorvaneMaskEdit;
namespace frame {
class TErrorForm;
class TStatusBar;
}  // namespace frame
}  // namespace norvane

namespace norvane::clmt {

class Tclmt_dm;

// Designer tag of the controls the focus may reach from the bill-to and account
// boxes without a leave check: the exit and help buttons, their pickers.
inline constexpr int kQuietTag = 13;

class Tclmt_frm : public QDialog, public ClientScreenPort {
public:
    // The screen works on `dm`, which outlives it; engine errors go to the
    // module's error dialog (module_state.h).
    explicit Tclmt_frm(Tclmt_dm& dm, QWidget* parent = nullptr);
    ~Tclmt_frm() override;

    // The picker modules the screen calls; tests may replace them.
    PickerCalls Pickers;

    // ---- published operations ----
    void FormActivate();
    void Set_Fields_State(bool enabled);
    void DBNavigator1Click(norvane::NavigateBtn button);
    void Edit_accountExit();
    void Edit_accountDblClick();
    void Search_btnClick();
    void NorvaneDBEdit10Enter();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Help_btnClick();
    void Exit_btnClick();
    void OnAppException(std::exception_ptr e);
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);

    // Leave checks and pickers of the coded boxes.
    void NorvaneDBEdit19Exit();
    void NorvaneDBEdit14Exit();
    void NorvaneDBEdit18Exit();
    void NorvaneDBEdit23Exit();
    void NorvaneDBEdit24Exit(QWidget* sender);
    void NorvaneDBEdit13Exit();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtnLedgerClick(QWidget* sender);
    void NorvaneDBEdit24KeyDown(QWidget* sender, int& key);

    // Message line n of the screen's message list (EListError when missing).
    std::string Message(int n) const;
    // Saves the client being added or changed with `post`, waiting out another
    // user's lock. Stopping the wait keeps every entry and the mode, says so
    // and raises the silent abort; a save says so in the status bar.
    void SaveWaitingOutLocks(const std::function<void()>& post);
    // Deletes the client on screen with `remove`, waiting out another user's lock.
    void DeleteWaitingOutLocks(const std::function<void()>& remove);
    // Whether the screen may close now: a pending change with entries is
    // saved or dropped as the user answers, or the close is called off.
    bool MayClose();
    bool Started() const { return started_; }

    // ---- designed components, by name ----
    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    norvane::TNorvaneDBEdit *Edit_account, *Edit_desc;
    QPushButton* Search_btn;
    QGroupBox *GroupBox1, *GroupBox2;
    norvane::TNorvaneDBEdit *NorvaneDBEdit1, *NorvaneDBEdit2, *NorvaneDBEdit3, *NorvaneDBEdit4, *NorvaneDBEdit5,
        *NorvaneDBEdit6, *NorvaneDBEdit7, *NorvaneDBEdit8, *NorvaneDBEdit9, *NorvaneDBEdit10, *NorvaneDBEdit11,
        *NorvaneDBEdit12, *NorvaneDBEdit13, *NorvaneDBEdit14, *NorvaneDBEdit15, *NorvaneDBEdit16, *NorvaneDBEdit17,
        *NorvaneDBEdit18, *NorvaneDBEdit19, *NorvaneDBEdit20, *NorvaneDBEdit21, *NorvaneDBEdit22, *NorvaneDBEdit23,
        *NorvaneDBEdit24, *NorvaneDBEdit25, *NorvaneDBEdit26, *NorvaneDBEdit27, *NorvaneDBEdit28, *NorvaneDBEdit29,
        *NorvaneDBEdit30, *NorvaneDBEdit31;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7;
    QComboBox *Format, *ComboBox1, *ComboBox2;
    norvane::TDBCheckBox *DBCheckBox1, *DBCheckBox2, *DBCheckBox3, *DBCheckBox4, *DBCheckBox5, *DBCheckBox6,
        *DBCheckBox7;
    QSpinBox* SpinEdit1;
    norvane::TNorvaneMaskEdit* Ship_via;
    norvane::TDBMemo* DBMemo1;
    norvane::TDBNavigator* DBNavigator1;
    QToolButton *SpeedButton1, *SpeedButton2, *SpeedButton3;
    QPushButton *Exit_btn, *Help_btn;
    norvane::frame::TStatusBar* StatusBar1;
    QPlainTextEdit* IntlStrings1;
    norvane::TDataSource* DataSource1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
        *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18, *Label19, *Label20, *Label21, *Label22,
        *Label23, *Label24, *Label25, *Label26, *Label27, *Label28, *Label29, *Label30, *Label31, *Label32, *Label33,
        *Label34, *Label35, *Label36, *Label37, *Label38;

    // ---- ClientScreenPort ----
    int PriceListIndex() const override;
    void SetPriceListIndex(int index) override;
    int CurrencyIndex() const override;
    void SetCurrencyIndex(int index) override;
    std::string ShipViaText() const override;
    void SetShipViaText(const std::string& text) override;
    int Copies() const override;
    void SetCopies(int copies) override;
    std::string FormatText() const override;
    void SelectFormat(const std::string& name) override;
    std::string BoxText(norvane::clmt::ClientBox box) const override;
    bool CodeBoxEnabled() const override;
    std::string IntlSetting() const override;
    void ShowPage(Page page) override;
    void FocusControl(norvane::clmt::ClientBox box) override;
    void FocusNavigator() override;
    void SelectCodeText() override;
    void ShowMessage(int line, Box how) override;
    void ShowNotice(const std::string& english, const std::string& french) override;
    void DisplayCurrencyChanged(int currency) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildPage1();
    void BuildPage2();
    void BuildPage3();
    void BuildBottomBar();
    void WireEvents();
    void ApplyIntlLabels();
    void FillLists();
    void GrowToContents();
    bool ClientPickerOpen() const;
    void GoToClient(const std::string& code);
    void SelectListsOfCurrent();
    void EndPendingChange();
    void InfoMessage(int line);
    bool LeaveSkipped(int which) const;
    // The box of the screen that holds what the rules call `box`.
    norvane::TNorvaneDBEdit* Control(norvane::clmt::ClientBox box) const;
    void Refocus(QWidget* box);
    norvane::db::Field& FieldOf(const char* name) const;
    void OpenTables();
    void WaitOutLocks(const std::function<void()>& call);
    void MarkRequiredBoxes();
    void ShowSaved(const std::string& code);
    bool TermsLeftWithLetters();
    // Message line n; empty when the language table lacks it.
    std::string LineOrEmpty(int n) const;

    Tclmt_dm& dm_;
    std::unique_ptr<norvane::KeyPreview> keyPreview_;
    bool started_ = false;
    std::function<void(QWidget*)> editAccountExit_;
    QString statusText_;  // what the status bar's middle panel said before a save
};

}  // namespace norvane::clmt
