#pragma once
// The window every picker shows: a search box, a two-column list (code, name) of
// one company table in code order, OK and Cancel. Typing in the search box moves
// to the first code that starts with what was typed; what starts no code moves
// to the first name that starts with it, else holds it, else to the first code
// after it. Enter or a double-click chooses.
//
// The list reads the table through a cursor a few hundred rows at a time, so a
// company of a hundred thousand clients opens at once.
#include <QDialog>

#include <memory>
#include <string>

#include "norvane/rtl/link_section.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace norvane::pickers {

class CodeListModel;

enum class Folder { Company, Shared };

struct PickerDefinition {
    const char* formName;   // "selcust_frm": its records in the pick language table
    const char* tableName;  // "cli.DB"
    Folder folder;
    const char* codeField;
    const char* nameField;
    bool integerCode;
    // Built-in texts: title and the two column titles, English then French.
    const char* titleEn;
    const char* titleFr;
    const char* codeEn;
    const char* codeFr;
    const char* nameEn;
    const char* nameFr;
};

class PickerWindow : public QDialog {
    Q_OBJECT
public:
    PickerWindow(const PickerDefinition& def, const TLinkSection& link, QWidget* parent = nullptr);
    ~PickerWindow() override;

    // Opens the table; false (after telling the user) when it cannot be read.
    bool OpenTable();
    // Moves to the row `text` names, as the search box does.
    void Search(const QString& text);
    // The code of the selected row, or "" when none is selected.
    std::string SelectedCode() const;

    QLineEdit* SearchBox() const { return search_; }
    QTableView* Grid() const { return grid_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectRow(int row);

    PickerDefinition def_;
    int language_;
    std::string directory_;
    std::unique_ptr<CodeListModel> model_;
    QLabel* label_;
    QLineEdit* search_;
    QTableView* grid_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The folder of the company (DataRoot followed directly by CompanyCode) or the
// shared one (DataRoot), with "\" turned into "/".
std::string FolderOf(const TLinkSection& link, Folder folder);
// The window the picker sits over: the active window, else the host's main window.
QWidget* PickerParent();
// Shows a picker and returns the chosen code ("" on cancel or failure).
std::string RunPicker(const PickerDefinition& def, const TLinkSection& link);
// The picker windows' language table ("pick" + suffix, cut to six characters).
std::string PickerLanguageTable(const TLinkSection& link);
// Applies it to a window; a missing table leaves the built-in texts.
void TranslatePicker(QWidget* window, const TLinkSection& link);

}  // namespace norvane::pickers
