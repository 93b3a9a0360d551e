#pragma once
// Desktop services the screens use: the printer list, handing a URL or a file to
// the user's own program, and finding a file that an old text names with
// another case than it has on disk.
#include <string>
#include <vector>

namespace norvane::desktop {

// Names of the printers the system knows, in the system's order; empty without
// a print service.
std::vector<std::string> PrinterNames();
// The default printer's name, or "".
std::string DefaultPrinterName();
// Printer number n of PrinterNames() (0-based), or "" when there is none such.
std::string PrinterName(int index);

// Opens a URL ("mailto:...", "https://...") with the user's program for it,
// directly, with no shell in between. False when nothing could open it.
bool OpenUrl(const std::string& url);
// Opens a local file (help page, exported document) the same way.
bool OpenFile(const std::string& path);

// `path` itself when it exists; else the file whose every path component
// matches without regard to case (the first found, in name order); else "".
std::string FindFileNoCase(const std::string& path);

}  // namespace norvane::desktop
