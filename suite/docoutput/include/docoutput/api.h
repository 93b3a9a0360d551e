#pragma once
// Symbols of the suite's export packages visible to the modules.
#define DOCOUTPUT_API __attribute__((visibility("default")))
