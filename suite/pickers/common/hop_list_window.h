#pragma once
// The quick navigation window: one button per screen of the suite. Choosing a
// screen closes the window; HopList then opens that screen's module library
// from the program folder and, when the screen closes, shows the window again.
// The window is never hidden inside its own modal loop, so the screen it came
// from gets its input back whatever the other screen does on closing.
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
    QPushButton* References_btn;
    QPushButton* Close_btn;

    // Buttons of screens that are already up in this process are disabled: a
    // module shows one screen at a time.
    void UpdateButtons();
    // The module library of the screen chosen ("" when the window was closed).
    const std::string& Chosen() const { return chosen_; }

private:
    void Choose(const char* library);

    TLinkSection link_;
    std::string chosen_;
};

// Loads `library` from the program folder of `link` and calls its ShowDllForm
// with the link record; tells the user (over `parent`) when the library or its
// entry is missing. False then.
bool OpenModule(const TLinkSection& link, const std::string& library, QWidget* parent);

// The quick navigation: the window, the chosen screen, the window again, until
// the user closes the window.
void RunHopList(const TLinkSection& link);

// Whether a visible top-level window of this process carries that object name.
bool IsScreenUp(const char* objectName);

}  // namespace norvane::pickers
