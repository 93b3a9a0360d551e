#pragma once
// Writes the tables of a data folder out as Paradox files, as the old system
// would have kept them, so that an import can be checked against the original.
#include <string>

#include "norvane/data/tables.h"

namespace norvane::paradox_test {

// Every table of `place` found in the data folder `directory` becomes a .DB
// (and .MB for memos) in `outDir`, named as the modules name it. Text is
// written in `codePage`.
void WriteFolderAsParadox(const std::string& directory, data::Place place, const std::string& outDir,
                          int codePage = 1252);

}  // namespace norvane::paradox_test
