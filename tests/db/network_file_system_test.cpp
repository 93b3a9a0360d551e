// A SQLite company on a network file system is read but never written: its
// write-ahead log index and locks would be each machine's own there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "norvane/db/db.h"
#include "norvane/db/errors.h"
#include "norvane/db/file_system.h"
#include "norvane/rtl/exceptions.h"

using namespace norvane;
using namespace norvane::db;

// The magic number decides most rows, but 0x65735546 is shared by three of them and there the
// subtype decides: "sshfs" is a network kind, "ntfs-3g" a local one. A magic number that is not
// recognised counts as local and is named by its hex value, as in "type 0x12345678".
TEST(FileSystemKinds, NetworkOnesAreToldFromLocalOnes) {
    struct Case {
        unsigned long magic;
        const char* subtype;
        const char* name;
        bool network;
    };
    const Case cases[] = {
        {0x6969, "", "nfs", true},
        {0x517B, "", "smb", true},
        {0xFF534D42, "", "cifs", true},
        {0xFE534D42, "", "smb2", true},
        {0x5346414F, "", "afs", true},
        {0x01021997, "", "9p", true},
        {0x65735546, "sshfs", "fuse.sshfs", true},
        {0x65735546, "", "fuse", true},  // subtype unknown: taken as a network one
        {0x65735546, "ntfs-3g", "fuse.ntfs-3g", false},
        {0xEF53, "", "ext4", false},
        {0x58465342, "", "xfs", false},
        {0x01021994, "", "tmpfs", false},
        {0x794C7630, "", "overlay", false},
        {0x12345678, "", "type 0x12345678", false},
    };
    for (const auto& c : cases) {
        const auto kind = ClassifyFileSystem(c.magic, c.subtype);
        EXPECT_EQ(kind.name, c.name) << std::hex << c.magic;
        EXPECT_EQ(kind.network, c.network) << kind.name;
    }
}

namespace {

// The company lies in a real directory under /tmp; only the answer about its file system is
// replaced, by the test's parameter. That parameter is also the name the classifier gives the
// kind, so the tests can look for it in messages.
class OnFileSystem : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs an array it may change, not a
        // string literal.
        char tmpl[] = "/tmp/nvfsXXXXXX";
        root = mkdtemp(tmpl);
        dir = root + "/data1";
        Database::CreateDataDirectory(dir, true);
        CreateTableIn(dir, TableDef{"cli.DB",
                                    {{"Cli_code", FieldType::String, 10, true}, {"Cli_name", FieldType::String, 20}},
                                    {{"", {"Cli_code"}, true}}});
        CreateTableIn(dir, TableDef{"virmem.DB", {{"Session_id", FieldType::Integer}}, {{"", {"Session_id"}, true}}});
        // The tables and this first row have to be written before the probe is replaced, since for
        // a network kind the same Add is refused.
        Add("cli.DB", "Cli_code", "C1");
        Session::Default().DropTemporaryDatabases();
        const std::string kind = GetParam();
        // The last arm takes every name not listed above it. "fuse.sshfs" is meant to land there;
        // a new parameter without an arm of its own would be tested as a FUSE mount as well.
        const unsigned long magic = kind == "nfs"    ? 0x6969
                                    : kind == "cifs" ? 0xFF534D42
                                    : kind == "ext4" ? 0xEF53
                                                     : 0x65735546;
        const std::string subtype = kind == "fuse.sshfs" ? "sshfs" : "";
        // The lambda copies magic and subtype because the probe is called after SetUp has
        // returned. It ignores the path it is given, so every directory seems to be on the same
        // kind of file system.
        SetFileSystemProbe([magic, subtype](const std::string&) { return ClassifyFileSystem(magic, subtype); });
    }
    void TearDown() override {
        // The probe outlives the fixture object, so it is cleared here; otherwise the next test's
        // set-up writes would meet this test's file system.
        SetFileSystemProbe({});
        Session::Default().DropTemporaryDatabases();
        std::filesystem::remove_all(root);
    }
    // Nothing is caught here: whichever step refuses the write, the exception goes to the caller,
    // which decides whether it was expected.
    void Add(const char* table, const char* field, const Value& v) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName(table);
        t.Open();
        t.Insert();
        t.FieldByName(field).SetValue(v);
        t.Post();
    }
    // Opens a table of its own and walks it, so the count comes from the stored rows and not from
    // the state of an earlier cursor.
    int Rows() {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli.DB");
        t.Open();
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) ++n;
        return n;
    }
    bool Network() const { return std::string(GetParam()) != "ext4"; }

    std::string root, dir;
};

}  // namespace

TEST_P(OnFileSystem, ReadsAlwaysAndWritesOnlyOnALocalOne) {
    EXPECT_EQ(Rows(), 1);
    // Both outcomes are checked: on "ext4" the Add must return, on the other kinds it must throw.
    // If a network kind lets the write through, the expectation after Add fails; if ext4 refuses
    // it, the first one in the handler does.
    try {
        Add("cli.DB", "Cli_code", "C2");
        EXPECT_FALSE(Network()) << "a change was saved on " << GetParam();
    } catch (const EDBEngineError& e) {
        EXPECT_TRUE(Network()) << e.what();
        EXPECT_EQ(e.last().code, code::kAccessDenied);
        const std::string said = e.what();
        EXPECT_NE(said.find(GetParam()), std::string::npos) << said;
        EXPECT_NE(said.find("norvane-admin copy"), std::string::npos) << said;
    }
    // C1 from SetUp is there for each kind; C2 makes a second row only on ext4.
    EXPECT_EQ(Rows(), Network() ? 1 : 2);
    // A statement run's own scratch rows are written wherever the company is.
    EXPECT_NO_THROW(Add("virmem.DB", "Session_id", Value(7)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnFileSystem, ::testing::Values("nfs", "cifs", "fuse.sshfs", "ext4"),
                         [](const auto& info) {
                             // Test names may not contain a dot, so "fuse.sshfs" becomes
                             // "fuse_sshfs".
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });
