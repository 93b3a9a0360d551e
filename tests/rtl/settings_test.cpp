/*
 * Takes the INI settings store through creating a missing file, choosing its path, refusing paths
 * that cannot serve, reading damaged text and changing single values. Tests that need files work
 * in a TempDir of their own, while the parsing test reads from a string. The environment variable
 * naming the file belongs to the whole process, so the tests that set it unset it at their end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {
// The folder is named after the process and the running test, so parallel runs do not meet. It can
// be made only inside a test, because current_test_info() is null elsewhere. Leftovers under the
// same name are cleared first.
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
    // Neither "etc" nor "norvane" exists yet, so Open has to make both folders before the file.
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
    // A variable that is set but empty counts as not set.
    EXPECT_EQ(kDefaultSettingsPath, SettingsStore::DefaultPath());
    ::unsetenv(kSettingsEnv);
}

TEST(Settings, StoreThatCannotBeOpenedOrCreatedRaises) {
    TempDir t;
    EXPECT_THROW(SettingsStore::Open(t.path.string()), ESettingsError);  // a folder
    // A plain file stands where a folder is needed, so creating the store fails whatever rights
    // the user has.
    std::ofstream(t.path / "plainfile") << "x";
    EXPECT_THROW(SettingsStore::Open((t.path / "plainfile" / "norvane.ini").string()), ESettingsError);
}

// Whatever names the file (the environment, a command line, the default
// path), a FIFO or a device is refused at once: a scheduled job that waited on
// one could not even be stopped cleanly.
TEST(Settings, APathThatIsNoRegularFileIsRefusedWithoutWaitingOnIt) {
    TempDir t;
    const fs::path fifo = t.path / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Links are included because the kind that counts is that of the target, not of the link.
    fs::create_symlink(fifo, t.path / "to-fifo.ini");
    fs::create_symlink("/dev/zero", t.path / "to-zero.ini");
    fs::create_directories(t.path / "folder.ini");
    struct Case {
        fs::path path;
        const char* says;
    };
    for (const Case& c :
         {Case{fifo, "is a FIFO"}, Case{t.path / "to-fifo.ini", "is a FIFO"}, Case{"/dev/null", "is a device"},
          Case{t.path / "to-zero.ini", "is a device"}, Case{t.path / "folder.ini", "is a folder"}}) {
        SCOPED_TRACE(c.path.string());
        ::setenv(kSettingsEnv, c.path.c_str(), 1);
        // Opening a FIFO for reading blocks until a writer comes, so the store is opened on
        // another thread, where the wait can be timed.
        auto reading = std::async(std::launch::async, [] {
            try {
                SettingsStore::Open();
            } catch (const ESettingsError& e) {
                return std::string(e.what());
            }
            return std::string("opened");
        });
        // A hang guard only: a reader stuck in open() is let go by a writer.
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // O_NONBLOCK makes this open fail at once if no reader is waiting, instead of blocking
            // the test itself.
            const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            reading.wait();
            if (unblock >= 0) ::close(unblock);
            ADD_FAILURE() << "the store waited on the path";
            continue;
        }
        // A store that did open yields "opened", which holds neither the path nor the reason, so
        // both checks fail.
        const std::string error = reading.get();
        EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    ::unsetenv(kSettingsEnv);
    // Writing a value reads the file first: the same refusal, and the FIFO stays.
    EXPECT_THROW(SettingsStore::Write(fifo.string(), "Settings", "DateFmt", "DD/MM/YYYY"), ESettingsError);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(Settings, BadLinesAndValuesOfTheWrongKindGiveDefaults) {
    // The text starts with a UTF-8 byte order mark and mixes both line endings. A bad line may
    // cost only itself, not the values around it.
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
    // The number does not fit in 32 bits and gives the default, not a truncated value.
    EXPECT_EQ(-1, s.ReadInteger("Big", -1));
    // Both defaults are tried, since a single one could match a wrongly parsed value by chance.
    EXPECT_TRUE(s.ReadBool("Flag", true));
    EXPECT_FALSE(s.ReadBool("Flag", false));
    EXPECT_TRUE(s.ReadBool("Yes", false));
    EXPECT_FALSE(s.Value("Settings", "orphan"));
    // A section header that is broken or empty still ends [Settings]: the values after it must not
    // be counted to the section before.
    EXPECT_FALSE(s.Value("Settings", "Lost"));
    EXPECT_FALSE(s.Value("Settings", "Lost2"));
}

TEST(Settings, WriteReplacesOrAddsOneValueAndKeepsTheRest) {
    TempDir t;
    fs::path file = t.path / "n.ini";
    std::ofstream(file) << "; installation\n[Settings]\nDateFmt=DD/MM/YYYY\n\n[Other]\nA=1\n";
    // The name is matched without regard to case, but the line is rewritten in the spelling given
    // here, so DateFmt becomes datefmt.
    SettingsStore::Write(file.string(), "Settings", "datefmt", "YYYY-MM-DD");
    // A new name goes after the last value of its section, before the blank line. The blank is
    // written in quotes because reading trims unquoted values.
    SettingsStore::Write(file.string(), "Settings", "CurrSmbl", " ");
    SettingsStore::Write(file.string(), "Email", "Email Host", "127.0.0.1");
    EXPECT_EQ(
        "; installation\n[Settings]\ndatefmt=YYYY-MM-DD\nCurrSmbl=\" \"\n\n[Other]\nA=1\n\n"
        "[Email]\nEmail Host=127.0.0.1\n",
        Slurp(file));
    SettingsStore s = SettingsStore::Open(file.string());
    EXPECT_EQ(" ", s.ReadString("CurrSmbl", "$"));
    EXPECT_EQ("127.0.0.1", s.ReadString("Email Host", "", "Email"));
    // A line break would turn the rest of the value into a line of its own in the file, so it is
    // refused.
    EXPECT_THROW(SettingsStore::Write(file.string(), "Settings", "X", "two\nlines"), ESettingsError);
}
