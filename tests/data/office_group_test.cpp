// Two clerks of one office, two real Unix users in the office's group, on one
// company: each can write while the other's program has the company open.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "norvane/admin/setup.h"
#include "temp_folder.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < 200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(file);
}

// Users and a group of the test's own, removed afterwards. Each clerk has a
// primary group of their own, as Debian makes them, and umask 022.
class Office : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "making two Unix users for the clerks needs root";
        for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/groupadd", "/usr/sbin/runuser", "/usr/bin/sqlite3"})
            if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
        const std::string id = std::to_string(getpid());
        group = "nvoffice" + id;
        clerks = {"nvclerka" + id, "nvclerkb" + id};
        ASSERT_EQ(Shell("groupadd " + group), 0);
        made = true;
        for (const auto& c : clerks) ASSERT_EQ(Shell("useradd -M -U -G " + group + " " + c), 0);
        fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // Where the clerks' programs tell the test how far they got.
        signals = tmp / "signals";
        fs::create_directory(signals);
        fs::permissions(signals, fs::perms::all | fs::perms::sticky_bit);
    }
    void TearDown() override {
        if (!made) return;
        for (const auto& c : clerks) Shell("userdel " + c + " 2>/dev/null");
        Shell("groupdel " + group + " 2>/dev/null");
    }

    // `clerk` opens the company with another program and stays in a read
    // transaction until Release().
    void HoldReadTransaction(const std::string& clerk, const std::string& company) {
        ready = signals + "/ready-" + clerk;
        stop = signals + "/stop-" + clerk;
        done = signals + "/done-" + clerk;
        const std::string script =
            "umask 022; { echo 'BEGIN; SELECT count(*) FROM sqlite_master;'; echo '.shell touch " + ready +
            "'; while [ ! -e " + stop + " ]; do sleep 0.1; done; echo 'COMMIT;'; } | " + "sqlite3 " + company +
            "/norvane.db >/dev/null; touch " + done;
        ASSERT_EQ(Shell("runuser -u " + clerk + " -- sh -c \"" + script + "\" &"), 0);
        ASSERT_TRUE(WaitForFile(ready)) << clerk << " never opened the company";
    }
    void Release() {
        std::ofstream(stop).put('\n');
        ASSERT_TRUE(WaitForFile(done));
    }
    int Import(const std::string& clerk, const std::string& company, const std::string& code) {
        return ImportRow(clerk, company, "cli", "Cli_code,Cli_name", code + ",Client " + code);
    }
    // `clerk` adds one row to a table of `folder` with the admin tool.
    int ImportRow(const std::string& clerk, const std::string& folder, const std::string& table,
                  const std::string& header, const std::string& row) {
        const std::string csv = tmp / (table + "-" + clerk + ".csv");
        std::ofstream(csv) << header << "\n" << row << "\n";
        fs::permissions(csv, fs::perms::others_read, fs::perm_options::add);
        return Shell("runuser -u " + clerk + " -- sh -c 'umask 022; " + NORVANE_ADMIN_BIN + " import " + folder + " " +
                     table + " " + csv + " >/dev/null'");
    }

    norvane::testing::TempFolder tmp;
    std::string group;
    std::vector<std::string> clerks;
    bool made = false;
    std::string signals, ready, stop, done;
};

}  // namespace

TEST_F(Office, EachClerkWritesWhileTheOtherHasTheCompanyOpen) {
    admin::SetupOptions o;
    o.directory = tmp / "office";
    o.resourceDir = NORVANE_TEST_RESOURCES;
    o.group = group;
    const auto office = admin::SetUpInstallation(o);
    const std::string company = office.companyFolder;
    // As when setup has ended: the data file's log and index go with the last
    // connection, and the first clerk's program makes them anew.
    db::Session::Default().DropTemporaryDatabases();
    ASSERT_FALSE(fs::exists(company + "/norvane.db-shm"));

    HoldReadTransaction(clerks[0], company);
    struct stat shm {};
    ASSERT_EQ(::stat((company + "/norvane.db-shm").c_str(), &shm), 0);
    EXPECT_EQ(shm.st_gid, getgrnam(group.c_str())->gr_gid) << "the index of the log is not the office's";
    EXPECT_EQ(Import(clerks[1], company, "B1"), 0) << clerks[1] << " could not write beside " << clerks[0];
    Release();

    HoldReadTransaction(clerks[1], company);
    EXPECT_EQ(Import(clerks[0], company, "A1"), 0) << clerks[0] << " could not write beside " << clerks[1];
    Release();

    // What the clerks' programs made in the company folder stays the office's.
    for (const auto& e : fs::directory_iterator(company)) {
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IWGRP) << e.path() << " is not writable by the group";
        EXPECT_EQ(st.st_gid, getgrnam(group.c_str())->gr_gid) << e.path();
    }
}

// The reference tables live in the shared folder (territories, payment
// terms) and in the company (sales representatives, accounts): each clerk
// changes them while the other's program has that folder open.
TEST_F(Office, EachClerkChangesTheReferenceTablesWhileTheOtherHasThemOpen) {
    admin::SetupOptions o;
    o.directory = tmp / "office";
    o.resourceDir = NORVANE_TEST_RESOURCES;
    o.group = group;
    const auto office = admin::SetUpInstallation(o);
    db::Session::Default().DropTemporaryDatabases();
    std::string shared = office.dataRoot;
    while (shared.size() > 1 && shared.back() == '/') shared.pop_back();
    struct Place {
        std::string folder, table, header;
    };
    const Place places[] = {{shared, "arterr", "Arterr_code,Arterr_desc"},
                            {office.companyFolder, "slsm", "Slsm_code,Slsm_name"}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.table);
        for (int holder : {0, 1}) {
            const std::string& writer = clerks[static_cast<std::size_t>(1 - holder)];
            HoldReadTransaction(clerks[static_cast<std::size_t>(holder)], p.folder);
            EXPECT_EQ(ImportRow(writer, p.folder, p.table, p.header, "W" + std::to_string(holder) + ",By " + writer), 0)
                << writer << " could not change " << p.table << " beside " << clerks[static_cast<std::size_t>(holder)];
            Release();
        }
    }
}

TEST(OfficeGroup, AnUnknownGroupIsRefusedBeforeAnythingIsMade) {
    norvane::testing::TempFolder tmp;
    admin::SetupOptions o;
    o.directory = tmp / "office";
    o.resourceDir = NORVANE_TEST_RESOURCES;
    o.group = "no-such-group-here";
    EXPECT_THROW(admin::SetUpInstallation(o), std::invalid_argument);
    EXPECT_FALSE(fs::exists(o.directory));
}
