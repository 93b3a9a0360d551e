#pragma once
// The module's "Error" dialog, the main screens' exception handler, and the
// lock-retry protocol the client records' transaction calls run under.
#include <QDialog>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "norvane/frame/LockWait.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace norvane {
class KeyPreview;
}

namespace norvane::frame {

// Set by the exception handler each time it runs; the main screen's key handler
// reads and clears it, so the key that follows an error moves no focus.
bool& ExceptionSeen();

// No Q_OBJECT: the frame is built without moc; the dialog needs no signals of its own.
class TErrorForm : public QDialog {
public:
    explicit TErrorForm(QWidget* parent = nullptr);

    QLabel* StaticText1;
    QLabel* StaticText6;
    QLabel* StaticText2;
    QLabel* ErrCat;
    QLabel* StaticText3;
    QLabel* ErrCode;
    QLabel* Label1;
    QPlainTextEdit* ErrMess;
    QPushButton* Button1;
    QPushButton* BitBtn1;

    // Fills the three texts and shows the dialog modally (through the seam that
    // tests answer).
    void ShowError(const std::string& category, const std::string& code, const std::string& message);

    // Shows a failure that is not the engine's (a picture that cannot be read,
    // no printer, a file that cannot be written): its message alone, and that
    // only the action stopped; the screen stays open.
    void ShowFailure(const std::string& message);

    void ResetRetry() { retryState_ = 2; }
    std::uint8_t RetryState() const { return retryState_; }
    void SetRetryState(std::uint8_t s) { retryState_ = s; }

    // Prints a picture of the dialog.
    void BitBtn1Click();

private:
    // The fixed texts in the language of the current call; `engine` chooses
    // between the engine error's layout and the plain failure's.
    void applyTexts(bool engine);
    std::uint8_t retryState_ = 2;
};

// The shared behaviour of the main screens' OnAppException: an engine error
// shows the dialog (not for a record locked by another user), switches the
// screen's key preview off and closes the screen. Any other failure shows its
// message in the dialog and the screen stays open; only the silent abort and
// an exception without a message (raised after its own dialog) show nothing.
// Every exception sets ExceptionSeen.
void OnAppException(std::exception_ptr e, TErrorForm& errorForm, QWidget* mainScreen, KeyPreview* keyPreview);

// True while OnAppException is closing `screen` after an engine error: the
// screen closes without asking about a pending change, since the error dialog
// has said the application must close.
bool ClosingOnError(const QWidget* screen);

// Given an exception caught around a database call: a lock conflict sets
// RetryState to 1 and returns; anything else shows the dialog ("xxxxx" for
// category and code when it is no engine error) and raises an exception with an
// empty message, which abandons the caller's action.
void HandleDbError(std::exception_ptr e, TErrorForm& errorForm);

// Makes `call` until it goes through: before each attempt RetryState := 2; a
// failure goes to HandleDbError; a lock conflict (RetryState 1) leads, after a
// pause, to another attempt, waited out as WaitOutLocks does (quietly at first,
// then with a box that lets the user stop). When the user stops waiting, the
// lock error is raised again. Returns the number of attempts.
int RunWithLockRetry(const std::function<void()>& call, TErrorForm& errorForm, const LockRetryPolicy& policy = {});

}  // namespace norvane::frame
