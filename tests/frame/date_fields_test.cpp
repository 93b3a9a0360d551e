/*
 * Gives a table's date fields an edit mask and a display format, both at the moment of the call
 * and after each later open. One table is open when SetDateFieldFormats is called and one is
 * closed, so both ways are taken. The second works through AfterOpen, which must still run a
 * handler that was there before.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "norvane/db/db.h"
#include "norvane/frame/InitDateFieldsUnit.h"

using namespace norvane;
using namespace norvane::frame;
namespace fs = std::filesystem;

TEST(SetDateFieldFormats, DateFieldsOnlyNowAndOnEveryOpen) {
    fs::path dir = fs::temp_directory_path() / ("nv_datefields_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    db::Database::CreateDataDirectory(dir.string(), true);
    db::CreateTableIn(dir.string(), db::TableDef{"car.DB",
                                                 {{"Car_client", db::FieldType::String, 10, true},
                                                  {"Car_Date", db::FieldType::Date},
                                                  {"Car_stamp", db::FieldType::Timestamp},
                                                  {"Car_amount", db::FieldType::Money}},
                                                 {{"", {"Car_client"}, true}}});
    db::Table open("open"), closed("closed");
    for (db::Table* t : {&open, &closed}) {
        t->SetDatabaseName(dir.string());
        t->SetTableName("car.DB");
    }
    open.Open();
    int moduleHandlerRuns = 0;
    // The handler is set before SetDateFieldFormats, which has to keep it and call it after its
    // own work; a handler assigned afterwards would replace the hook.
    closed.AfterOpen = [&](db::Table& t) {
        // The module's own handler still runs, and already sees the formats.
        ++moduleHandlerRuns;
        EXPECT_EQ("yyyy-mm-dd", t.FieldByName("Car_Date").DisplayFormat);
    };
    // The null entry must be skipped.
    SetDateFieldFormats({&open, &closed, nullptr}, "yyyy-mm-dd");
    closed.Open();
    EXPECT_EQ(1, moduleHandlerRuns);
    // The mask follows from the format, each date letter becoming a 9: "yyyy-mm-dd" gives
    // "9999-99-99". Timestamp and Money fields stay without one.
    for (db::Table* t : {&open, &closed}) {
        EXPECT_EQ("!9999-99-99;1; ", t->FieldByName("Car_Date").EditMask);
        EXPECT_EQ("yyyy-mm-dd", t->FieldByName("Car_Date").DisplayFormat);
        // A date-and-time field keeps its own settings.
        EXPECT_EQ("", t->FieldByName("Car_stamp").EditMask);
        EXPECT_EQ("", t->FieldByName("Car_stamp").DisplayFormat);
        EXPECT_EQ("", t->FieldByName("Car_amount").EditMask);
    }
    // Fields are made again on the next open; they get the formats again.
    open.Close();
    // The formats set while the table was first open went with its fields, so this open depends on
    // the hook.
    open.Open();
    EXPECT_EQ("yyyy-mm-dd", open.FieldByName("Car_Date").DisplayFormat);
    open.Close();
    closed.Close();
    // The tables are closed and the session's databases dropped before their directory is deleted.
    db::Session::Default().DropTemporaryDatabases();
    fs::remove_all(dir);
}
