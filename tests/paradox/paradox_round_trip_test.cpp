// The move from the old system, end to end: the demo installation's shared
// folder and company written out as Paradox files, imported into a new data
// root, print the same statements as the demo itself.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "command_output.h"
#include "demo_as_paradox.h"
#include "norvane/admin/demo.h"
#include "norvane/admin/installation_check.h"
#include "norvane/admin/paradox_import.h"
#include "norvane/db/db.h"
#include "paradox_writer.h"
#include "statements_run.h"
#include "temp_folder.h"

using namespace norvane;
namespace fs = std::filesystem;

namespace {

statements::BatchOptions Statements(const std::string& installation, const std::string& dataRoot,
                                    const std::string& format, const std::string& output) {
    statements::BatchOptions o;
    o.installation = installation;
    o.dataRoot = dataRoot;
    o.printDate = "30/11/2026";
    o.interestRate = "18";
    o.quiet = true;
    o.sessionId = 11;
    o.format = format;
    o.output = output;
    statements::RunStatements(o);
    db::Session::Default().DropTemporaryDatabases();
    return o;
}

}  // namespace

TEST(ParadoxRoundTrip, TheDemoCompanyPrintsTheSameAfterTheMove) {
    norvane::testing::TempFolder tmp;
    admin::DemoOptions d;
    d.directory = tmp / "demo";
    d.programDir = tmp.path();
    d.resourceDir = NORVANE_RESOURCE_DIR;
    d.clients = 40;
    admin::BuildDemo(d);
    const std::string demoData = d.directory + "/data";

    // The old office: the shared folder and company 1 as Paradox tables, the
    // logo beside them, named by a path of the old machine.
    const std::string old = tmp / "corlab/data", oldCompany = tmp / "corlab/data1";
    paradox_test::WriteFolderAsParadox(demoData, data::Place::Shared, old, 850);
    paradox_test::WriteFolderAsParadox(demoData + "/1", data::Place::Company, oldCompany, 1252);
    db::Session::Default().DropTemporaryDatabases();
    fs::copy_file(demoData + "/1/logo.png", oldCompany + "/LOGO.PNG");
    paradox_test::WriteAll(oldCompany + "/arecfrmI.dat", "\"e:\\corlab\\data1\\logo.png\"\r\n");

    const std::string moved = tmp / "moved/data/";
    admin::ParadoxImportOptions o;
    o.source = old;
    o.target = tmp / "moved/data";
    admin::ImportParadox(o);
    o.source = oldCompany;
    o.target = moved + "1";
    const auto report = admin::ImportParadox(o);
    for (const auto& t : report.tables) {
        EXPECT_TRUE(t.leftOut.empty()) << t.file;
        EXPECT_TRUE(t.empty.empty()) << t.file;
        EXPECT_EQ(t.read, t.written) << t.file;
    }
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(admin::CheckPath(moved + "1", "company"), std::vector<std::string>{});
    EXPECT_EQ(admin::CheckPath(tmp / "moved/data", "shared"), std::vector<std::string>{});

    // The statement data and the printed text of every client match.
    Statements(d.directory, "", "csv", tmp / "demo.csv");
    Statements(d.directory, moved, "csv", tmp / "moved.csv");
    const std::string demoCsv = paradox_test::ReadAll(tmp / "demo.csv");
    ASSERT_GT(demoCsv.size(), 1000u);
    EXPECT_EQ(paradox_test::ReadAll(tmp / "moved.csv"), demoCsv);

    Statements(d.directory, "", "pdf", tmp / "demo.pdf");
    Statements(d.directory, moved, "pdf", tmp / "moved.pdf");
    const std::string demoText =
        norvane::testing_support::CommandOutput("pdftotext -layout '" + (tmp / "demo.pdf") + "' -");
    ASSERT_NE(demoText.find("Boréal"), std::string::npos);
    EXPECT_EQ(norvane::testing_support::CommandOutput("pdftotext -layout '" + (tmp / "moved.pdf") + "' -"), demoText);
    // The logo was found in its new place: the page carries the same picture.
    EXPECT_EQ(norvane::testing_support::CommandOutput("pdfimages -list '" + (tmp / "moved.pdf") + "' | wc -l"),
              norvane::testing_support::CommandOutput("pdfimages -list '" + (tmp / "demo.pdf") + "' | wc -l"));

    // And the runs above did read the moved company: without its transactions
    // its statements differ.
    {
        db::Database moved1;
        moved1.Params().push_back("path=" + moved + "1");
        moved1.Open();
        moved1.EmptyTable("car.DB");
    }
    Statements(d.directory, moved, "csv", tmp / "emptied.csv");
    EXPECT_NE(paradox_test::ReadAll(tmp / "emptied.csv"), demoCsv);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
