#pragma once
// The application object that the host, its modules and the pickers share (it
// lives in the shared runtime, so there is one per process): the installed
// exception handler, the help file name and the host's main window.
//
// Every event handler runs through Guard, so that an exception escaping it
// reaches the installed handler instead of unwinding through the widget
// toolkit's event loop. EAbort, the silent abort, stops the action and is never
// handed to the handler. User-interface thread only.
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "norvane/rtl/api.h"

namespace norvane {

using ExceptionHandler = std::function<void(std::exception_ptr)>;

class NORVANE_RTL_API Application {
public:
    // Installs h (may be empty) and returns the handler it replaces.
    ExceptionHandler SetOnException(ExceptionHandler h);
    const ExceptionHandler& OnException() const { return onException_; }

    // Hands e to the installed handler; without one, writes its message to
    // standard error. EAbort is dropped silently. A handler that throws is
    // reported on standard error and never lets the exception escape.
    void HandleException(std::exception_ptr e) noexcept;

    // Runs fn; an exception that escapes it goes to HandleException. Returns true
    // when fn ran to its end.
    template <class F>
    bool Guard(F&& fn) noexcept {
        try {
            std::forward<F>(fn)();
            return true;
        } catch (...) {
            HandleException(std::current_exception());
            return false;
        }
    }
    template <class F>
    bool Run(F&& fn) noexcept {
        return Guard(std::forward<F>(fn));
    }

    // The help file that the screens' Help buttons open; stays set between calls.
    const std::string& HelpFile() const { return helpFile_; }
    void SetHelpFile(std::string file) { helpFile_ = std::move(file); }

    // The host's main window (a QWidget* on this platform), or null. Forms made
    // by modules take it as their parent.
    void* MainWindow() const { return mainWindow_; }
    void SetMainWindow(void* w) { mainWindow_ = w; }

    // Program title shown in message boxes.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string t) { title_ = std::move(t); }

private:
    ExceptionHandler onException_;
    std::string helpFile_;
    void* mainWindow_ = nullptr;
    std::string title_ = "Norvane";
};

// The process's application object.
NORVANE_RTL_API Application& App();

// Puts a handler back when the scope ends, however it ends.
class HandlerRestorer {
public:
    explicit HandlerRestorer(ExceptionHandler previous) : previous_(std::move(previous)) {}
    ~HandlerRestorer() { App().SetOnException(std::move(previous_)); }
    HandlerRestorer(const HandlerRestorer&) = delete;
    HandlerRestorer& operator=(const HandlerRestorer&) = delete;

private:
    ExceptionHandler previous_;
};

// Message of an exception for display: what() of a std::exception, else a fixed text.
NORVANE_RTL_API std::string ExceptionMessage(std::exception_ptr e);

}  // namespace norvane
