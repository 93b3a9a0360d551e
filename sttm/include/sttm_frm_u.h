#pragma once
// "Account statements": the one screen of the statements module. Its controls
// are at the same time the parameters of the statement report, which reads them
// through ScreenRunOptions while it runs.
#include <QDialog>

#include <memory>
#include <string>

#include "sttm/currency_unit_converter.h"
#include "sttm/process_formats.h"
#include "sttm/run_options.h"
#include "sttm_qrfrm1_u.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTranslator;

namespace norvane {
class TNorvaneMaskEdit;
class KeyPreview;
}  // namespace norvane

namespace norvane::frame {
class TStatusBar;
}

namespace norvane::sttm {

class Tsttm_frm;

// The run options read from the screen's controls at the moment a figure asks.
class ScreenRunOptions final : public RunOptions {
public:
    explicit ScreenRunOptions(Tsttm_frm& form) : form_(form) {}
    std::string From_client() const override;
    std::string To_Client() const override;
    std::string Territory() const override;
    std::string Print_date() const override;
    void setPrint_date(const std::string& text) override;
    std::string Min_bal() const override;
    std::string InterestRate() const override;
    bool includeLater() const override;
    int printCurrency() const override;
    int convertTo() const override;
    int sortOrder() const override;

private:
    Tsttm_frm& form_;
};

class Tsttm_frm : public QDialog {
public:
    explicit Tsttm_frm(QWidget* owner = nullptr);
    ~Tsttm_frm() override;

    // Controls, by their designed names.
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
        *Label12, *Label13, *Label14;
    TNorvaneMaskEdit *From_client, *To_Client, *Territory, *Print_date, *Min_bal, *InterestRate;
    QPushButton *Search_btn, *BitBtn1, *BitBtn3;
    QCheckBox *Include_sub, *PrintDialog;
    QComboBox *ComboBox2, *ComboBox1, *cbxSortOrder;
    QGroupBox* GroupBox1;
    TNorvaneMaskEdit *email_subject, *email_user, *email_host, *email_return;
    QPlainTextEdit* email_message;
    QPlainTextEdit *IntlStrings1, *Memo1, *Memo2, *Memo3;
    QPushButton *Button1, *Button2, *ExportButton, *BitBtn2, *Exit_btn, *Help_btn;
    QToolButton* SpeedButton1;
    frame::TStatusBar* StatusBar1;

    static constexpr int HelpContext = 208;

    // Message n of the screen (line n of IntlStrings1); EListError past the end.
    std::string Message(int n) const;

    // Event handlers.
    void FormActivate();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void Button1Click();  // Print
    void Button2Click();  // Preview
    void ExportButtonClick();
    void SpeedButton1Click();
    void BitBtn2Click();  // E-mail
    void Exit_btnClick();
    void Help_btnClick();
    void Search_btnClick();
    void BitBtn1Click();
    void BitBtn3Click();
    void From_clientKeyDown(int& key);
    void To_ClientKeyDown(int& key);
    void TerritoryKeyDown(int& key);

    // Operations the runs share.
    void SetButtonsEnabled(bool enabled);
    bool CheckParameters();
    int StatementPrinterIndex() const;
    void PrepareReport();
    void FreeReport();
    // The report form of the run in progress, or null.
    Tsttm_qrfrm1* Report() const { return report_.get(); }
    ReportFormContext reportContext();
    void CheckDateIndex();

    // E-mail sender settings (read at start-up).
    void Get_User_Email_info();

    RunOptions& runOptions() { return options_; }
    // When set, Print writes a PDF file here instead of sending the pages to a
    // printer ("print to file"; tests use it in place of a PDF printer).
    std::string PrintToFile;
    KeyPreview* keyPreview() const { return keyPreview_; }
    bool startedUp() const { return startedUp_; }

protected:
    bool event(QEvent* e) override;

private:
    void buildControls();
    void buildCurrencyLists();
    void wire();

    ScreenRunOptions options_;
    ProcessValueFormats formats_;
    CurrencyUnitConverter converter_;
    std::unique_ptr<Tsttm_qrfrm1> report_;
    KeyPreview* keyPreview_ = nullptr;
    bool startedUp_ = false;
    // Our dialogs' texts (preview, export) in the screen's language, while it lives.
    std::unique_ptr<QTranslator> dialogTexts_;
};

// Position of `name` in `printers`, compared without regard to letter case; -1
// when the name is empty or not listed.
int PrinterPosition(const std::vector<std::string>& printers, const std::string& name);

}  // namespace norvane::sttm
