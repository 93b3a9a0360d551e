#pragma once
// The steps of a module's ShowDllForm, shared by both module libraries, so that
// each entry is a few lines naming its own objects:
//
//   1. copy the host's record into the module's LinkSection;
//   2. create the data module, then the main screen;
//   3. create the optional objects (the statements' mail forms), each in its own
//      guard: one that fails is skipped and the screen still comes up;
//   4. create the error dialog;
//   5. make the screen's handler the application's exception handler;
//   6. read the date settings, give the data module's date fields their formats
//      and (statements) the screen's date boxes their mask;
//   7. run the screen modally;
//   8. free the screen, the data module, the error dialog and the optional
//      objects, in this order, and put the previous handler back - also when a
//      step above fails, in which case that failure leaves RunModuleEntry;
//   9. return -1, whatever happened on the screen.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/link_section.h"

class QWidget;

namespace norvane::db {
class Table;
}

namespace norvane::frame {

// An object the entry owns; releasing it frees the object.
using Owned = std::unique_ptr<void, std::function<void(void*)>>;

template <class T>
Owned Own(T* object) {
    return Owned(object, [](void* p) { delete static_cast<T*>(p); });
}
// A deleter that also runs `after` (to clear the module-wide pointer to it).
template <class T>
Owned Own(T* object, std::function<void()> after) {
    return Owned(object, [after = std::move(after)](void* p) {
        delete static_cast<T*>(p);
        if (after) after();
    });
}

struct ModuleEntry {
    // Step 2. The screen takes `parent` (the host's main window, may be null).
    std::function<Owned()> createDataModule;
    std::function<QDialog*(QWidget* parent)> createScreen;
    // Frees the screen; the default deletes it.
    std::function<void(QDialog*)> freeScreen;
    // Step 3, in order; failures are ignored.
    std::vector<std::function<Owned()>> createOptional;
    // Step 4.
    std::function<Owned()> createErrorForm;
    // Step 5: the screen's handler.
    std::function<ExceptionHandler(QDialog& screen)> screenHandler;
    // Step 6: the tables whose date fields follow the short date format.
    std::function<std::vector<db::Table*>()> dateTables;
    // Step 6, statements only: give the screen's date mask boxes the date mask.
    bool setDateEditMasks = false;
};

// Runs the steps above; returns -1.
std::int32_t RunModuleEntry(const TLinkSection& link, const ModuleEntry& entry);

// The date mask boxes of a form (every TNorvaneMaskEdit and masked line edit it
// holds), as mask holders for SetDateEditMasks.
std::vector<std::unique_ptr<MaskHolder>> MaskEditsOf(QWidget* form);
// SetDateEditMasks over the mask boxes of a form.
void SetDateEditMasks(QWidget* form, const std::string& format);

}  // namespace norvane::frame
