/*
 * Looks up files by paths whose letter case may be wrong and expects the path as it is on disk, or
 * an empty string when nothing matches; opening a missing file or a text that is no URL must
 * return false.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "norvane/desktop/desktop.h"

using namespace norvane::desktop;
namespace fs = std::filesystem;

TEST(FindFileNoCase, NamesFromACaseInsensitiveWorldFindTheirFile) {
    // The process id keeps test runs at the same time out of each other's directory.
    fs::path root = fs::temp_directory_path() / ("nv_desktop_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Data1");
    std::ofstream(root / "Data1" / "ArecfrmI.dat") << "x";
    std::ofstream(root / "Help") << "x";
    const std::string r = root.string();
    struct Case {
        std::string asked, want;
    } cases[] = {
        {r + "/Data1/ArecfrmI.dat", r + "/Data1/ArecfrmI.dat"},  // exact
        {r + "/data1/arecfrmi.DAT", r + "/Data1/ArecfrmI.dat"},
        {r + "/DATA1/../Help", r + "/Data1/../Help"},
        {r + "/help", r + "/Help"},
        {r + "/HelpFRA", ""},
        {r + "/nowhere/x", ""},
        {"", ""},
    };
    // Directory names are corrected as well as the file name, while ".." stays in the result:
    // "/DATA1/../Help" gives "/Data1/../Help".
    for (const auto& c : cases) EXPECT_EQ(c.want, FindFileNoCase(c.asked)) << c.asked;
    EXPECT_FALSE(OpenFile(r + "/missing.pdf"));
    EXPECT_FALSE(OpenUrl("no scheme here"));
    fs::remove_all(root);
}
