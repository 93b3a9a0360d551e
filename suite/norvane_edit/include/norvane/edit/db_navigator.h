#pragma once
// TDBNavigator: the record navigator of a data source, ten buttons in this order:
// first, prior, next, last, insert, delete, edit, post, cancel, refresh.
//
// BtnClick(b) performs the button's action on the cursor and then reports the
// button through OnClick; when the action raises, the exception leaves BtnClick
// and OnClick is not called. A mouse click runs BtnClick through the
// application's guard. Buttons follow the cursor's state (post and cancel only
// while changing a record, moves only while browsing).
#include <QKeySequence>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "norvane/edit/api.h"
#include "norvane/edit/data_source.h"

class QToolButton;

namespace norvane {

enum class NavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
inline constexpr int kNavigatorButtons = 10;

class NORVANE_EDIT_API TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);

    void BtnClick(NavigateBtn b);

    std::function<void(TDBNavigator* sender, NavigateBtn b)> OnClick;
    std::function<void(TDBNavigator* sender, NavigateBtn b)> BeforeAction;
    // Runs the cursor call of a button (after the delete question); a screen
    // may set it to wrap the call, say to wait out another user's lock. When it
    // raises, the press is not reported. Unset, the call is made once.
    std::function<void(NavigateBtn b, const std::function<void()>& call)> RunAction;

    // Asks before deleting (the message box seam, in the box language).
    bool ConfirmDelete = true;

    // One hint per button in button order; missing lines keep the hint there was.
    // The button's key is shown after the words ("Next record (Ctrl+Down)"),
    // which also name the button for a screen reader.
    void SetHints(const std::vector<std::string>& hints);
    std::string Hint(NavigateBtn b) const;

    // The key of each button, wherever the focus is on the screen: the
    // buttons take no focus, so the screen's key preview hands keys to
    // TakeKey. None of them is a key a box uses while typing (plain Delete
    // deletes a character; the record's deletion is Ctrl+Delete).
    static QKeySequence Key(NavigateBtn b);
    // Performs the button of that key when it is shown and enabled; true when
    // it did (the key is then spent).
    bool TakeKey(int key, Qt::KeyboardModifiers modifiers);

    void SetVisibleButtons(const std::vector<NavigateBtn>& buttons);
    QToolButton* Button(NavigateBtn b) const { return buttons_[static_cast<int>(b)]; }
    bool ButtonEnabled(NavigateBtn b) const;

private:
    void updateButtons();
    void act(NavigateBtn b);

    TDataSource* source_ = nullptr;
    std::array<QToolButton*, kNavigatorButtons> buttons_{};
};

}  // namespace norvane
