/*
 * A row of buttons, with keyboard shortcuts, that moves through and changes the table behind a
 * data source. A click or an accepted key goes to BtnClick, which calls BeforeAction, lets act do
 * the work and then enables the buttons that fit the table's state. The source's signals update
 * the buttons too. The key table, the looks and the buttons are all indexed by NavigateBtn's
 * value, so their order must follow that enum.
 */
#include "norvane/edit/db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "norvane/edit/guard.h"
#include "norvane/edit/message_box.h"

namespace norvane {
namespace {

// The name becomes the button's object name and is read as Latin-1; the glyph and the hint are
// read as UTF-8.
struct ButtonLook {
    const char* name;
    const char* glyph;
    const char* hint;
};
// Keys a one-line box does not use. A button that is off leaves its key to
// the box (Ctrl+Home in a memo being changed goes to its first line).
const QKeyCombination kKeys[kNavigatorButtons] = {
    Qt::CTRL | Qt::Key_Home, Qt::CTRL | Qt::Key_Up,
    Qt::CTRL | Qt::Key_Down, Qt::CTRL | Qt::Key_End,
    Qt::CTRL | Qt::Key_N,    Qt::CTRL | Qt::Key_Delete,
    Qt::CTRL | Qt::Key_E,    Qt::CTRL | Qt::Key_S,
    Qt::CTRL | Qt::Key_R,    Qt::Key_F5,
};

// Turns "Insert record" into "Insert record (Ctrl+N)", with the key written as the platform does.
// HintWords strips such a trailing bracket again.
QString WithKey(const QString& words, NavigateBtn b) {
    return words + QStringLiteral(" (") + TDBNavigator::Key(b).toString(QKeySequence::NativeText) + QLatin1Char(')');
}

constexpr ButtonLook kLooks[kNavigatorButtons] = {
    {"First", "|◀", "First record"},  {"Prior", "◀", "Prior record"},   {"Next", "▶", "Next record"},
    {"Last", "▶|", "Last record"},    {"Insert", "+", "Insert record"}, {"Delete", "−", "Delete record"},
    {"Edit", "▲", "Edit record"},     {"Post", "✔", "Post edit"},       {"Cancel", "✘", "Cancel edit"},
    {"Refresh", "↻", "Refresh data"},
};

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < kNavigatorButtons; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kLooks[i].name));
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        // The accessible name holds the hint without its key. Hint reads it back from here, and
        // the tooltip is built from it.
        b->setAccessibleName(QString::fromUtf8(kLooks[i].hint));
        b->setToolTip(WithKey(b->accessibleName(), static_cast<NavigateBtn>(i)));
        b->setFocusPolicy(Qt::NoFocus);  // the focus stays in the field being typed
        b->setMinimumSize(25, 25);
        row->addWidget(b);
        buttons_[i] = b;
        const auto which = static_cast<NavigateBtn>(i);
        // The button's number is captured by value, as the loop variable is gone by the time of a
        // click.
        connect(b, &QToolButton::clicked, this, [this, which] { ui::Guard([&] { BtnClick(which); }); });
    }
    updateButtons();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    // Without this, signals from the former source would go on updating the buttons.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) {
        for (auto sig : {&TDataSource::activeChanged, &TDataSource::stateChanged, &TDataSource::recordChanged,
                         &TDataSource::dataSetChanged})
            connect(source_, sig, this, &TDBNavigator::updateButtons);
        connect(source_, &TDataSource::fieldChanged, this, &TDBNavigator::updateButtons);
        connect(source_, &QObject::destroyed, this, [this] { source_ = nullptr; });
    }
    updateButtons();
}

void TDBNavigator::act(NavigateBtn b) {
    db::Table* t = source_ ? source_->DataSet() : nullptr;
    // With no open table nothing is done, and OnClick is not called either.
    if (!t || !t->Active()) return;
    if (b == NavigateBtn::nbDelete && ConfirmDelete) {
        // A box language of 1 asks in English, any other value in French.
        const bool en = ui::BoxLanguage() == 1;
        const QString q = en ? QStringLiteral("Delete record?") : QStringLiteral("Supprimer l'enregistrement ?");
        // A question whose Yes loses a client answers No to a Return pressed in haste.
        if (ui::MessageBox(window(), q, QString(), ui::Icon::Question, ui::Yes | ui::No, ui::No) != ui::Yes) return;
    }
    // The step is packed as a callable so that RunAction can run it in its own way. It holds plain
    // pointers to the table and this navigator, so both must still exist when it runs.
    const std::function<void()> call = [this, t, b] {
        switch (b) {
            case NavigateBtn::nbFirst:
                t->First();
                break;
            case NavigateBtn::nbPrior:
                t->Prior();
                break;
            case NavigateBtn::nbNext:
                t->Next();
                break;
            case NavigateBtn::nbLast:
                t->Last();
                break;
            case NavigateBtn::nbInsert:
                t->Insert();
                break;
            case NavigateBtn::nbDelete:
                t->Delete();
                break;
            case NavigateBtn::nbEdit:
                t->Edit();
                break;
            case NavigateBtn::nbPost:
                // The buttons take no focus, so a click does not make the box being typed in store
                // its text; this call does. If a control's write throws, Post is not reached.
                source_->UpdateRecord();
                t->Post();
                break;
            case NavigateBtn::nbCancel:
                t->Cancel();
                break;
            case NavigateBtn::nbRefresh:
                t->Refresh();
                break;
        }
    };
    // RunAction, when set, has to invoke the callable itself, otherwise the table is left
    // untouched.
    if (RunAction)
        RunAction(b, call);
    else
        call();
    // A delete the user declined returned above: it is no press to report.
    if (OnClick) OnClick(this, b);
}

void TDBNavigator::BtnClick(NavigateBtn b) {
    // Runs before the table is looked at or a delete is confirmed. An exception thrown here skips
    // the action.
    if (BeforeAction) BeforeAction(this, b);
    act(b);
    updateButtons();
}

void TDBNavigator::SetHints(const std::vector<std::string>& hints) {
    // A short list changes just the first buttons: three hints replace those of First, Prior and
    // Next. Entries beyond the last button are ignored.
    for (int i = 0; i < kNavigatorButtons && i < static_cast<int>(hints.size()); ++i) {
        buttons_[i]->setAccessibleName(QString::fromStdString(hints[i]));
        buttons_[i]->setToolTip(WithKey(buttons_[i]->accessibleName(), static_cast<NavigateBtn>(i)));
    }
}

std::string TDBNavigator::Hint(NavigateBtn b) const { return Button(b)->accessibleName().toStdString(); }

QKeySequence TDBNavigator::Key(NavigateBtn b) { return QKeySequence(kKeys[static_cast<int>(b)]); }

bool TDBNavigator::TakeKey(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's keys count as the main keyboard's.
    const QKeyCombination pressed(modifiers & ~Qt::KeypadModifier, static_cast<Qt::Key>(key));
    for (int i = 0; i < kNavigatorButtons; ++i) {
        // isHidden tells whether the button itself was hidden, so a key still works while the
        // navigator's window is not on screen. For a hidden or disabled button the result is
        // false, which leaves the key to the caller.
        if (kKeys[i] != pressed || buttons_[i]->isHidden() || !buttons_[i]->isEnabled()) continue;
        BtnClick(static_cast<NavigateBtn>(i));
        return true;
    }
    return false;
}

void TDBNavigator::SetVisibleButtons(const std::vector<NavigateBtn>& visible) {
    // Hides the whole row first, so the list given is the complete set; an empty list leaves no
    // button.
    for (int i = 0; i < kNavigatorButtons; ++i) buttons_[i]->setVisible(false);
    for (NavigateBtn b : visible) Button(b)->setVisible(true);
}

bool TDBNavigator::ButtonEnabled(NavigateBtn b) const { return Button(b)->isEnabled(); }

void TDBNavigator::updateButtons() {
    db::Table* t = source_ ? source_->DataSet() : nullptr;
    const bool active = t && t->Active();
    const bool editing = active && IsEditing(t->State());
    // Any open state that is not an editing one counts as browsing. Moving, inserting, deleting
    // and refreshing are off during an edit, when only Post and Cancel are on.
    const bool browsing = active && !editing;
    // These start as true so that an unanswered question disables buttons: if IsEmpty throws,
    // Delete and Edit stay off. On the first of several records Bof turns off First and Prior,
    // while Next and Last stay on.
    bool bof = true, eof = true, empty = true;
    if (browsing) {
        bof = t->Bof();
        eof = t->Eof();
        ui::Guard([&] { empty = t->IsEmpty(); });
    }
    auto set = [&](NavigateBtn b, bool on) { Button(b)->setEnabled(on); };
    set(NavigateBtn::nbFirst, browsing && !bof);
    set(NavigateBtn::nbPrior, browsing && !bof);
    set(NavigateBtn::nbNext, browsing && !eof);
    set(NavigateBtn::nbLast, browsing && !eof);
    set(NavigateBtn::nbInsert, browsing && !t->ReadOnly);
    set(NavigateBtn::nbDelete, browsing && !empty && !t->ReadOnly);
    set(NavigateBtn::nbEdit, browsing && !empty && !t->ReadOnly);
    set(NavigateBtn::nbPost, editing);
    set(NavigateBtn::nbCancel, editing);
    set(NavigateBtn::nbRefresh, browsing);
}

}  // namespace norvane
