#pragma once
// "Send Mail": the module's one mail connection. The form is never shown (its
// pages are hidden and it closes itself if ever activated); the e-mail run fills
// its fields and calls its button handlers, so it acts as the connection object.
#include <QDialog>

#include "norvane/smtp/smtp_client.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QFileDialog;

namespace norvane::sttm {

class Tsendmail_frm : public QDialog {
public:
    explicit Tsendmail_frm(QWidget* owner = nullptr);
    ~Tsendmail_frm() override;

    QTabWidget* PageControl1;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11;
    QPlainTextEdit *Memo1, *Memo2;
    QListWidget* ListBox1;
    QStatusBar* StatusBar1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;
    smtp::SmtpClient NMSMTP1;

    // When set, the component's failure messages are not shown (the run keeps
    // its own account of each client); status texts still go to StatusBar1.
    bool Quiet = false;

    // Operations (button handlers). Connect and Send raise ESmtpError on failure.
    void Button1Click();  // Connect
    void Button2Click();  // Disconnect
    void Button6Click();  // Send
    void Button3Click();  // Verify
    void Button7Click();  // Expand List
    void Button4Click();  // Add attachment
    void Button5Click();  // Remove attachment

    void FormActivate();
    bool FormCloseQuery();

    QString StatusText() const;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildControls();
    void wireEvents();
    void SetStatus(const QString& text);

    void NMSMTP1Connect();
    void NMSMTP1Disconnect();
    void NMSMTP1Status(const QString& text);
    void NMSMTP1HostResolved();
    void NMSMTP1InvalidHost(bool& handled);
    void NMSMTP1ConnectionFailed();
    void NMSMTP1ConnectionRequired(bool& handled);
    void NMSMTP1SendStart();
    void NMSMTP1PacketSent(qint64 sent, qint64 total);
    void NMSMTP1Success();
    void NMSMTP1Failure();
    void NMSMTP1EncodeStart(const QString& file);
    void NMSMTP1EncodeEnd(const QString& file);
    void NMSMTP1HeaderIncomplete(bool& handled);
    void NMSMTP1RecipientNotFound(const QString& address);
    void NMSMTP1MailListReturn(const QString& address);

    bool destroying_ = false;
};

}  // namespace norvane::sttm
