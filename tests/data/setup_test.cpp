// The office's installation as norvane-admin sets it up, and the CSV
// templates it hands out for import.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "norvane/admin/csv_io.h"
#include "norvane/admin/csv_template.h"
#include "norvane/admin/installation_check.h"
#include "norvane/admin/setup.h"
#include "norvane/data/tables.h"
#include "norvane/rtl/settings.h"
#include "temp_folder.h"

using namespace norvane;

namespace {

// Leaves settingsFile at its default, unlike the SetupSettingsFile tests, which name one. The
// summary it returns tells where setup put the shared tables (dataRoot) and the company's
// (companyFolder).
admin::SetupSummary MakeInstallation(const std::string& folder) {
    admin::SetupOptions o;
    o.directory = folder;
    o.resourceDir = NORVANE_TEST_RESOURCES;
    return admin::SetUpInstallation(o);
}

}  // namespace

// A result of 1 from ImportTable means a template has to hold one row that can be imported below
// its header, not just the header.
TEST(CsvTemplate, EveryTablesTemplateImportsAsWrittenIntoAFreshInstallation) {
    norvane::testing::TempFolder tmp;
    const auto office = MakeInstallation(tmp / "office");
    for (const auto& table : data::AllTables()) {
        const auto t = admin::MakeCsvTemplate(data::TableKey(table.def.name));
        const std::string file = tmp / (data::TableKey(table.def.name) + ".csv");
        // Binary mode writes the template's \r\n line ends as they are. The stream is a temporary,
        // so it is flushed and closed at the end of this statement, before ImportTable opens the
        // file.
        std::ofstream(file, std::ios::binary) << t.text;
        // Shared tables are imported under the data root and company tables under the company's
        // folder; t.folder has to name the same choice in words.
        const std::string folder = table.place == data::Place::Shared ? office.dataRoot : office.companyFolder;
        EXPECT_EQ(t.folder, table.place == data::Place::Shared ? "shared" : "company") << table.def.name;
        EXPECT_EQ(admin::ImportTable(folder, table.def.name, file), 1) << table.def.name;
    }
}

TEST(CsvTemplate, NamesTheFieldsImportMatchesAndLeavesAutoNumbersToTheEngine) {
    const auto terms = admin::MakeCsvTemplate("ARTERMS.DB");
    // The header is the text before the first \r\n. Fafrm1 also has a Number field, yet its header
    // is just "Name". The two calls spell the table differently, "ARTERMS.DB" with extension and
    // "fafrm1" without.
    EXPECT_EQ(terms.text.substr(0, terms.text.find("\r\n")), "Arterms_code,Arterms_desc,Arterms_days");
    const auto formats = admin::MakeCsvTemplate("fafrm1");
    EXPECT_EQ(formats.text.substr(0, formats.text.find("\r\n")), "Name");
    try {
        admin::MakeCsvTemplate("clients");
        // Reached only when the call above doesn't throw. The message must contain "slsm", which
        // the caller never asked for, so repeating the unknown name is not enough.
        ADD_FAILURE() << "an unknown table gave a template";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("slsm"), std::string::npos) << e.what();
    }
}

TEST(SetupSettingsFile, WhatIsNoPlainTextFileIsRefusedAndNothingIsMade) {
    norvane::testing::TempFolder tmp;
    const std::string database = tmp / "norvane.db";
    // The explicit length 16 keeps the \0 that would otherwise end the text. With 84 zero bytes
    // the file is 100 bytes long, the size compared at the end.
    std::ofstream(database, std::ios::binary) << std::string("SQLite format 3\0", 16) << std::string(84, '\0');
    const std::string fifo = tmp / "fifo";
    // Opening a FIFO for reading waits until someone writes to it, so a setup that opened its
    // target before looking at the file's type would hang here instead of throwing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string plain = tmp / "plain.ini";
    std::ofstream(plain) << "[Settings]\n";
    const std::string link = tmp / "link.ini";
    // The link leads to a plain settings file that is fine in itself, so the refusal has to come
    // from its being a link.
    std::filesystem::create_symlink(plain, link);
    std::filesystem::create_directory(tmp / "folder.ini");

    for (const std::string& target : {database, fifo, link, tmp / "folder.ini", std::string("/dev/null")}) {
        admin::SetupOptions o;
        o.directory = tmp / "office";
        o.resourceDir = NORVANE_TEST_RESOURCES;
        o.settingsFile = target;
        EXPECT_THROW(admin::SetUpInstallation(o), std::invalid_argument) << target;
        // Every target is tried with the same office path, so a folder left by one refusal would
        // also fail the targets after it.
        EXPECT_FALSE(std::filesystem::exists(o.directory)) << target;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::file_size(database), 100u);
}

TEST(SetupSettingsFile, TheMachinesFileKeepsItsValuesAndIsTheOneEveryWayReads) {
    norvane::testing::TempFolder tmp;
    const std::string machine = tmp / "etc/norvane.ini";
    std::filesystem::create_directories(tmp / "etc");
    // DataRoot holds an old value that setup must replace, while Email Host and DateFmt must come
    // through unchanged.
    std::ofstream(machine) << "; the office's mail\n[Settings]\nEmail Host=mail.example.com\nDateFmt=MM/DD/YYYY\n"
                           << "DataRoot=/old/data/\n";
    admin::SetupOptions o;
    o.directory = tmp / "office";
    o.resourceDir = NORVANE_TEST_RESOURCES;
    o.settingsFile = machine;
    const auto office = admin::SetUpInstallation(o);

    const auto viaInstallation = SettingsStore::Open(office.installationSettings);
    EXPECT_EQ(viaInstallation.ReadString("Email Host", ""), "mail.example.com");
    EXPECT_EQ(viaInstallation.ReadString("DateFmt", ""), "MM/DD/YYYY");
    EXPECT_EQ(viaInstallation.DataRoot(), office.dataRoot);
    EXPECT_EQ(viaInstallation.ReadString("CurrSmbl", ""), "$");  // a value it lacked gets its default
    // canonical() follows links, so the two paths may differ in spelling as long as they end at
    // one file.
    EXPECT_EQ(std::filesystem::canonical(office.installationSettings), std::filesystem::canonical(machine));

    const auto described = admin::DescribeCheckedPlaces(o.directory);
    // A fatal check, because front() on an empty list is undefined.
    ASSERT_FALSE(described.empty());
    EXPECT_NE(described.front().find("settings read: " + office.installationSettings), std::string::npos)
        << described.front();
    EXPECT_NE(described.front().find(machine), std::string::npos) << described.front();
}
