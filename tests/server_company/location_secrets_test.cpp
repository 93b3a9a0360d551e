// A password written in a server location, or handed to libpq beside it, is
// never shown: not by either program, whatever command runs and whatever goes
// wrong, neither on the terminal nor in a file the command writes.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"

namespace fs = std::filesystem;

namespace {

// Letters and digits only: percent-encoding leaves it unchanged, so one plain search finds it in a
// URI as well as in decoded text.
constexpr const char* kSecret = "Zq7pwSECRET";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// For statements that return no rows, since a query ends with another status and fails the check.
// A failed ASSERT leaves only this function, and the caller goes on.
void ServerSql(const std::string& sql) {
    PGconn* c = PQconnectdb(std::getenv("NORVANE_TEST_PG"));
    PGresult* r = PQexec(c, sql.c_str());
    ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
}

// Undoes percent-encoding: "%2Ftmp" becomes "/tmp". A "%" with fewer than two characters after it
// is copied as it is, and the two that follow must otherwise be hexadecimal, or std::stoi may
// throw.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// How a location may carry its password.
enum class Spelling { InLogin, InQuery, EncodedKey, Environment, ServiceFile };

// What stands at the location.
enum class Failure { None, ServerDown, NoDatabase, NoCompany };

struct Place {
    std::string host;  // percent-encoded socket folder
    std::string database;
    std::string schema;
};

// One database and one folder serve the whole suite. Location turns a Spelling and a Place into a
// URI, PlaceFor spoils the part of the Place that a Failure stands for, and Run supplies whatever
// password source the URI leaves out.
class LocationSecrets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string server = std::getenv("NORVANE_TEST_PG") ? std::getenv("NORVANE_TEST_PG") : "";
        ASSERT_FALSE(server.empty()) << "run through ctest, whose fixture starts the tests' own PostgreSQL server";
        // The host is the text between the "@" and the last "/": from postgres@%2Ftmp%2Fpg/db it
        // is %2Ftmp%2Fpg.
        const auto at = server.find('@') + 1;
        host_ = server.substr(at, server.rfind('/') - at);
        database_ = "secrets_" + std::to_string(getpid());
        ServerSql("CREATE DATABASE " + database_);
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // literal.
        char pattern[] = "/tmp/norvane-secrets-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The service file takes plain paths, so the host is decoded here, while the URIs keep it
        // encoded. The second service points at a socket folder that does not exist.
        std::ofstream(dir_ / "services.conf")
            << "[nv_good]\nhost=" << Decode(host_) << "\nuser=postgres\npassword=" << kSecret
            << "\n[nv_down]\nhost=/nonexistent/socket\nuser=postgres\n"
            << "password=" << kSecret << "\n";
    }
    static void TearDownTestSuite() {
        // FORCE ends sessions still connected to the database, which would otherwise make the drop
        // fail.
        ServerSql("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static std::string Location(Spelling s, const Place& p) {
        const std::string auth = "postgresql://postgres:" + std::string(kSecret) + "@";
        switch (s) {
            case Spelling::InLogin:
                return auth + p.host + "/" + p.database + "/" + p.schema;
            case Spelling::InQuery:
                // The query follows the database, so the schema moves from the path to the part
                // after "#".
                return "postgresql://postgres@" + p.host + "/" + p.database + "?password=" + kSecret + "#" + p.schema;
            case Spelling::EncodedKey:
                // %77 is "w": libpq decodes the key to password, but a search of the text for
                // "password=" does not find it.
                return "postgresql://postgres@" + p.host + "/" + p.database + "?pass%77ord=" + kSecret + "#" + p.schema;
            case Spelling::Environment:
                // Carries no password at all; Run sets PGPASSWORD for this spelling.
                return "postgresql://postgres@" + p.host + "/" + p.database + "/" + p.schema;
            case Spelling::ServiceFile:
                // The URI names no host, so a server that is down has to be expressed by choosing
                // the other service.
                return "postgresql:///" + p.database + "?service=" + (p.host == host_ ? "nv_good" : "nv_down") + "#" +
                       p.schema;
        }
        return {};
    }

    // Spoils one part and leaves the others good, so a command fails at that part and not earlier.
    static Place PlaceFor(Failure f, const std::string& schema) {
        Place p{host_, database_, schema};
        if (f == Failure::ServerDown) p.host = "%2Fnonexistent%2Fsocket";
        if (f == Failure::NoDatabase) p.database = "no_such_database";
        if (f == Failure::NoCompany) p.schema = "nothing_here";
        return p;
    }

    // What the command prints on either stream, run in the test's folder with
    // libpq's password variables set as the spelling wants.
    static std::string Run(Spelling s, const std::string& command) {
        // The service file is named for each spelling, but PGPASSWORD is set for one only. Setting
        // it always would hide a location whose own password was not used.
        std::string env = "PGSERVICEFILE='" + (dir_ / "services.conf").string() + "' ";
        if (s == Spelling::Environment) env += "PGPASSWORD=" + std::string(kSecret) + " ";
        // The commands name their output relative to this folder, which is searched at the end.
        // Input comes from /dev/null so that no program can wait for an answer.
        return norvane::testing_support::CommandOutput("cd '" + (dir_ / "out").string() +
                                                       "' && env QT_QPA_PLATFORM=offscreen " + env + command +
                                                       " 2>&1 </dev/null");
    }

    static fs::path dir_;
    static std::string host_, database_;
};
fs::path LocationSecrets::dir_;
std::string LocationSecrets::host_, LocationSecrets::database_;

// Keeps the shell from acting on characters such as "?" in a location. It holds only for text
// without an apostrophe.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST_F(LocationSecrets, NoProgramShowsOrWritesThePassword) {
    // Run changes into this folder, so it has to exist before the first command.
    fs::create_directories(dir_ / "out");
    const std::string admin = NORVANE_ADMIN_EXE, statements = NORVANE_STATEMENTS_EXE;
    // A demo company on the server, made through a location with a password:
    // its settings file points there without it.
    const std::string demo = (dir_ / "out" / "demo").string();
    const std::string made =
        Run(Spelling::InLogin, admin + " demo --data-root " +
                                   Quoted(Location(Spelling::InLogin, {host_, database_, ""})) + " " + Quoted(demo));
    // The statement runs below all use this installation, so the test stops here if it was not
    // made.
    ASSERT_TRUE(fs::exists(demo + "/norvane.ini")) << made;
    EXPECT_EQ(made.find(kSecret), std::string::npos) << made;

    const Spelling spellings[] = {Spelling::InLogin, Spelling::InQuery, Spelling::EncodedKey, Spelling::Environment,
                                  Spelling::ServiceFile};
    const Failure failures[] = {Failure::None, Failure::ServerDown, Failure::NoDatabase, Failure::NoCompany};
    int run = 0;
    for (Spelling s : spellings) {
        // Five spellings, four states and seven commands make 140 runs.
        for (Failure f : failures) {
            const std::string company = Location(s, PlaceFor(f, "data1"));
            // DataRoot followed by the company code: the shared schema "data".
            std::string root = Location(s, PlaceFor(f, "data"));
            // Goes through Failure::None because PlaceFor would replace the schema passed in with
            // its own for NoCompany.
            if (f == Failure::NoCompany) root = Location(s, PlaceFor(Failure::None, "nothing_her"));
            // The number goes into the output names, so a later run does not overwrite what an
            // earlier one wrote.
            const std::string n = std::to_string(++run);
            const std::vector<std::string> commands = {
                admin + " check " + Quoted(company),
                admin + " export " + Quoted(company) + " cli.DB export" + n + ".csv",
                admin + " backup " + Quoted(company) + " backup" + n + ".db",
                admin + " copy " + Quoted(root) + " copy" + n + "/",
                admin + " languages " + Quoted(Location(s, PlaceFor(f, "languages"))),
                statements + " --installation " + Quoted(demo) + " --data-root " + Quoted(root) +
                    " --print-date 30/11/2026 --format csv --output statements" + n + ".csv",
                statements + " --installation " + Quoted(demo) + " --data-root " + Quoted(root) +
                    " --print-date 30/11/2026 --dry-run",
            };
            for (const auto& command : commands) {
                SCOPED_TRACE(command);
                const std::string out = Run(s, command);
                EXPECT_EQ(out.find(kSecret), std::string::npos) << out;
                // A server that cannot be reached is said to be so, not a missing folder.
                if (f == Failure::ServerDown) {
                    EXPECT_EQ(out.find("does not exist"), std::string::npos) << out;
                    EXPECT_NE(out.find("server"), std::string::npos) << out;
                }
            }
        }
    }
    // Counted because the search below would also pass on an empty folder.
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "out")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_EQ(ReadFile(entry.path()).find(kSecret), std::string::npos) << entry.path();
    }
    // The commands that worked wrote their exports, backups, copies and statements.
    EXPECT_GT(files, 20);
}

}  // namespace
