#pragma once
// Symbols of the shared runtime that host, modules and pickers all link against.
#define NORVANE_RTL_API __attribute__((visibility("default")))
