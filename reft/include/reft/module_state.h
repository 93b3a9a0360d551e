#pragma once
// Module-wide objects of the reference tables module that more than one unit
// reaches: the error dialog the entry creates for the length of one call.

namespace norvane::frame {
class TErrorForm;
}

namespace norvane::reft {

// The module's error dialog, or null outside a call of the module.
norvane::frame::TErrorForm*& ErrorForm();

}  // namespace norvane::reft
