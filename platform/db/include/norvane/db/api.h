#pragma once
// Symbols of the data engine library that modules, pickers and tools link against.
#define NORVANE_DB_API __attribute__((visibility("default")))
