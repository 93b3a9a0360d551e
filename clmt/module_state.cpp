/*
 * Keeps one shared error form pointer, null until assigned through the reference.
 */
#include "clmt/module_state.h"

namespace norvane::clmt {

norvane::frame::TErrorForm*& ErrorForm() {
    static norvane::frame::TErrorForm* form = nullptr;
    return form;
}

}  // namespace norvane::clmt
