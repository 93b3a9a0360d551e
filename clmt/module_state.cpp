#include "clmt/module_state.h"

namespace clmt {

norvane::frame::TErrorForm*& ErrorForm() {
    static norvane::frame::TErrorForm* form = nullptr;
    return form;
}

}  // namespace clmt
