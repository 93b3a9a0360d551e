/*
 * Forwards fn to the application object's Guard and returns its result.
 */
#include "norvane/edit/guard.h"

#include "norvane/rtl/application.h"

namespace norvane::ui {

bool Guard(const std::function<void()>& fn) { return App().Guard(fn); }

}  // namespace norvane::ui
