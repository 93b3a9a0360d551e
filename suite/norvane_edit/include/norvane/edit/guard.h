#pragma once
// Runs event handlers so that an exception never crosses Qt's event loop.
//
// Every control of the package calls its handlers through Guard(); an escaping
// exception goes to the installed router, which the module frame points at the
// application's exception handler. Without a router the exception is logged and
// dropped (the action that raised it simply stops).
#include <QObject>

#include <exception>
#include <functional>
#include <utility>

#include "norvane/edit/api.h"

namespace norvane::ui {

using ExceptionRouter = std::function<void(std::exception_ptr)>;

// Returns the previous router.
NORVANE_EDIT_API ExceptionRouter SetExceptionRouter(ExceptionRouter router);
// Hands an exception to the router (or logs it).
NORVANE_EDIT_API void RouteException(std::exception_ptr e);
// Runs fn; true when it returned normally, false when it raised.
NORVANE_EDIT_API bool Guard(const std::function<void()>& fn);

// connect() whose slot runs through Guard(): for screens wiring Qt signals.
template <class Sender, class Signal, class Fn>
QMetaObject::Connection GuardedConnect(Sender* sender, Signal signal, const QObject* context, Fn fn) {
    return QObject::connect(sender, signal, context, [fn = std::move(fn)](auto&&... args) {
        Guard([&] { fn(std::forward<decltype(args)>(args)...); });
    });
}

}  // namespace norvane::ui
