#include "norvane/edit/guard.h"

#include <QtGlobal>

#include <utility>

namespace norvane::ui {
namespace {
ExceptionRouter& router() {
    static ExceptionRouter r;
    return r;
}
}  // namespace

ExceptionRouter SetExceptionRouter(ExceptionRouter r) { return std::exchange(router(), std::move(r)); }

void RouteException(std::exception_ptr e) {
    if (auto& r = router()) {
        try {
            r(e);
        } catch (const std::exception& again) {
            qWarning("exception while handling an exception: %s", again.what());
        } catch (...) {
            qWarning("exception while handling an exception");
        }
        return;
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        qWarning("unhandled exception in an event handler: %s", ex.what());
    } catch (...) {
        qWarning("unhandled exception in an event handler");
    }
}

bool Guard(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (...) {
        RouteException(std::current_exception());
        return false;
    }
}

}  // namespace norvane::ui
