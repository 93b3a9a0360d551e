// Loading many rows at once: what a cursor would have stored, the same
// refusals, and nothing left of a load that fails.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "norvane/db/bulk_load.h"
#include "norvane/rtl/currency.h"

namespace dbtest {
namespace {

using norvane::Currency;

class BulkLoadTest : public DbTest {
protected:
    Database& Db() { return Session::Default().Resolve(dir); }

    static Row Client(const std::string& code, Value name = {}, Value amount = {}) {
        Row r(ClientDef().fields.size());
        r[0] = Value(code);
        r[1] = std::move(name);
        r[3] = std::move(amount);
        return r;
    }
    static Row Car(const std::string& client, const std::string& invoice, Value seq = {}) {
        Row r(CarDef().fields.size());
        r[0] = Value(client);
        r[1] = Value(invoice);
        r[4] = std::move(seq);
        r[5] = Value(1.25);
        return r;
    }
    static Row WithoutCode() {
        Row r = Client("");
        r[0] = Value();
        return r;
    }
    int Count(const char* table) {
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName(table);
        t.Open();
        return t.RecordCount();
    }
};

TEST_P(BulkLoadTest, StoresWhatACursorWouldAndNumbersAutoIncrementsAsItDoes) {
    AddCar("A", "I0");  // number 1, through a cursor
    Database& db = Db();
    db.StartTransaction();
    {
        BulkLoad load(db, "cli.DB");
        // Text that COPY's format must escape, a name cut at the field's
        // size in characters, a money value, a date, a logical, a whole
        // number given as a real.
        Row r = Client("C1", Value("Énoncé\tà\\côté\r\nfin, cut beyond twenty"),
                       Value(Currency::FromRaw(-123456789).toDouble()));
        r[2] = Value(29.6);
        r[4] = Value(std::int64_t{46356});
        r[5] = Value(true);
        r[6] = Value(std::string("line\tone\nline \\two\\\r\n\\N \"q\""));
        load.Add(r, 1);
        Row empty = Client("C2", Value(std::string()));
        load.Add(empty, 2);
        EXPECT_EQ(load.Finish(), 2);
    }
    {
        BulkLoad load(db, "car.DB");
        for (auto row : {Car("A", "I1"), Car("A", "I2", Value(10)), Car("A", "I3")}) load.Add(row, 0);
        load.Finish();
    }
    db.Commit();
    AddCar("A", "I4");  // the counter moved past what the load wrote

    Table cli;
    cli.SetDatabaseName(dir);
    cli.SetTableName("cli.DB");
    cli.Open();
    ASSERT_TRUE(cli.FindKey({"C1"}));
    EXPECT_EQ(cli.FieldByName("Cli_name").AsString(), "Énoncé\tà\\côté\r\nfin, ");
    EXPECT_EQ(cli.FieldByName("Cli_terms").AsInteger(), 30);
    EXPECT_EQ(cli.FieldByName("Cli_current_bal").AsCurrency().raw(), -123456789);
    EXPECT_EQ(cli.FieldByName("Cli_date_created").AsDate(), 46356);
    EXPECT_TRUE(cli.FieldByName("Cli_tax_fed").AsBoolean());
    EXPECT_EQ(cli.FieldByName("Cli_ship_via").AsString(), "line\tone\nline \\two\\\r\n\\N \"q\"");
    EXPECT_TRUE(cli.FieldByName("Cli_terr").IsNull());
    ASSERT_TRUE(cli.FindKey({"C2"}));
    EXPECT_FALSE(cli.FieldByName("Cli_name").IsNull());
    EXPECT_EQ(cli.FieldByName("Cli_name").AsString(), "");

    Table car;
    car.SetDatabaseName(dir);
    car.SetTableName("car.DB");
    car.Open();
    EXPECT_EQ(Codes(car, "Car_seq"), "1 2 10 11 12 ");
    EXPECT_EQ(Codes(car, "Car_invoice"), "I0 I1 I2 I3 I4 ");
}

// Each refusal names the row it concerns (on a server a batch is checked
// when it is sent, so it can be an earlier row than the last one added), and
// the rollback leaves the table as it was.
TEST_P(BulkLoadTest, ARefusedRowIsNamedAndTheRollbackLeavesNothing) {
    AddClient("K", "Kept");
    struct Case {
        const char* what;
        Row bad;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"a key already there", Client("K"), code::kKeyViolation},
        {"a key twice in the load", Client("B1"), code::kKeyViolation},
        {"a required field without a value", WithoutCode(), code::kRequiredField},
        {"text where an amount goes", Client("T", {}, Value("12.50")), code::kGeneral},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Database& db = Db();
        db.StartTransaction();
        std::optional<BulkLoad> load(std::in_place, db, "cli.DB");
        const int got = EngineCode([&] {
            for (int i = 0; i < 4; ++i) {
                Row r = Client("B" + std::to_string(i));
                load->Add(r, 100 + i);
            }
            Row bad = c.bad;
            load->Add(bad, 200);
            Row after = Client("Z");
            load->Add(after, 300);
            load->Finish();
        });
        EXPECT_EQ(got, c.code);
        EXPECT_EQ(load->FailedTag(), 200);
        load.reset();
        db.Rollback();
        EXPECT_EQ(Count("cli.DB"), 1);
    }
    // The connection is usable again: a good load after the refused ones.
    Database& db = Db();
    db.StartTransaction();
    {
        BulkLoad load(db, "cli.DB");
        Row r = Client("N");
        load.Add(r, 1);
        load.Finish();
    }
    db.Commit();
    EXPECT_EQ(Count("cli.DB"), 2);
}

TEST_P(BulkLoadTest, RefusedOutsideATransactionAndWhileAnotherHoldsTheTable) {
    EXPECT_EQ(EngineCode([&] { BulkLoad load(Db(), "cli.DB"); }), code::kGeneral);
    EXPECT_EQ(EngineCode([&] { BulkLoad load(Db(), "nothere.DB"); }), code::kNotFound);

    Database other("bulk_other");
    other.Params().push_back("path=" + dir);
    Table held;
    held.SetDatabaseName("bulk_other");
    held.SetTableName("cli.DB");
    held.Exclusive = true;
    held.Open();
    Database& db = Db();
    db.StartTransaction();
    EXPECT_EQ(EngineCode([&] { BulkLoad load(db, "cli.DB"); }), code::kTableBusy);
    db.Rollback();
}

NV_BOTH_ENGINES(BulkLoadTest);

}  // namespace
}  // namespace dbtest
