/*
 * Checks that the version stamp of a shared library is read from its file in the wanted number of
 * parts, and that a file without a usable stamp gives an empty text and no error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "norvane/rtl/version.h"

using namespace norvane;

TEST(FileVersionText, PartsOfAKnownVersion) {
    struct Case {
        // The number of leading parts wanted; 0 and anything above four give all of them.
        std::uint16_t n;
        const char* want;
    } cases[] = {{0, "5.0.1.12"}, {1, "5"}, {2, "5.0"}, {3, "5.0.1"}, {4, "5.0.1.12"}, {7, "5.0.1.12"}};
    for (const auto& c : cases) EXPECT_EQ(c.want, FileVersionText(VERSIONED_LIB, c.n)) << c.n;
}

TEST(FileVersionText, FilesWithoutVersionGiveEmpty) {
    auto dir = std::filesystem::temp_directory_path() / "nv_version_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "text.so") << "not an ELF file";
    std::ofstream(dir / "short.so") << "\x7f"
                                       "ELF\x02\x01";  // cut-off header
    // A truncated copy of a real library: headers point past the end.
    {
        std::ifstream in(VERSIONED_LIB, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // 200 bytes keep the 64-byte header of a 64-bit ELF file whole, so reading gets past it
        // and meets offsets beyond the end.
        std::ofstream(dir / "cut.so", std::ios::binary) << bytes.substr(0, 200);
    }
    EXPECT_EQ("", FileVersionText((dir / "text.so").string(), 4));
    EXPECT_EQ("", FileVersionText((dir / "short.so").string(), 4));
    EXPECT_EQ("", FileVersionText((dir / "cut.so").string(), 4));
    EXPECT_EQ("", FileVersionText((dir / "missing.so").string(), 4));
    // Linux lets a folder be opened for reading, and only the read itself fails.
    EXPECT_EQ("", FileVersionText(dir.string(), 4));
    EXPECT_EQ("", FileVersionText("/proc/self/exe", 4));  // this test program is not stamped
    std::filesystem::remove_all(dir);
}
