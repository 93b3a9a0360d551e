#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("nv_settings_" + std::to_string(::getpid()) + "_" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};
std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

TEST(Settings, MissingFileIsCreatedWithItsFoldersAndReadsDefaults) {
    TempDir t;
    fs::path file = t.path / "etc" / "norvane" / "norvane.ini";
    SettingsStore s = SettingsStore::Open(file.string());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ("[Settings]\n", Slurp(file));
    EXPECT_EQ("DD/MM/YYYY", s.ReadString(setting::kDateFmt, "DD/MM/YYYY"));
    EXPECT_EQ(kDefaultDataRoot, s.DataRoot());
    EXPECT_EQ("../languages", s.LanguageDir());
    EXPECT_FALSE(s.ProgramDir().empty());
}

TEST(Settings, PathComesFromTheEnvironment) {
    TempDir t;
    fs::path file = t.path / "mine.ini";
    ::setenv(kSettingsEnv, file.c_str(), 1);
    EXPECT_EQ(file.string(), SettingsStore::DefaultPath());
    SettingsStore::Open();
    EXPECT_TRUE(fs::exists(file));
    ::setenv(kSettingsEnv, "", 1);
    EXPECT_EQ(kDefaultSettingsPath, SettingsStore::DefaultPath());
    ::unsetenv(kSettingsEnv);
}

TEST(Settings, StoreThatCannotBeOpenedOrCreatedRaises) {
    TempDir t;
    EXPECT_THROW(SettingsStore::Open(t.path.string()), ESettingsError);  // a folder
    std::ofstream(t.path / "plainfile") << "x";
    EXPECT_THROW(SettingsStore::Open((t.path / "plainfile" / "norvane.ini").string()), ESettingsError);
}

TEST(Settings, BadLinesAndValuesOfTheWrongKindGiveDefaults) {
    SettingsStore s = SettingsStore::FromText(
        "\xEF\xBB\xBF"
        "orphan=before any section\n"
        "this line is not INI\n"
        "[Settings]\r\n"
        "  datefmt = MMM d, yyyy  \r\n"
        "CurrSmbl=\" FF \"\n"
        "=no name\n"
        "; comment=ignored\n"
        "# other=ignored\n"
        "StatementPrinter=two\n"
        "Copies=  3 \n"
        "Big=99999999999\n"
        "Flag=perhaps\n"
        "Yes=Y\n"
        "Intl=Y\n"
        "Intl=N\n"
        "[Broken\n"
        "Lost=1\n"
        "[]\n"
        "Lost2=1\n"
        "\x01\xff\xfe garbage \x80\n");
    EXPECT_EQ("MMM d, yyyy", s.ReadString("DateFmt", "x"));  // names without regard to case
    EXPECT_EQ(" FF ", s.ReadString("CurrSmbl", "$"));        // quotes keep the blanks
    EXPECT_EQ("N", s.ReadString("Intl", "N"));               // the last one wins
    EXPECT_EQ(7, s.ReadInteger("StatementPrinter", 7));
    EXPECT_EQ(3, s.ReadInteger("Copies", 0));
    EXPECT_EQ(-1, s.ReadInteger("Big", -1));
    EXPECT_TRUE(s.ReadBool("Flag", true));
    EXPECT_FALSE(s.ReadBool("Flag", false));
    EXPECT_TRUE(s.ReadBool("Yes", false));
    EXPECT_FALSE(s.Value("Settings", "orphan"));
    EXPECT_FALSE(s.Value("Settings", "Lost"));
    EXPECT_FALSE(s.Value("Settings", "Lost2"));
}

TEST(Settings, WriteReplacesOrAddsOneValueAndKeepsTheRest) {
    TempDir t;
    fs::path file = t.path / "n.ini";
    std::ofstream(file) << "; installation\n[Settings]\nDateFmt=DD/MM/YYYY\n\n[Other]\nA=1\n";
    SettingsStore::Write(file.string(), "Settings", "datefmt", "YYYY-MM-DD");
    SettingsStore::Write(file.string(), "Settings", "CurrSmbl", " ");
    SettingsStore::Write(file.string(), "Email", "Email Host", "127.0.0.1");
    EXPECT_EQ(
        "; installation\n[Settings]\ndatefmt=YYYY-MM-DD\nCurrSmbl=\" \"\n\n[Other]\nA=1\n\n"
        "[Email]\nEmail Host=127.0.0.1\n",
        Slurp(file));
    SettingsStore s = SettingsStore::Open(file.string());
    EXPECT_EQ(" ", s.ReadString("CurrSmbl", "$"));
    EXPECT_EQ("127.0.0.1", s.ReadString("Email Host", "", "Email"));
    EXPECT_THROW(SettingsStore::Write(file.string(), "Settings", "X", "two\nlines"), ESettingsError);
}
