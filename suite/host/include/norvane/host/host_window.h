#pragma once
// The host's main window: choose the company, the language, the folders, the
// printer and the session, then open one of the two modules.
#include <QMainWindow>

#include <exception>
#include <functional>

#include "norvane/host/company_list.h"
#include "norvane/host/host_link.h"
#include "norvane/host/module_loader.h"
#include "norvane/rtl/application.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace norvane::host {

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    // `initial` fills the boxes; the company list comes from initial.dataRoot.
    explicit HostWindow(const HostChoices& initial, QWidget* parent = nullptr);
    ~HostWindow() override;

    HostChoices Choices() const;
    void SetChoices(const HostChoices& c);
    // Reads the companies of the data folder into the company box.
    void ReloadCompanies();

    // Opens module "clmt" or "sttm" with the current choices; returns what
    // ShowDllForm returned, or 0 when the module could not be entered (the
    // failure went to the host's exception handler).
    int OpenModule(const std::string& name);

    // The host's own exception handler (installed while the window lives).
    void HandleException(std::exception_ptr e);
    // Where the handler's messages go; a message box unless replaced (tests).
    std::function<void(const QString& title, const QString& text)> showMessage;
    // Messages handled so far.
    int handledCount() const { return handled_; }

private:
    void Retranslate();
    void CompanyChosen();
    void Browse(QLineEdit* edit);

    ModuleLoader loader_;
    LinkSectionCopy link_;
    std::vector<CompanyEntry> companies_;
    ExceptionHandler previousHandler_;
    int handled_ = 0;

    QComboBox* company_;
    QLineEdit* companyName_;
    QComboBox* language_;
    QLineEdit* dataRoot_;
    QLineEdit* programDir_;
    QComboBox* printer_;
    QSpinBox* session_;
    QLineEdit* statusText_;
    QPushButton* clientsBtn_;
    QPushButton* statementsBtn_;
    QPushButton* referenceBtn_;
    QPushButton* quitBtn_;
    QPushButton* browseData_;
    QPushButton* browseProgram_;
    QLabel* labels_[8];
};

}  // namespace norvane::host
