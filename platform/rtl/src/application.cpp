#include "norvane/rtl/application.h"

#include <cstdio>

#include "norvane/rtl/exceptions.h"

namespace norvane {

Application& App() {
    // Never destroyed: module libraries unloaded late at exit may still reach it.
    static Application* app = new Application;
    return *app;
}

ExceptionHandler Application::SetOnException(ExceptionHandler h) {
    ExceptionHandler previous = std::move(onException_);
    onException_ = std::move(h);
    return previous;
}

std::string ExceptionMessage(std::exception_ptr e) {
    if (!e) return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "Unknown error";
    }
}

void Application::HandleException(std::exception_ptr e) noexcept {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;
    } catch (...) {}
    // A copy: the handler may replace itself while it runs.
    ExceptionHandler h = onException_;
    if (!h) {
        std::fprintf(stderr, "%s: %s\n", title_.c_str(), ExceptionMessage(e).c_str());
        return;
    }
    try {
        h(e);
    } catch (...) {
        std::fprintf(stderr, "%s: exception in the exception handler: %s\n", title_.c_str(),
                     ExceptionMessage(std::current_exception()).c_str());
    }
}

}  // namespace norvane
