#pragma once
// Runs event handlers so that an exception never crosses Qt's event loop.
//
// Every control of the package calls its handlers through Guard(); an escaping
// exception goes to the application's installed exception handler (App() of the
// shared runtime), which drops the silent abort and hands the rest on.
#include <QObject>

#include <functional>
#include <utility>

#include "norvane/edit/api.h"

namespace norvane::ui {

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
