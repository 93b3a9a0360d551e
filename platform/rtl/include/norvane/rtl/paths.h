#pragma once
// Paths in the suite's stored texts and settings may come from a Windows world:
// backslashes become "/" before a path is used here.
#include <algorithm>
#include <string>

namespace norvane {

inline std::string ToForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace norvane
