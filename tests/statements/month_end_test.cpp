// The month-end service: its statement date, and its own command run as the
// user the unit describes, with exactly the rights the unit names.
#include <grp.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "month_end.h"
#include "norvane/admin/csv_io.h"
#include "norvane/admin/setup.h"
#include "norvane/db/session.h"

using namespace norvane;
namespace fs = std::filesystem;

// LatestMonthEnd answers with the nearest month end that is not after the given day. A run on 30
// December 2026 is therefore still dated 30 November, as 31 December has not come yet, while a run
// on 30 November is dated that same day.
TEST(MonthEnd, ARunIsDatedTheLastDayOfTheMonthItIsFor) {
    struct Case {
        int y, m, d;     // the day the run starts
        int ey, em, ed;  // its statement date
    };
    const Case cases[] = {
        {2026, 11, 30, 2026, 11, 30},  // on time
        {2026, 12, 1, 2026, 11, 30},   // caught up at the next boot
        {2026, 12, 30, 2026, 11, 30},  // the day before the next month's run
        {2026, 1, 3, 2025, 12, 31},    // across the year
        {2024, 2, 29, 2024, 2, 29},    // leap year's end of February
        {2024, 3, 1, 2024, 2, 29},    {2026, 3, 1, 2026, 2, 28},
    };
    // EncodeDate is dereferenced unchecked, so a new case must start from a real calendar date.
    // DecodeDate turns the answer back into year, month and day for the comparison.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDate(statements::LatestMonthEnd(*EncodeDate(c.y, c.m, c.d))), (CivilDate{c.ey, c.em, c.ed}))
            << c.y << "-" << c.m << "-" << c.d;
}

namespace {

// std::system returns a wait status rather than the bare exit code, so callers may compare it with
// 0 but not with a particular exit code.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// The unit's ExecStart with its line breaks joined and the specifiers that
// systemd would fill in filled in.
std::string UnitCommand(const std::string& stateRoot, const std::string& company) {
    std::ifstream in(std::string(NORVANE_SOURCE_DIR) + "/packaging/examples/norvane-statements@.service");
    std::string line, command;
    bool inExec = false;
    while (std::getline(in, line)) {
        if (line.rfind("ExecStart=", 0) == 0) {
            inExec = true;
            // 10 is the length of "ExecStart=", so what is left is the start of the command
            // itself.
            line = line.substr(10);
        }
        if (!inExec) continue;
        const bool more = !line.empty() && line.back() == '\\';
        // The backslash goes and the next line is joined on with nothing between, so the blanks
        // that part two arguments must come from the unit's own text around the break.
        command += more ? line.substr(0, line.size() - 1) : line;
        // The first line without a trailing backslash ends the command, which keeps the directives
        // after it out.
        if (!more) break;
    }
    command = std::regex_replace(command, std::regex("%i"), company);
    command = std::regex_replace(command, std::regex("%S"), stateRoot);
    // The installed program's path is exchanged for the binary of this build, so the test needs no
    // installed package.
    return std::regex_replace(command, std::regex("/usr/bin/norvane-statements"), NORVANE_STATEMENTS_BIN);
}

// Gives the first value set for the key. The "=" is part of the match, so "Group" does not match a
// longer key that begins with it. A missing key and an empty value both come back as an empty
// string.
std::string UnitValue(const std::string& key) {
    std::ifstream in(std::string(NORVANE_SOURCE_DIR) + "/packaging/examples/norvane-statements@.service");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

}  // namespace

TEST(MonthEndService, RunsAsAMemberOfTheOfficesGroupWithNothingMore) {
    if (geteuid() != 0) GTEST_SKIP() << "making the service's own user needs root";
    for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/groupadd", "/usr/sbin/runuser"})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is not installed";
    // Checked as text, because the run below uses a throw-away group in place of the unit's own.
    EXPECT_EQ(UnitValue("Group"), "norvane") << "the unit no longer runs in the office's group";
    EXPECT_FALSE(UnitValue("TimeoutStartSec").empty()) << "a hung run would last forever";

    // The process id keeps the names apart from those of another test process: 4711 gives the
    // group nvsvc4711 and the user nvstmt4711.
    const std::string id = std::to_string(getpid());
    const std::string group = "nvsvc" + id, user = "nvstmt" + id;
    ASSERT_EQ(Shell("groupadd " + group), 0);
    // The destructor also runs when an ASSERT leaves the test early, so it is set up as soon as
    // the group exists. The user goes before the group, because groupdel refuses a group that is
    // still some user's primary one.
    struct Cleanup {
        std::string user, group, root;
        ~Cleanup() {
            Shell("userdel " + user + " 2>/dev/null");
            Shell("groupdel " + group + " 2>/dev/null");
            db::Session::Default().DropTemporaryDatabases();
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    } cleanup{user, group, ""};
    // The unit's own user: a system user whose primary group is the office's.
    ASSERT_EQ(Shell("useradd --system -M -g " + group + " " + user), 0);
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/norvane-service-XXXXXX";
    cleanup.root = mkdtemp(tmpl);
    // mkdtemp makes the folder for its owner alone, here root. The service user must be able to
    // pass through it to reach the office and its state folder, but gets no right to write in it.
    fs::permissions(cleanup.root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);

    admin::SetupOptions o;
    o.directory = cleanup.root + "/office";
    o.resourceDir = NORVANE_RESOURCE_DIR;
    // The installation is set up for the same group that is the service user's primary one, so the
    // run has to manage with what that group may do.
    o.group = group;
    const auto office = admin::SetUpInstallation(o);
    const std::string csv = cleanup.root + "/rows.csv";
    std::ofstream(csv) << "Cli_code,Cli_name,Cli_salesrep,Cli_terms\nC1,Client One,HOUSE,1\n";
    ASSERT_EQ(admin::ImportTable(office.companyFolder, "cli", csv), 1);
    // The same file is written afresh. The unnamed stream closes at the end of the statement, so
    // the row is on disk before the import reads it.
    std::ofstream(csv) << "Car_client,Car_invoice,Car_date,Car_type,Car_amount\nC1,100,2026-01-15,I,125.50\n";
    ASSERT_EQ(admin::ImportTable(office.companyFolder, "car", csv), 1);
    db::Session::Default().DropTemporaryDatabases();

    // What StateDirectory= makes: the service user's own folder.
    const std::string state = cleanup.root + "/state";
    fs::create_directories(state + "/norvane/statements/1");
    // Just the innermost folder changes hands; the ones above it stay root's.
    ASSERT_EQ(Shell("chown " + user + " " + state + "/norvane/statements/1"), 0);

    const std::string command = UnitCommand(state, "1");
    const std::string log = cleanup.root + "/run.log";
    // The shell that root started opens the log, before runuser changes the user, so the log can
    // lie in a folder the service user cannot write to.
    const int rc = Shell("runuser -u " + user + " -g " + group + " -- env NORVANE_SETTINGS=" + office.settingsFile +
                         " QT_QPA_PLATFORM=offscreen " + command + " >" + log + " 2>&1");
    std::ifstream logIn(log);
    std::stringstream said;
    said << logIn.rdbuf();
    ASSERT_EQ(rc, 0) << command << "\n" << said.str();

    // The folder is named after the statement month and not the month of the run: on 30 December
    // 2026 it is 2026-11.
    const CivilDate end = DecodeDate(statements::LatestMonthEnd(Today()));
    char month[16];
    std::snprintf(month, sizeof month, "%04d-%02d", end.year, end.month);
    EXPECT_TRUE(fs::is_regular_file(state + "/norvane/statements/1/" + month + "/stmtC1.pdf")) << said.str();
}
