// The record readers: every field they name is in the table definitions with a
// type their member can hold, and a reader keeps reading the right fields when
// its table is opened again on other fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "norvane/data/company_folder.h"
#include "norvane/data/readers.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"
#include "norvane/rtl/exceptions.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

namespace {

// Takes both names by value because it lowers them in place. The engine treats field names without
// regard to case, so the comparison does too.
bool SameName(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        // The unsigned char parameter matters: tolower is undefined for negative values, which a
        // plain char can hold.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(a);
    lower(b);
    return a == b;
}

}  // namespace

TEST(RecordReaders, EveryFieldTheyNameIsDeclaredWithAFittingType) {
    const auto readers = data::AllReaderFields();
    ASSERT_EQ(readers.size(), 4u);
    for (const auto& r : readers) {
        const data::TableInfo* table = data::FindTable(r.table);
        ASSERT_NE(table, nullptr) << r.table;
        for (std::size_t i = 0; i < r.fields.size(); ++i) {
            const auto& defs = table->def.fields;
            auto it = std::find_if(defs.begin(), defs.end(),
                                   [&](const db::FieldDef& d) { return SameName(d.name, r.fields[i]); });
            // Stops on an unknown field, because the next line reads the type through `it`.
            ASSERT_NE(it, defs.end()) << r.table << " has no field " << r.fields[i];
            // `fits` runs parallel to `fields`: entry i decides whether the member that takes
            // field i can hold the declared type.
            EXPECT_TRUE(r.fits[i](it->type)) << r.table << "." << r.fields[i] << " does not fit its member";
        }
    }
}

TEST(RecordReaders, FollowTheTableAcrossOpensAndWriteBackOnlyWhatChanged) {
    TempFolder tmp;
    data::CreateTables(tmp.path(), data::Place::Company, false);
    {
        db::Table car("car");
        car.SetDatabaseName(tmp.path());
        car.SetTableName(data::tbl::kCar);
        car.Open();
        car.Insert();
        car.FieldByName("Car_client").SetAsString("C1");
        car.FieldByName("Car_invoice").SetAsString("INV7");
        // EncodeDate returns an optional, empty for an impossible date. The star is fine here
        // because 31 March exists.
        car.FieldByName("Car_date").SetAsDate(*EncodeDate(2026, 3, 31));
        car.FieldByName("Car_type").SetAsString("1");
        car.FieldByName("Car_amount").SetAsCurrency(Currency::FromCents(12345));
        car.Post();
    }

    db::Table car("car");
    car.SetDatabaseName(tmp.path());
    car.SetTableName(data::tbl::kCar);
    // This one reader serves all three openings of `car`, so anything it remembers about field
    // positions from the first would be wrong in the second, where Car_amount comes first.
    auto reader = data::MakeTransactionReader();
    car.Open();
    car.First();
    const auto all = reader.Read(car);
    EXPECT_EQ(all.Car_invoice, "INV7");
    EXPECT_EQ(all.Car_date, EncodeDate(2026, 3, 31));
    // A date that was not filled in reads as no value, not as some zero date.
    EXPECT_EQ(all.Car_du_date, std::nullopt);
    EXPECT_EQ(all.Car_amount, Currency::FromCents(12345));
    // The insert above did not set the entry number, so a positive value shows that it was
    // assigned on storing the row.
    EXPECT_GT(all.Car_seq, 0);
    std::vector<data::TransactionRecord> rows;
    reader.ReadRows(car, rows);
    ASSERT_EQ(rows.size(), 1u);
    // Reading in bulk must give the same row as reading the current record.
    EXPECT_EQ(rows[0].Car_seq, all.Car_seq);

    // Opened again on fewer fields in another order, without the entry number
    // the reader may go without: it finds the fields again.
    car.Close();
    car.DeclareFields({{"Car_amount"}, {"Car_type"}, {"Car_invoice"}, {"Car_client"}, {"Car_du_date"}, {"Car_date"}});
    car.Open();
    car.First();
    const auto some = reader.Read(car);
    EXPECT_EQ(some.Car_client, "C1");
    EXPECT_EQ(some.Car_invoice, "INV7");
    EXPECT_EQ(some.Car_type, "1");
    EXPECT_EQ(some.Car_amount, Currency::FromCents(12345));
    // The field is not among those declared, so the member stays 0, which the assigned number
    // checked above cannot be.
    EXPECT_EQ(some.Car_seq, 0);

    // A field a reader needs and the table lacks is the engine's error naming it.
    car.Close();
    car.DeclareFields({{"Car_client"}});
    car.Open();
    car.First();
    // The table opens without complaint on one field; the error comes only when the reader looks
    // for the others it needs.
    EXPECT_THROW(reader.Read(car), EDBEngineError);

    db::Table cli("cli");
    cli.SetDatabaseName(tmp.path());
    cli.SetTableName(data::tbl::kCli);
    cli.Open();
    cli.Insert();
    cli.FieldByName("Cli_code").SetAsString("C1");
    cli.FieldByName("Cli_ship_via").SetAsString("Truck");
    cli.Post();
    auto clients = data::MakeClientReader();
    // The record must be in edit state before Write. The same edit then covers both writes, and
    // Post stores the result.
    cli.Edit();
    data::ClientRecord rec = clients.Read(cli);
    EXPECT_EQ(rec.terms, std::nullopt);
    clients.Write(rec, cli);
    EXPECT_FALSE(cli.Modified()) << "writing back what was read changes nothing";
    // Covers both directions of change: an empty number gets a value, and a filled text, "Truck",
    // becomes empty. The member left alone must stay null in the table rather than turn into 0.
    rec.terms = 30;
    rec.shipVia.clear();
    clients.Write(rec, cli);
    cli.Post();
    EXPECT_EQ(cli.FieldByName("Cli_terms").AsInteger(), 30);
    EXPECT_EQ(cli.FieldByName("Cli_ship_via").AsString(), "");
    EXPECT_TRUE(cli.FieldByName("Cli_du_days").IsNull()) << "an empty number the record leaves empty stays empty";
}
