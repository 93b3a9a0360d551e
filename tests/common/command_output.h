#pragma once
// What a command prints on its standard output (the tools that read our
// documents back: pdftotext, pdfinfo, pdffonts, pdftoppm).
#include <cstdio>
#include <string>

namespace norvane::testing_support {

inline std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

}  // namespace norvane::testing_support
