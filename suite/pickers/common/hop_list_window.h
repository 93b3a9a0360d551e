#pragma once
// The quick navigation window: one button per screen of the suite, each opening
// that screen's module library from the program folder.
#include <QDialog>

#include <string>

#include "norvane/rtl/link_section.h"

class QPushButton;

namespace norvane::pickers {

class HopListWindow : public QDialog {
    Q_OBJECT
public:
    HopListWindow(const TLinkSection& link, QWidget* parent = nullptr);

    QPushButton* Clients_btn;
    QPushButton* Statements_btn;
    QPushButton* Close_btn;

    // Loads `library` from the program folder and calls its ShowDllForm with the
    // link record; tells the user when the library or its entry is missing.
    void OpenModule(const std::string& library);
    // Buttons of screens that are already up in this process are disabled: a
    // module shows one screen at a time.
    void UpdateButtons();

private:
    TLinkSection link_;
};

// Whether a visible top-level window of this process carries that object name.
bool IsScreenUp(const char* objectName);

}  // namespace norvane::pickers
