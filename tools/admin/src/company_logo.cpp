/*
 * Carries a company's logo as a pair: a pointer text and the picture it names. Reading takes the
 * pointer's first line, reduces the name to its last path part and looks the picture up; a picture
 * that is not found leaves only the pointer text filled. Writing goes by that same distinction:
 * with a picture it stores both and names it anew, without one it puts the old pointer text back.
 */
#include "company_logo.h"

#include <filesystem>

#include "norvane/db/company_files.h"
#include "norvane/db/session.h"

namespace norvane::admin {

namespace fs = std::filesystem;

namespace {
constexpr const char* kPointer = "arecfrmI.dat";
}  // namespace

std::string FirstItem(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    std::string item;
    if (i < line.size() && line[i] == '"') {
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    item += '"';
                    ++i;
                } else {
                    break;
                }
            } else {
                item += line[i];
            }
        }
        // A quoted item whose closing quote is missing runs to the end of the line and is still
        // returned.
        return item;
    }
    while (i < line.size() && line[i] != ',' && static_cast<unsigned char>(line[i]) > ' ') item += line[i++];
    return item;
}

std::string QuotedItem(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::optional<CompanyLogo> ReadCompanyLogo(const std::string& location) {
    std::optional<std::string> pointer = db::ReadCompanyFile(location, kPointer);
    if (!pointer) return std::nullopt;
    CompanyLogo logo;
    logo.pointer = *pointer;
    std::string line = pointer->substr(0, pointer->find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string named = FirstItem(line);
    for (char& c : named)
        if (c == '\\') c = '/';
    std::string name = named;
    // Backslashes are already slashes here, so C:\pics\logo.bmp leaves logo.bmp, while named keeps
    // the whole path for the folder search below.
    if (auto cut = name.find_last_of('/'); cut != std::string::npos) name.erase(0, cut + 1);
    // An empty item or a path ending in a slash names no file; the pointer text is still returned,
    // so that PutCompanyLogo can write it back.
    if (name.empty() || name == "." || name == "..") return logo;
    // Among the company's own files first (an old path means nothing on
    // another machine), then, for a folder, where the pointer says.
    logo.pictureBytes = db::ReadCompanyFile(location, name);
    if (!logo.pictureBytes && !db::DescribeServerLocation(location) && named.find('/') != std::string::npos) {
        std::error_code ec;
        const fs::path path(named);
        // With ec, a folder that cannot be reached counts as false instead of throwing.
        if (fs::is_directory(path.parent_path(), ec)) logo.pictureBytes = db::ReadCompanyFile(path.parent_path(), name);
    }
    if (logo.pictureBytes) logo.pictureName = name;
    return logo;
}

void PutCompanyLogo(const std::string& location, const CompanyLogo& logo) {
    if (!logo.pictureBytes || logo.pictureName.empty()) {
        db::WriteCompanyFile(location, kPointer, logo.pointer);
        return;
    }
    // The picture goes first: if this write throws, the pointer has not been touched.
    db::WriteCompanyFile(location, logo.pictureName, *logo.pictureBytes);
    const std::string named = db::DescribeServerLocation(location)
                                  ? logo.pictureName
                                  : (fs::absolute(location) / logo.pictureName).lexically_normal().string();
    db::WriteCompanyFile(location, kPointer, QuotedItem(named) + "\r\n");
}

}  // namespace norvane::admin
