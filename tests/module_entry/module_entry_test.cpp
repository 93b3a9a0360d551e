/*
 * Loads a module library at run time, calls its ShowDllForm and checks the log the module keeps of
 * what was built, shown and destroyed. The fixture plays the host: it fills a link record, points
 * the settings variable at a temporary ini file and installs its own exception handler. Before a
 * run, fail() picks the failing step and clears the log. Tests that expect the screen to open also
 * arm timers first, because show() blocks until it closes.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/link_section.h"
#include "norvane/rtl/settings.h"

using namespace norvane;

namespace {

using ShowFn = std::int32_t (*)(TLinkSection);

struct Module {
    void* handle = dlopen(TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
    ShowFn show = handle ? reinterpret_cast<ShowFn>(dlsym(handle, "ShowDllForm")) : nullptr;
    const char* (*log)() = handle ? reinterpret_cast<const char* (*)()>(dlsym(handle, "TestModuleLog")) : nullptr;
    void (*fail)(int) = handle ? reinterpret_cast<void (*)(int)>(dlsym(handle, "TestModuleSetFailure")) : nullptr;
};

// Loaded on first use and kept for the whole run, so the module's log and failure setting carry
// over from one test to the next.
Module& module() {
    static Module m;
    return m;
}

class ModuleEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module().show) << dlerror();
        dir_ = std::filesystem::temp_directory_path() / ("nv_entry_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ini_ = (dir_ / "norvane.ini").string();
        std::ofstream(ini_) << "[Settings]\nDateFmt=yyyy-mm-dd\n";
        ::setenv(kSettingsEnv, ini_.c_str(), 1);
        std::memset(&link_, 0, sizeof link_);
        link_.CompanyCode = StrNew("ACME");
        link_.Language = 1;
        // The handler captures this, so TearDown has to put the previous one back before the
        // fixture is destroyed.
        hostPrevious_ = App().SetOnException([this](std::exception_ptr) { ++hostHandled_; });
    }
    void TearDown() override {
        App().SetOnException(hostPrevious_);
        LinkReleaseAll(link_);
        ::unsetenv(kSettingsEnv);
        std::filesystem::remove_all(dir_);
    }
    // Closes the screen from inside its modal loop by an exception that reaches
    // the installed handler, as a failure on the screen would.
    static void CloseScreenByException() {
        // Fires only once an event loop runs, here the screen's own, so it is armed before show().
        QTimer::singleShot(50, [] { App().Guard([] { throw std::runtime_error("boom"); }); });
        QTimer::singleShot(5000, [] {  // safety net
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
    }
    std::string Log() const { return module().log(); }
    bool HostHandlerIsBack() {
        int before = hostHandled_;
        App().Guard([] { throw std::runtime_error("after"); });
        return hostHandled_ == before + 1;
    }

    std::filesystem::path dir_;
    std::string ini_;
    TLinkSection link_;
    ExceptionHandler hostPrevious_;
    int hostHandled_ = 0;
};

}  // namespace

TEST_F(ModuleEntryTest, StepsRunInOrderAndTheHostHandlerComesBack) {
    module().fail(0);
    TLinkSection before = link_;
    CloseScreenByException();
    EXPECT_EQ(-1, module().show(link_));
    // Compares raw bytes, so for strings it checks the pointers and not the text.
    EXPECT_EQ(0, std::memcmp(&before, &link_, sizeof link_));  // the host's record untouched
    EXPECT_EQ(
        "dm;screen;mail;err;"
        "shown company=ACME;masks=!9999-99-99;1; |!90:00;1;_;version=3.1.4.1;"
        "handler:boom;~screen;~dm;~err;~mail;",
        Log());
    EXPECT_TRUE(HostHandlerIsBack());
}

TEST_F(ModuleEntryTest, AMailFormThatFailsIsSkippedAndTheScreenStillComesUp) {
    module().fail(2);
    CloseScreenByException();
    EXPECT_EQ(-1, module().show(link_));
    // 14 is the length of "dm;screen;err;" (3 + 7 + 4); a mail entry would start at offset 10.
    EXPECT_EQ("dm;screen;err;", Log().substr(0, 14));
    EXPECT_NE(std::string::npos, Log().find("handler:boom;~screen;~dm;~err;"));
    EXPECT_TRUE(HostHandlerIsBack());
}

TEST_F(ModuleEntryTest, FailuresBeforeTheScreenLeaveWithTheExceptionAndFreeWhatWasMade) {
    // Step 1 throws before anything is logged, hence the empty log; step 3 throws with three
    // objects built, and those three are destroyed.
    struct Case {
        int failAt;
        const char* log;
    } cases[] = {
        {1, ""},
        {3, "dm;screen;mail;~screen;~dm;~mail;"},
    };
    for (const auto& c : cases) {
        module().fail(c.failAt);
        EXPECT_THROW(module().show(link_), std::runtime_error);
        EXPECT_EQ(c.log, Log()) << c.failAt;
        EXPECT_TRUE(HostHandlerIsBack());
    }
    // A settings store that cannot be opened: after the handler was installed.
    module().fail(0);
    ::setenv(kSettingsEnv, dir_.c_str(), 1);
    // The settings path now names a directory. All four objects exist by then, but the log has no
    // "shown" entry.
    EXPECT_THROW(module().show(link_), ESettingsError);
    EXPECT_EQ("dm;screen;mail;err;~screen;~dm;~err;~mail;", Log());
    EXPECT_TRUE(HostHandlerIsBack());
}

int main(int argc, char** argv) {
    // Has to happen before QApplication is constructed, which picks the platform plugin; a value
    // already in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
