/*
 * Keeps the user's choices in the widgets and gathers them afresh for each module opening:
 * Choices() reads the boxes, BuildLinkRecord writes them into link_, and the loader passes that
 * record to the module. The opening runs inside the application's Guard, so failures arrive in
 * HandleException. The company list depends on the data folder and the company name on the list,
 * so a change of folder runs through ReloadCompanies and then CompanyChosen. The constructor
 * registers this window and its exception handler with the application, and the destructor
 * withdraws them.
 */
#include "norvane/host/host_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "norvane/desktop/desktop.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/formats.h"

namespace norvane::host {

namespace {
// Any language but 1 counts as French, the same split LanguageSuffix makes, so the window and the
// modules agree.
bool French(int language) { return language != 1; }
QString Tr(int language, const char* en, const char* fr) { return QString::fromUtf8(French(language) ? fr : en); }
}  // namespace

HostWindow::HostWindow(const HostChoices& initial, QWidget* parent) : QMainWindow(parent) {
    setObjectName("HostWindow");
    auto* central = new QWidget(this);
    auto* form = new QFormLayout;
    for (auto*& l : labels_) l = new QLabel(central);

    company_ = new QComboBox(central);
    company_->setObjectName("Company");
    company_->setEditable(true);
    // Pressing Enter on a typed code must not add it to the list, where it would be an item
    // without a code in its data.
    company_->setInsertPolicy(QComboBox::NoInsert);
    companyName_ = new QLineEdit(central);
    companyName_->setObjectName("CompanyName");
    language_ = new QComboBox(central);
    language_->setObjectName("Language");
    language_->addItem("English", 1);
    language_->addItem(QString::fromUtf8("Français"), 2);
    dataRoot_ = new QLineEdit(central);
    dataRoot_->setObjectName("DataRoot");
    programDir_ = new QLineEdit(central);
    programDir_->setObjectName("ProgramDir");
    printer_ = new QComboBox(central);
    printer_->setObjectName("Printer");
    // The order must stay as delivered: the position in this box is what goes to the modules as
    // the printer index.
    for (const std::string& p : desktop::PrinterNames()) printer_->addItem(QString::fromStdString(p));
    session_ = new QSpinBox(central);
    session_->setObjectName("Session");
    session_->setRange(0, 999999);
    statusText_ = new QLineEdit(central);
    statusText_->setObjectName("StatusText");
    browseData_ = new QPushButton("...", central);
    browseProgram_ = new QPushButton("...", central);

    auto withBrowse = [central](QLineEdit* e, QPushButton* b) {
        auto* row = new QHBoxLayout;
        row->addWidget(e, 1);
        row->addWidget(b);
        return row;
    };
    form->addRow(labels_[0], company_);
    form->addRow(labels_[1], companyName_);
    form->addRow(labels_[2], language_);
    form->addRow(labels_[3], withBrowse(dataRoot_, browseData_));
    form->addRow(labels_[4], withBrowse(programDir_, browseProgram_));
    form->addRow(labels_[5], printer_);
    form->addRow(labels_[6], session_);
    form->addRow(labels_[7], statusText_);

    clientsBtn_ = new QPushButton(central);
    clientsBtn_->setObjectName("ClientsButton");
    statementsBtn_ = new QPushButton(central);
    statementsBtn_->setObjectName("StatementsButton");
    referenceBtn_ = new QPushButton(central);
    referenceBtn_->setObjectName("ReferenceTablesButton");
    quitBtn_ = new QPushButton(central);
    quitBtn_->setObjectName("QuitButton");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clientsBtn_);
    buttons->addWidget(statementsBtn_);
    buttons->addWidget(referenceBtn_);
    buttons->addStretch(1);
    buttons->addWidget(quitBtn_);

    auto* outer = new QVBoxLayout(central);
    outer->addLayout(form);
    outer->addStretch(1);
    outer->addLayout(buttons);
    setCentralWidget(central);
    statusBar()->setSizeGripEnabled(false);

    // Done before the signals are connected, so filling the boxes does not set off the handlers;
    // SetChoices calls the company steps it needs itself.
    SetChoices(initial);

    connect(clientsBtn_, &QPushButton::clicked, this, [this] { OpenModule("clmt"); });
    connect(statementsBtn_, &QPushButton::clicked, this, [this] { OpenModule("sttm"); });
    connect(referenceBtn_, &QPushButton::clicked, this, [this] { OpenModule("reft"); });
    connect(quitBtn_, &QPushButton::clicked, this, &QWidget::close);
    connect(language_, &QComboBox::currentIndexChanged, this, [this] { Retranslate(); });
    connect(company_, &QComboBox::currentIndexChanged, this, [this] { CompanyChosen(); });
    // A typed code does not change the current index, so the end of editing has to be watched as
    // well.
    connect(company_->lineEdit(), &QLineEdit::editingFinished, this, [this] { CompanyChosen(); });
    connect(dataRoot_, &QLineEdit::editingFinished, this, [this] { ReloadCompanies(); });
    // Setting the text from code does not emit editingFinished, so the list is reloaded explicitly
    // here.
    connect(browseData_, &QPushButton::clicked, this, [this] {
        Browse(dataRoot_);
        ReloadCompanies();
    });
    connect(browseProgram_, &QPushButton::clicked, this, [this] { Browse(programDir_); });

    showMessage = [this](const QString& title, const QString& text) { QMessageBox::critical(this, title, text); };
    previousHandler_ = App().SetOnException([this](std::exception_ptr e) { HandleException(e); });
    App().SetMainWindow(static_cast<QWidget*>(this));
    // The language was set before its signal was connected, so the first texts are set by hand,
    // and before sizeHint() measures them.
    Retranslate();
    resize(560, sizeHint().height());
}

HostWindow::~HostWindow() {
    // Another window may have been registered since; only this one's own registration is removed.
    if (App().MainWindow() == static_cast<QWidget*>(this)) App().SetMainWindow(nullptr);
    // The installed handler captures this window, so it must not remain after the window is gone.
    App().SetOnException(std::move(previousHandler_));
}

HostChoices HostWindow::Choices() const {
    HostChoices c;
    QString code = company_->currentText().trimmed();
    // The text decides, not currentIndex(), because setEditText leaves the index where it was.
    // With "A1 - Acme" showing, the item is found and its stored code "A1" is returned; a typed "
    // A1 " matches no item and is trimmed to "A1".
    int idx = company_->findText(company_->currentText());
    if (idx >= 0 && company_->itemData(idx).isValid()) code = company_->itemData(idx).toString();
    c.companyCode = code.toStdString();
    c.companyName = companyName_->text().toStdString();
    c.language = language_->currentData().toInt();
    c.dataRoot = dataRoot_->text().toStdString();
    c.programDir = programDir_->text().toStdString();
    // An empty printer box reports -1, which is passed on as 0.
    c.printerIndex = printer_->currentIndex() < 0 ? 0 : printer_->currentIndex();
    c.sessionId = session_->value();
    c.statusText = statusText_->text().toStdString();
    return c;
}

// The data folder and the language must be set before ReloadCompanies, which reads both boxes. A
// printer index outside the list leaves the printer box as it is.
void HostWindow::SetChoices(const HostChoices& c) {
    dataRoot_->setText(QString::fromStdString(c.dataRoot));
    programDir_->setText(QString::fromStdString(c.programDir));
    language_->setCurrentIndex(c.language == 1 ? 0 : 1);
    if (c.printerIndex >= 0 && c.printerIndex < printer_->count()) printer_->setCurrentIndex(c.printerIndex);
    session_->setValue(c.sessionId);
    statusText_->setText(QString::fromStdString(c.statusText));
    ReloadCompanies();
    int idx = -1;
    for (int i = 0; i < company_->count(); ++i)
        if (company_->itemData(i).toString().toStdString() == c.companyCode) idx = i;
    if (idx >= 0) {
        company_->setCurrentIndex(idx);
    } else {
        // Clearing the index also empties the edit field, so the code is written afterwards.
        company_->setCurrentIndex(-1);
        company_->setEditText(QString::fromStdString(c.companyCode));
    }
    // Set last because selecting a company may already have filled in the listed name; a name
    // given by the caller wins over it. With an empty name the list is asked again, and an
    // unlisted code leaves the box blank.
    companyName_->setText(QString::fromStdString(c.companyName));
    if (c.companyName.empty()) CompanyChosen();  // the name from the company list
}

void HostWindow::ReloadCompanies() {
    // Saved first because clear() wipes the edit field; it is restored below as an item when the
    // new list has the same text, otherwise as typed text.
    QString typed = company_->currentText();
    companies_ = ListCompanies(dataRoot_->text().toStdString());
    // Clearing and filling change the current index and would run CompanyChosen on a half-filled
    // list. The signals stay blocked to the end of the method, hence the direct call on its last
    // line.
    QSignalBlocker block(company_);
    company_->clear();
    for (const CompanyEntry& e : companies_)
        company_->addItem(QString::fromStdString(e.code + " - " + e.name), QString::fromStdString(e.code));
    int idx = company_->findText(typed);
    if (idx >= 0)
        company_->setCurrentIndex(idx);
    else
        company_->setEditText(typed);
    if (companies_.empty())
        statusBar()->showMessage(Tr(language_->currentData().toInt(),
                                    "No company list in this data folder: type the company code.",
                                    "Aucune liste de compagnies dans ce dossier : tapez le code de la compagnie."));
    else
        statusBar()->clearMessage();
    CompanyChosen();
}

// Looks the code up in companies_, the list behind the box. An unlisted code changes nothing, so a
// name typed by hand stays; if a code occurs twice, the last entry's name remains.
void HostWindow::CompanyChosen() {
    int idx = company_->findText(company_->currentText());
    QString code = idx >= 0 ? company_->itemData(idx).toString() : company_->currentText().trimmed();
    for (const CompanyEntry& e : companies_)
        if (QString::fromStdString(e.code) == code) companyName_->setText(QString::fromStdString(e.name));
}

void HostWindow::Browse(QLineEdit* edit) {
    QString dir = QFileDialog::getExistingDirectory(this, QString(), edit->text());
    // The company folder is formed as data root plus code, so the data folder needs its closing
    // slash: "/srv/data/" and "A1" give "/srv/data/A1". ModuleFile puts in its own separator, so
    // the program folder gets none. A cancelled dialog returns an empty string and leaves the box
    // alone.
    if (!dir.isEmpty()) edit->setText(dir + (edit == dataRoot_ ? "/" : ""));
}

void HostWindow::Retranslate() {
    const int lang = language_->currentData().toInt();
    SetFormatNames(Formats(), French(lang));
    setWindowTitle(Tr(lang, "Norvane - Accounts receivable", "Norvane - Comptes clients"));
    const char* en[] = {"&Company:",        "Company name:", "&Language:", "&Data folder:",
                        "&Program folder:", "P&rinter:",     "&Session:",  "Status text:"};
    const char* fr[] = {"&Compagnie :",
                        "Nom de la compagnie :",
                        "&Langue :",
                        "Dossier des &données :",
                        "Dossier des &programmes :",
                        "&Imprimante :",
                        "&Session :",
                        "Texte d'état :"};
    // Both text arrays must keep the order of the form rows, since labels_[i] takes entry i.
    for (int i = 0; i < 8; ++i) labels_[i]->setText(Tr(lang, en[i], fr[i]));
    // A mnemonic works only through a buddy; labels 1 and 7 have no "&" and get none.
    labels_[0]->setBuddy(company_);
    labels_[2]->setBuddy(language_);
    labels_[3]->setBuddy(dataRoot_);
    labels_[4]->setBuddy(programDir_);
    labels_[5]->setBuddy(printer_);
    labels_[6]->setBuddy(session_);
    clientsBtn_->setText(Tr(lang, "Maintenance of clients", "Entretien des clients"));
    statementsBtn_->setText(Tr(lang, "Account statements", "États de compte"));
    referenceBtn_->setText(Tr(lang, "Reference tables", "Tables de référence"));
    quitBtn_->setText(Tr(lang, "&Quit", "&Quitter"));
    if (printer_->count() == 0) printer_->setPlaceholderText(Tr(lang, "(no printer)", "(aucune imprimante)"));
}

int HostWindow::OpenModule(const std::string& name) {
    int result = 0;
    App().Guard([&] {
        HostChoices c = Choices();
        // link_ is a member that owns the strings behind the record, so they stay alive while the
        // module runs.
        BuildLinkRecord(c, link_);
        statusBar()->showMessage(QString::fromStdString(ModuleFile(c.programDir, name)));
        result = loader_.Show(ModuleFile(c.programDir, name), link_.get());
        // Skipped when Show throws; HandleException then clears the message.
        statusBar()->clearMessage();
    });
    return result;
}

void HostWindow::HandleException(std::exception_ptr e) {
    ++handled_;
    const int lang = language_->currentData().toInt();
    QString text;
    try {
        // Rethrowing recovers the concrete type. The engine error is caught ahead of
        // std::exception so that its codes are not lost to the general branch.
        std::rethrow_exception(e);
    } catch (const EDBEngineError& ex) {
        const DBErrorEntry& last = ex.last();
        // The arg() calls bind to the translated suffix alone, so a "%1" within the engine's own
        // message is not replaced.
        text = QString::fromStdString(ex.message()) +
               Tr(lang, "\n\nEngine error %1, category %2, code %3.", "\n\nErreur du moteur %1, catégorie %2, code %3.")
                   .arg(last.code)
                   .arg(last.category())
                   .arg(last.subCode());
    } catch (const std::exception& ex) {
        text = QString::fromStdString(ex.what());
    } catch (...) {
        text = Tr(lang, "Unknown error", "Erreur inconnue");
    }
    statusBar()->clearMessage();
    if (showMessage) showMessage(Tr(lang, "Error", "Erreur"), text);
}

}  // namespace norvane::host
