#pragma once
// Symbols of the suite's control package that screens, pickers and tests use.
#define NORVANE_EDIT_API __attribute__((visibility("default")))
