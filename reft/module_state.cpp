/*
 * Holds the module's one error form pointer, null until it is set.
 */
#include "reft/module_state.h"

namespace norvane::reft {

norvane::frame::TErrorForm*& ErrorForm() {
    static norvane::frame::TErrorForm* form = nullptr;
    return form;
}

}  // namespace norvane::reft
