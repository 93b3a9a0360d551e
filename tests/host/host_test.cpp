#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "norvane/db/db.h"
#include "norvane/host/company_list.h"
#include "norvane/host/host_link.h"
#include "norvane/host/host_window.h"
#include "norvane/rtl/settings.h"

using namespace norvane;
using namespace norvane::host;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& tag) {
        path = fs::temp_directory_path() / ("nv_host_" + tag + "_" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(HostLink, RecordCarriesTheChoices) {
    struct Case {
        int language;
        const char* suffix;
    } cases[] = {{1, "ENG"}, {2, "FRA"}};
    for (const auto& c : cases) {
        HostChoices ch;
        ch.companyCode = "7";
        ch.companyName = "Société Générale";
        ch.language = c.language;
        ch.dataRoot = "/srv/data/";
        ch.programDir = "/opt/norvane/bin";
        ch.printerIndex = 2;
        ch.sessionId = 4242;
        LinkSectionCopy link;
        BuildLinkRecord(ch, link);
        const TLinkSection& r = link.get();
        EXPECT_EQ("7", LinkStr(r.CompanyCode));
        EXPECT_EQ("Société Générale", LinkStr(r.CompanyName));
        EXPECT_EQ(c.language, r.Language);
        EXPECT_EQ(c.suffix, LinkSuffix(r));
        EXPECT_EQ("/srv/data/", LinkStr(r.DataRoot));
        EXPECT_EQ("/opt/norvane/bin", LinkStr(r.ProgramDir));
        EXPECT_EQ("2", LinkStr(r.PrinterIndex));
        EXPECT_EQ(4242, r.SessionId);
        EXPECT_EQ(0u, r.HostText0);
    }
}

TEST(CompanyList, ReadsCompTableAndToleratesMissingFolders) {
    TempDir dir("companies");
    db::Database::CreateDataDirectory(dir.path.string());
    db::CreateTableIn(dir.path.string(), db::TableDef{"comp.DB",
                                                      {{"Comp_Code", db::FieldType::Integer, 0, true},
                                                       {"Comp_Name", db::FieldType::String, 60}},
                                                      {{"", {"Comp_Code"}, true}}});
    {
        db::Table t("comp");
        t.SetDatabaseName(dir.path.string());
        t.SetTableName("COMP");
        t.Open();
        for (auto [code, name] : {std::pair{2, "Deux inc."}, std::pair{1, "Boréal Distribution inc."}}) {
            t.Insert();
            t.FieldByName("Comp_Code").SetAsInteger(code);
            t.FieldByName("Comp_Name").SetAsString(name);
            t.Post();
        }
        t.Close();
    }
    db::Session::Default().DropTemporaryDatabases();
    auto list = ListCompanies(dir.path.string());
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ("1", list[0].code);
    EXPECT_EQ("Boréal Distribution inc.", list[0].name);
    EXPECT_EQ("2", list[1].code);
    EXPECT_TRUE(ListCompanies((dir.path / "nowhere").string()).empty());
    EXPECT_TRUE(ListCompanies("").empty());
    std::ofstream(dir.path / "junk") << "x";
    EXPECT_TRUE(ListCompanies((dir.path / "junk").string()).empty());

    // The host window names the chosen company from the list.
    HostChoices c;
    c.companyCode = "1";
    c.dataRoot = dir.path.string();
    HostWindow w(c);
    EXPECT_EQ("1", w.Choices().companyCode);
    EXPECT_EQ("Boréal Distribution inc.", w.Choices().companyName);
}

#ifdef TEST_MODULE
class HostModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test module stands in for the client module in a program folder.
        fs::create_symlink(TEST_MODULE, program.path / "libclmt.so");
        std::ofstream(program.path / "norvane.ini") << "[Settings]\n";
        ::setenv(kSettingsEnv, (program.path / "norvane.ini").c_str(), 1);
    }
    void TearDown() override { ::unsetenv(kSettingsEnv); }
    HostChoices Choices() {
        HostChoices c;
        c.companyCode = "ACME";
        c.programDir = program.path.string();
        c.dataRoot = (program.path / "data").string();
        return c;
    }
    TempDir program{"program"};
};

TEST_F(HostModuleTest, ClosingTheModuleScreenReturnsMinusOneAndTheHostHandlerIsBack) {
    HostWindow w(Choices());
    QStringList messages;
    w.showMessage = [&](const QString&, const QString& text) { messages << text; };
    w.show();
    // Inside the module's modal loop: the module's handler is the one installed;
    // an exception there closes its screen.
    bool moduleHandlerSeen = false;
    QTimer::singleShot(50, [&] {
        moduleHandlerSeen = QApplication::activeModalWidget() != nullptr;
        App().Guard([] { throw std::runtime_error("close the screen"); });
    });
    QTimer::singleShot(5000, [] {  // safety net
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    EXPECT_EQ(-1, w.OpenModule("clmt"));
    EXPECT_TRUE(moduleHandlerSeen);
    EXPECT_TRUE(messages.isEmpty());  // the module's handler took it, not the host's
    EXPECT_EQ(0, w.handledCount());

    App().Guard([] { throw std::runtime_error("after the call"); });
    EXPECT_EQ(1, w.handledCount());
    ASSERT_EQ(1, messages.size());
    EXPECT_EQ("after the call", messages[0]);
}

TEST_F(HostModuleTest, AModuleThatCannotBeLoadedIsReportedByTheHost) {
    HostWindow w(Choices());
    QStringList messages;
    w.showMessage = [&](const QString&, const QString& text) { messages << text; };
    EXPECT_EQ(0, w.OpenModule("sttm"));  // no libsttm.so in the program folder
    ASSERT_EQ(1, messages.size());
    EXPECT_TRUE(messages[0].startsWith("Cannot load the module " + QString::fromStdString(program.path.string()) +
                                       "/libsttm.so"))
        << messages[0].toStdString();
    std::ofstream(program.path / "libsttm.so") << "not a library";
    EXPECT_EQ(0, w.OpenModule("sttm"));
    EXPECT_EQ(2, messages.size());
}
#endif

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
