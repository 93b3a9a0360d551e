/*
 * Writes the given text to norvane.ini in a new temporary folder, which lasts as long as the
 * object.
 */
#pragma once
// Points the settings store at a fresh file for one test and puts the
// environment back afterwards.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "norvane/rtl/settings.h"

class ScopedSettings {
public:
    explicit ScopedSettings(const std::string& text) {
        static int n = 0;
        // The process id separates test programs running side by side, the counter separates
        // objects within one program.
        dir_ = std::filesystem::temp_directory_path() /
               ("nv_frame_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "norvane.ini").string();
        // The unnamed stream closes at the end of this statement, so the text is written out
        // before the variable names the file.
        std::ofstream(path_) << text;
        ::setenv(norvane::kSettingsEnv, path_.c_str(), 1);
    }
    ~ScopedSettings() {
        ::unsetenv(norvane::kSettingsEnv);
        std::filesystem::remove_all(dir_);
    }
    const std::string& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};
