#pragma once
// Symbols of the report engine library visible to its users.
#define NORVANE_REPORT_API __attribute__((visibility("default")))
