/*
 * Bridges the screens to the desktop through Qt, with plain std::string at the boundary. Printer
 * lookups ask Qt afresh on each call, and nothing is cached here. Files are first resolved to a
 * name that exists on disk, then handed over as a file URL.
 */
#include "norvane/desktop/desktop.h"

#include <QDesktopServices>
#include <QPrinterInfo>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace norvane::desktop {
namespace fs = std::filesystem;

std::vector<std::string> PrinterNames() {
    std::vector<std::string> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
    return out;
}

std::string DefaultPrinterName() { return QPrinterInfo::defaultPrinterName().toStdString(); }

// The list is fetched anew, so an index kept from an earlier call may name another printer if the
// set has changed.
std::string PrinterName(int index) {
    auto names = PrinterNames();
    return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)]
                                                                : std::string();
}

bool OpenUrl(const std::string& url) {
    QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    // Without a scheme, as in "help.html", the text is refused here.
    if (!u.isValid() || u.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(u);
}

bool OpenFile(const std::string& path) {
    std::string found = FindFileNoCase(path);
    if (found.empty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(found)));
}

namespace {
bool EqualNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}
}  // namespace

std::string FindFileNoCase(const std::string& path) {
    std::error_code ec;
    if (path.empty()) return {};
    if (fs::exists(path, ec)) return path;
    fs::path p(path);
    fs::path current = p.is_absolute() ? p.root_path() : fs::path(".");
    bool first = true;
    for (const fs::path& part : p.relative_path()) {
        const std::string name = part.string();
        fs::path exact = current / part;
        // An exact name wins over case variants. The dot names need their own test because a
        // directory listing leaves them out.
        if (name == "." || name == ".." || fs::exists(exact, ec)) {
            current = exact;
            first = false;
            continue;
        }
        std::vector<std::string> matches;
        // If the directory can't be read, ec takes the error instead of an exception, the loop
        // sees no entries and the search ends empty.
        for (const auto& entry : fs::directory_iterator(current, ec))
            if (EqualNoCase(entry.path().filename().string(), name))
                matches.push_back(entry.path().filename().string());
        if (matches.empty()) return {};
        // Listing order is unspecified, so sorting makes the choice repeatable: "README" comes
        // before "readme" by byte value.
        std::sort(matches.begin(), matches.end());
        current /= matches.front();
        first = false;
    }
    if (first) return {};
    std::string out = current.string();
    // Removes the "./" that the walk put in front of a relative path: "Docs/A.txt" found as
    // "./docs/a.txt" comes back as "docs/a.txt".
    if (!p.is_absolute() && out.rfind("./", 0) == 0) out.erase(0, 2);
    return out;
}

}  // namespace norvane::desktop
