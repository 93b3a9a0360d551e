/*
 * Runs one module screen from start to end. RunModuleEntry copies the link section, sets the
 * language, creates the data module, screen and helper forms, applies the date format, and shows
 * the screen modally. EntryObjects owns what was created and cleans up on every way out,
 * exceptions included. The MaskHolder classes give both kinds of line edit one interface for
 * changing their masks.
 */
#include "norvane/frame/ModuleEntry.h"

#include <QLineEdit>
#include <QPointer>
#include <QTranslator>
#include <QWidget>

#include "norvane/edit/mask_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/Translations.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/formats.h"

namespace norvane::frame {
namespace {

// Frees what the entry made, in the fixed order, and puts the handler back,
// however the entry ends.
struct EntryObjects {
    // Held by reference, so the ModuleEntry must outlive this object.
    const ModuleEntry& entry;
    // Turns null if the screen is deleted elsewhere, which prevents a second delete.
    QPointer<QDialog> screen;
    Owned dataModule{nullptr, [](void*) {}};
    Owned errorForm{nullptr, [](void*) {}};
    std::vector<Owned> optional;
    bool handlerInstalled = false;
    ExceptionHandler previousHandler;

    explicit EntryObjects(const ModuleEntry& e) : entry(e) {}
    // The resets are written out because members would otherwise be destroyed in reverse order of
    // declaration. The screen goes before the data module, and the handler is put back last, so it
    // stays in place during the cleanup.
    ~EntryObjects() {
        if (screen) {
            if (entry.freeScreen)
                entry.freeScreen(screen.data());
            else
                delete screen.data();
        }
        dataModule.reset();
        errorForm.reset();
        for (Owned& o : optional) o.reset();
        if (handlerInstalled) App().SetOnException(std::move(previousHandler));
    }
};

class LineEditMask : public MaskHolder {
public:
    explicit LineEditMask(QLineEdit* e) : edit_(e) {}
    std::string GetMask() const override { return edit_ ? edit_->inputMask().toStdString() : std::string(); }
    void SetMask(const std::string& m) override {
        if (edit_) edit_->setInputMask(QString::fromStdString(m));
    }

private:
    QPointer<QLineEdit> edit_;
};

class NorvaneMaskEditMask : public MaskHolder {
public:
    explicit NorvaneMaskEditMask(TNorvaneCustomMaskEdit* e) : edit_(e) {}
    std::string GetMask() const override { return edit_ ? edit_->EditMask() : std::string(); }
    void SetMask(const std::string& m) override {
        if (edit_) edit_->SetEditMask(m);
    }

private:
    QPointer<TNorvaneCustomMaskEdit> edit_;
};

}  // namespace

// The cast is tried first, so a custom mask edit is taken even when its mask is empty, while a
// plain line edit counts only if it has one. A null form gives an empty list.
std::vector<std::unique_ptr<MaskHolder>> MaskEditsOf(QWidget* form) {
    std::vector<std::unique_ptr<MaskHolder>> out;
    if (!form) return out;
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        if (auto* m = dynamic_cast<TNorvaneCustomMaskEdit*>(e))
            out.push_back(std::make_unique<NorvaneMaskEditMask>(m));
        else if (!e->inputMask().isEmpty())
            out.push_back(std::make_unique<LineEditMask>(e));
    }
    return out;
}

void SetDateEditMasks(QWidget* form, const std::string& format) {
    auto holders = MaskEditsOf(form);
    std::vector<MaskHolder*> raw;
    // The raw pointers are borrowed; holders must live until the call below returns.
    for (auto& h : holders) raw.push_back(h.get());
    SetDateEditMasks(raw, format);
}

std::int32_t RunModuleEntry(const TLinkSection& link, const ModuleEntry& entry) {
    LinkSection().Assign(link);
    // Box buttons (Yes, No, Cancel...) speak the user's language for this call.
    ui::SetBoxLanguage(link.Language);
    // Qt's own dialogs and buttons (file, printer) in the same language, for this call.
    const std::unique_ptr<QTranslator> qtTexts = InstallQtTranslations(link.Language);
    // Declared after the translator and so destroyed before it: the screen is freed while the
    // translated texts are still there.
    EntryObjects objects(entry);

    if (entry.createDataModule) objects.dataModule = entry.createDataModule();
    objects.screen = entry.createScreen(static_cast<QWidget*>(App().MainWindow()));
    for (const auto& make : entry.createOptional) {
        try {
            objects.optional.push_back(make());
        } catch (...) {
            // Without it the screen still works; only its feature is missing.
        }
    }
    if (entry.createErrorForm) objects.errorForm = entry.createErrorForm();

    if (entry.screenHandler) {
        // The handler is made from the screen, so createScreen must have returned one. The flag is
        // set only after the swap, so a failure before it restores nothing.
        objects.previousHandler = App().SetOnException(entry.screenHandler(*objects.screen));
        objects.handlerInstalled = true;
    }

    ReadDateSettings();
    // Read once and used for both fields and masks, so that they agree.
    const std::string format = Formats().ShortDateFormat;
    if (entry.dateTables) SetDateFieldFormats(entry.dateTables(), format);
    if (entry.setDateEditMasks) SetDateEditMasks(objects.screen.data(), format);

    // Blocks until the screen closes; its result is not used.
    objects.screen->exec();
    return -1;
}

}  // namespace norvane::frame
