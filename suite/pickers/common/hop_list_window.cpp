/*
 * Runs the quick navigation as a loop: a modal window records which module library was picked and
 * closes, and only then is that library loaded and its screen run. RunHopList builds a new
 * HopListWindow for each round, so the button states set at the end of the constructor reflect the
 * screens visible at that moment. A screen button goes through Choose, which stores a library name
 * and accepts the dialog. OpenModule runs after the window is destroyed, and its result does not
 * end the loop: after a failed load the user gets the window back.
 */
#include "hop_list_window.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <dlfcn.h>

#include <algorithm>

#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"
#include "picker_window.h"

namespace norvane::pickers {

// Hidden windows do not count, so a screen that was closed but not yet destroyed leaves its button
// enabled. The name must match exactly, case included.
bool IsScreenUp(const char* objectName) {
    const QWidgetList tops = QApplication::topLevelWidgets();
    return std::any_of(tops.begin(), tops.end(),
                       [&](QWidget* w) { return w->isVisible() && w->objectName() == QLatin1String(objectName); });
}

HopListWindow::HopListWindow(const TLinkSection& link, QWidget* parent) : QDialog(parent), link_(link) {
    const bool en = link.Language == 1;
    setObjectName(QStringLiteral("hoplist_frm"));
    setWindowTitle(en ? QStringLiteral("Hop List") : QStringLiteral("Liste Hop"));
    auto make = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumWidth(220);
        return b;
    };
    Clients_btn =
        make("Clients_btn", en ? QStringLiteral("&Maintenance of clients") : QStringLiteral("&Entretien des clients"));
    Statements_btn =
        make("Statements_btn", en ? QStringLiteral("&Account statements") : QStringLiteral("É&tats de compte"));
    References_btn =
        make("References_btn", en ? QStringLiteral("&Reference tables") : QStringLiteral("Tables de &référence"));
    Close_btn = make("Close_btn", en ? QStringLiteral("&Close") : QStringLiteral("&Fermer"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Clients_btn);
    layout->addWidget(Statements_btn);
    layout->addWidget(References_btn);
    layout->addSpacing(8);
    layout->addWidget(Close_btn);
    connect(Clients_btn, &QPushButton::clicked, this, [this] { Choose("libclmt.so"); });
    connect(Statements_btn, &QPushButton::clicked, this, [this] { Choose("libsttm.so"); });
    connect(References_btn, &QPushButton::clicked, this, [this] { Choose("libreft.so"); });
    // Close accepts the dialog just as a choice does, but leaves chosen_ empty; RunHopList tells
    // the two apart by that.
    connect(Close_btn, &QPushButton::clicked, this, &QDialog::accept);
    UpdateButtons();
}

void HopListWindow::UpdateButtons() {
    Clients_btn->setEnabled(!IsScreenUp("clmt_frm"));
    Statements_btn->setEnabled(!IsScreenUp("sttm_frm"));
    References_btn->setEnabled(!IsScreenUp("reft_frm"));
}

void HopListWindow::Choose(const char* library) {
    chosen_ = library;
    accept();
}

bool OpenModule(const TLinkSection& link, const std::string& library, QWidget* parent) {
    std::string dir = StrGet(link.ProgramDir);
    std::replace(dir.begin(), dir.end(), '\\', '/');
    // "apps\bin" becomes "apps/bin/". An empty folder gets no slash, which would turn the bare
    // library name into a path from the root.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    const std::string path = dir + library;
    // The path is the installation's program folder and a fixed library name: the
    // user's input never reaches it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = std::int32_t (*)(TLinkSection);
    // entry ends up null both when the library does not load and when it lacks the symbol, so one
    // message serves both cases.
    auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, "ShowDllForm")) : nullptr;
    if (!entry) {
        const bool en = link.Language == 1;
        const QString text = (en ? QStringLiteral("The screen cannot be opened:\n")
                                 : QStringLiteral("L'écran ne peut pas être ouvert :\n")) +
                             QString::fromStdString(path);
        if (handle) dlclose(handle);
        ui::MessageBox(parent, text, en ? QStringLiteral("Hop List") : QStringLiteral("Liste Hop"), ui::Icon::Error,
                       ui::Ok);
        return false;
    }
    // The number the entry returns is dropped: true tells only that the screen was run.
    entry(link);
    // The module stays loaded: its objects may still be referenced by the
    // process (formats, help file); the loader keeps one copy per library anyway.
    return true;
}

void RunHopList(const TLinkSection& link) {
    // Taken once, before the first window exists, so that it is the caller's screen and not the
    // hop list itself. Should a screen run from here destroy it, the QPointer turns null and the
    // next window opens without a parent.
    QPointer<QWidget> parent = PickerParent();
    for (;;) {
        std::string library;
        {
            HopListWindow w(link, parent);
            TranslatePicker(&w, link);
            if (ui::ExecModal(w) != QDialog::Accepted) return;
            library = w.Chosen();
        }
        // The window's modal loop has ended: the other screen runs its own over
        // the screen the window came from, which gets its input back after it.
        if (library.empty()) return;
        OpenModule(link, library, parent);
    }
}

}  // namespace norvane::pickers
