/*
 * Gives a test its own directory for as long as the object lives, with path() and operator/
 * building names inside it as plain strings.
 */
#pragma once
// A fresh folder under the system's temporary directory, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "norvane/db/session.h"

namespace norvane::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "norvane-data-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // Databases opened by path go first, before their files are deleted. The error_code form
        // keeps remove_all from throwing out of a destructor.
        db::Session::Default().DropTemporaryDatabases();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace norvane::testing
