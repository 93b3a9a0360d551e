/*
 * Checks how a table moves through its rows: index order in both directions, key lookups, ranges,
 * filters, master-detail links, calculated fields and indexes created by SQL. Most tests put known
 * rows in an empty table, work out the expected order in plain C++ and compare it with what First,
 * Next, Prior and the lookups give. Fill serves the tests that need many clients and records their
 * ByTerr order in byTerr. The long-read test builds its own 30000 rows, since it must outrun the
 * read windows.
 */
#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>

#include "db_fixture.h"

namespace dbtest {
namespace {

class NavigationTest : public DbTest {
protected:
    // 300 clients inserted in shuffled order; territory null, "A", "B" or "b".
    void Fill() {
        std::vector<int> ids(300);
        for (int i = 0; i < 300; ++i) ids[i] = i;
        // The seed is fixed, so a run can be repeated. Shuffling makes the insertion order differ
        // from the code order, so a walk that ignored the index would show up.
        std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
        Table t;
        t.SetDatabaseName(dir);
        t.SetTableName("cli");
        t.Open();
        int rowid = 0;
        for (int id : ids) {
            t.Insert();
            char code[16];
            std::snprintf(code, sizeof code, "C%04d", id);
            t.FieldByName("Cli_code").SetAsString(code);
            // The remainder of id by 4 picks the territory, 75 clients each: C0000 gets none,
            // C0001 "A", C0002 "B", C0003 "b". Tests below rely on this pattern.
            static const char* terr[] = {"", "A", "B", "b"};
            std::string tr = terr[id % 4];
            // An empty territory is skipped rather than set, which leaves the field null.
            if (!tr.empty()) t.FieldByName("Cli_terr").SetAsString(tr);
            t.Post();
            // The tuple sorts as the index must: 0 puts nulls before 1 for values, then the
            // territory by bytes ("B" before "b"), then insertion order for equal keys. The count
            // starts at 1 and matches the insertion order only if the table was empty.
            byTerr.emplace_back(tr.empty() ? 0 : 1, tr, ++rowid, code);
        }
        std::sort(byTerr.begin(), byTerr.end());
    }
    std::vector<std::tuple<int, std::string, int, std::string>> byTerr;
};

TEST_P(NavigationTest, WalksEveryIndexBothWaysAcrossReadWindows) {
    Fill();
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("CLI.db");
    t.Open();
    struct Case {
        const char* index;
        std::vector<std::string> expected;
    };
    std::vector<std::string> byCode, terrOrder;
    for (int i = 0; i < 300; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "C%04d", i);
        byCode.push_back(code);
    }
    for (auto& r : byTerr) terrOrder.push_back(std::get<3>(r));
    for (const Case& c : {Case{"", byCode}, Case{"ByTerr", terrOrder}}) {
        SCOPED_TRACE(c.index);
        // An empty index name selects the primary key, hence the expected order by code.
        t.SetIndexName(c.index);
        std::vector<std::string> fwd, back;
        for (t.First(); !t.Eof(); t.Next()) fwd.push_back(t.FieldByName("Cli_code").AsString());
        // Prior past the first row sets Bof and ends the loop, so each row is collected once, last
        // to first, and the list is reversed before comparing.
        for (t.Last(); !t.Bof(); t.Prior()) back.push_back(t.FieldByName("Cli_code").AsString());
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(fwd, c.expected);
        EXPECT_EQ(back, c.expected);
        EXPECT_EQ(t.RecordCount(), 300);
    }
}

TEST_P(NavigationTest, EofAndBofOnEmptyAndEdges) {
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("cli.DB");
    t.Open();
    // With no rows, both ends are true at once, and Next must leave it so without an error.
    EXPECT_TRUE(t.Eof());
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecordCount(), 0);
    t.Next();
    EXPECT_TRUE(t.Eof());
    t.Close();
    AddClient("A", "a");
    AddClient("B", "b");
    t.Open();
    EXPECT_FALSE(t.Eof());
    EXPECT_TRUE(t.Bof());
    t.Next();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "B");
    // Standing on the last row is not yet Eof; it takes one more Next that finds nothing.
    EXPECT_FALSE(t.Eof());
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "B");  // stays on the last row
    // The first Prior goes from B to A, and the second finds no row and sets Bof while A stays
    // current.
    t.Prior();
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "A");
}

TEST_P(NavigationTest, IndexSwitchKeepsTheCurrentRowAndListsDefinitions) {
    Fill();
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("cli.DB");
    ASSERT_EQ(t.GetIndexNames(), std::vector<std::string>{"ByTerr"});  // readable while closed
    t.Open();
    ASSERT_TRUE(t.FindKey({"C0123"}));
    t.SetIndexName("byterr");  // names without case
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "C0123");
    EXPECT_EQ(t.IndexFields(), std::vector<std::string>{"Cli_terr"});
    EXPECT_EQ(EngineCode([&] { t.SetIndexName("nope"); }), code::kIndexNotFound);
    t.SetIndexFieldNames("Cli_terr");
    EXPECT_EQ(t.IndexFields(), std::vector<std::string>{"Cli_terr"});
    auto defs = t.IndexDefs();
    // The primary key counts here and comes first, though GetIndexNames above lists ByTerr alone.
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_TRUE(defs[0].primary);
    EXPECT_EQ(defs[0].fields, std::vector<std::string>{"Cli_code"});
}

TEST_P(NavigationTest, FindKeyIsExactAndStaysPutWhenMissing) {
    Fill();
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("cli.DB");
    int scrolls = 0;
    t.AfterScroll = [&](Table&) { ++scrolls; };
    t.Open();
    // Open may scroll too, so counting starts after it.
    scrolls = 0;
    EXPECT_TRUE(t.FindKey({"C0200"}));
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(t.FindKey({"C02"}));  // no prefix match on a whole key
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "C0200");
    // The failed lookup must not have moved the read position either: the next row is the one
    // after C0200.
    t.Next();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "C0201");
    // Unlike FindKey, this takes the first key not below the one given, so "C02" lands on C0200.
    t.FindNearest({"C02"});
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "C0200");
    // Field names match without case but values do not: ignoring case would stop at C0002, whose
    // territory is "B", while the first "b" in code order is C0003.
    EXPECT_TRUE(t.Locate({"cli_terr"}, {"b"}));
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "C0003");
}

TEST_P(NavigationTest, CaseInsensitiveIndexOrdersAndFindsWithoutCase) {
    CreateTableIn(
        dir,
        TableDef{"slsm.db", {{"Slsm_code", FieldType::String, 12}}, {{"ByCode", {"Slsm_code"}, false, false, true}}});
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("slsm.db");
    t.Open();
    for (const char* c : {"b", "A", "a", "C"}) {
        t.Insert();
        t.FieldByName("Slsm_code").SetAsString(c);
        t.Post();
    }
    EXPECT_EQ(Codes(t, "Slsm_code"), "b A a C ");  // no primary index: entry order
    t.SetIndexName("ByCode");
    // "A" and "a" are equal keys in this index, so they keep their entry order, A before a.
    EXPECT_EQ(Codes(t, "Slsm_code"), "A a b C ");
    EXPECT_TRUE(t.FindKey({"c"}));
    EXPECT_EQ(t.FieldByName("Slsm_code").AsString(), "C");
}

TEST_P(NavigationTest, IntegerKeysMatchTextAndNumbers) {
    CreateTableIn(dir, TableDef{"arterms.db",
                                {{"Arterms_code", FieldType::Integer}, {"Arterms_days", FieldType::Integer}},
                                {{"", {"Arterms_code"}, true}}});
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("arterms.db");
    t.Open();
    for (int code : {0, 30, 5}) {
        t.Insert();
        t.FieldByName("Arterms_code").SetAsInteger(code);
        t.FieldByName("Arterms_days").SetAsInteger(code * 2);
        t.Post();
    }
    // Numeric order; sorted as text, 30 would come before 5.
    EXPECT_EQ(Codes(t, "Arterms_code"), "0 5 30 ");
    EXPECT_TRUE(t.FindKey({30}));
    EXPECT_EQ(t.FieldByName("Arterms_days").AsInteger(), 60);
    // Text that reads as a number is matched as that number. Text that doesn't, or an empty Value,
    // is simply not found and raises no error.
    EXPECT_TRUE(t.FindKey({"5"}));
    EXPECT_EQ(t.FieldByName("Arterms_days").AsInteger(), 10);
    EXPECT_FALSE(t.FindKey({"abc"}));
    EXPECT_FALSE(t.FindKey({Value()}));
}

TEST_P(NavigationTest, MasterDetailFollowsTheMastersRow) {
    AddClient("A", "a");
    AddClient("B", "b");
    AddClient("C", "c");
    AddCar("B", "I2");
    AddCar("A", "I9");
    AddCar("B", "I1");
    AddCar("A", "I3");
    Table cli, car;
    cli.SetDatabaseName(dir);
    cli.SetTableName("cli.DB");
    car.SetDatabaseName(dir);
    car.SetTableName("car.DB");
    car.SetIndexName("CarClient");
    car.SetMasterSource(&cli);
    car.SetMasterFields("Cli_code");
    // Counts how often the detail table scrolls, to show that its event fires as the master moves
    // and the rows are read.
    int detailScrolls = 0;
    car.AfterScroll = [&](Table&) { ++detailScrolls; };
    cli.Open();
    car.Open();
    std::vector<std::string> seen;
    // For each master row, lists the invoices and then the count. Client B gives "I1 I2 /2"
    // although I2 was added first, because CarClient orders the invoices within a client; C has no
    // invoices and gives "/0".
    for (cli.First(); !cli.Eof(); cli.Next())
        seen.push_back(Codes(car, "Car_invoice") + "/" + std::to_string(car.RecordCount()));
    EXPECT_EQ(seen, (std::vector<std::string>{"I3 I9 /2", "I1 I2 /2", "/0"}));
    EXPECT_GT(detailScrolls, 3);

    // A new detail row belongs to the master's row.
    ASSERT_TRUE(cli.FindKey({"C"}));
    // Insert fills the linked field from the master's current row, so the test never sets
    // Car_client itself.
    car.Insert();
    EXPECT_EQ(car.FieldByName("Car_client").AsString(), "C");
    car.FieldByName("Car_invoice").SetAsString("I5");
    car.Post();
    EXPECT_EQ(car.RecordCount(), 1);
    cli.Close();
    EXPECT_EQ(car.RecordCount(), 0);  // no master row, no detail rows
}

// Reads longer than the largest read window: a server reads on from one
// query kept open in the read snapshot. Key order with nulls, a range, a
// filter, moves back, a lookup and the snapshot's end in the middle of such
// a read all give what short reads give.
TEST_P(NavigationTest, LongReadsKeepOrderRangesFiltersAndPositions) {
    struct Row {
        std::optional<std::string> client, invoice;
        int seq;
    };
    const int n = 30000;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    std::vector<Row> rows;  // in the order inserted, which is the order of row identity
    for (int g : order) {
        Row r;
        char code[16];
        std::snprintf(code, sizeof code, "K%04d", g % 600);
        // Multiples of 997 get a null client, the rest below 12000 share "BIG", and the others
        // spread over 600 K codes. BIG thus has 11987 rows, a long run under one client.
        if (g % 997 != 0) r.client = g < 12000 ? std::string("BIG") : std::string(code);
        if (g % 13 != 0) r.invoice = "I" + std::to_string(g % 50);
        // Unique for each row, so a list of these numbers pins down the exact rows and their order
        // even where keys repeat.
        r.seq = g + 1;
        rows.push_back(r);
    }
    if (OnServer()) {
        std::string data;
        // COPY's text format: tabs between columns, a newline after each row and \N for null. The
        // values must follow the column order named in the COPY command below.
        for (const Row& r : rows)
            data += (r.client ? *r.client : "\\N") + "\t" + (r.invoice ? *r.invoice : "\\N") + "\t1\t" +
                    std::to_string(r.seq) + "\t1.00\n";
        PGconn* c = PQconnectdb(TestServer().c_str());
        PGresult* res =
            PQexec(c, ("COPY \"" + schema->name() +
                       "\".car (\"Car_client\", \"Car_invoice\", \"Car_type\", \"Car_seq\", \"Car_amount\") "
                       "FROM STDIN")
                          .c_str());
        ASSERT_EQ(PQresultStatus(res), PGRES_COPY_IN) << PQerrorMessage(c);
        PQclear(res);
        PQputCopyData(c, data.data(), static_cast<int>(data.size()));
        // The outcome of the load is known only after the end of data is sent, so the next result
        // is the one to check.
        PQputCopyEnd(c, nullptr);
        res = PQgetResult(c);
        ASSERT_EQ(PQresultStatus(res), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(res);
        // Gives the server's planner statistics for the rows just loaded.
        PQclear(PQexec(c, ("ANALYZE \"" + schema->name() + "\".car").c_str()));
        PQfinish(c);
    } else {
        Database fill("long_fill");
        fill.Params() = {"path=" + dir};
        Table t;
        t.SetDatabaseName("long_fill");
        t.SetTableName("car.DB");
        t.Open();
        // One transaction around all the inserts saves a commit for each of the 30000 rows. The
        // table must use the same named database to take part in it.
        fill.StartTransaction();
        for (const Row& r : rows) {
            t.Insert();
            if (r.client) t.FieldByName("Car_client").SetAsString(*r.client);
            if (r.invoice) t.FieldByName("Car_invoice").SetAsString(*r.invoice);
            t.FieldByName("Car_type").SetAsString("1");
            t.FieldByName("Car_seq").SetAsInteger(r.seq);
            t.Post();
        }
        fill.Commit();
    }
    // Key order of CarClient: nulls first, equal keys by row identity.
    std::vector<size_t> idx(rows.size());
    std::iota(idx.begin(), idx.end(), size_t{0});
    // has_value() sorts false before true, which puts nulls first, and value_or only fills the
    // slot for them. The index i comes last and settles equal keys by insertion order.
    auto keyOf = [&](size_t i) {
        return std::make_tuple(rows[i].client.has_value(), rows[i].client.value_or(""), rows[i].invoice.has_value(),
                               rows[i].invoice.value_or(""), i);
    };
    std::sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return keyOf(a) < keyOf(b); });
    auto seqsWhere = [&](auto keep) {
        std::vector<int> out;
        for (size_t i : idx)
            if (keep(rows[i])) out.push_back(rows[i].seq);
        return out;
    };
    const std::vector<int> all = seqsWhere([](const Row&) { return true; });
    // A null client never equals a string, so null rows drop out here without a separate test.
    const std::vector<int> big = seqsWhere([](const Row& r) { return r.client == std::string("BIG"); });
    const std::vector<int> i7 = seqsWhere([](const Row& r) { return r.invoice == std::string("I7"); });

    Database db("long_reads");
    db.Params() = {"path=" + dir};
    Table t;
    t.SetDatabaseName("long_reads");
    t.SetTableName("car.DB");
    t.SetIndexName("CarClient");
    t.Open();
    Field& seq = t.FieldByName("Car_seq");
    // Reads on from the current row and never calls First. The limit applies to the whole list,
    // including what it held before the call.
    auto walk = [&](std::vector<int>& out, size_t limit = SIZE_MAX) {
        for (; !t.Eof() && out.size() < limit; t.Next()) out.push_back(seq.AsInteger());
    };
    std::vector<int> seen;
    {
        ReadSnapshot snap(db);
        t.First();
        walk(seen);
        EXPECT_EQ(seen, all);

        // Back a few rows from deep inside, then on again.
        t.First();
        EXPECT_EQ(t.MoveBy(20000), 20000);
        for (int i = 0; i < 3; ++i) t.Prior();
        // Row 20000 less three moves back is row 19997, counted from 0. The list is preset with
        // the 19997 rows before it, so the walk must supply exactly the rest.
        seen.assign(all.begin(), all.begin() + 19997);
        walk(seen);
        EXPECT_EQ(seen, all);

        // A lookup in the middle of a long read, then reading on from the row found.
        t.First();
        seen.clear();
        walk(seen, 15000);
        const Row& target = rows[idx[25000]];
        ASSERT_TRUE(t.FindKey({*target.client, *target.invoice}));
        // Keys repeat: a K code comes back every 600 numbers and invoices every 50, so rows of one
        // code share an invoice unless it is null. FindKey may stop at another row with the
        // target's key, so the start is taken from the row really found.
        size_t from = static_cast<size_t>(std::find(all.begin(), all.end(), seq.AsInteger()) - all.begin());
        EXPECT_EQ(rows[idx[from]].client, target.client);
        EXPECT_EQ(rows[idx[from]].invoice, target.invoice);
        seen.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(from));
        walk(seen);
        EXPECT_EQ(seen, all);

        // A range longer than the largest window.
        t.SetRange({"BIG"});
        seen.clear();
        t.First();
        walk(seen);
        EXPECT_EQ(seen, big);
        EXPECT_EQ(t.RecordCount(), static_cast<int>(big.size()));
        // The range must go before the next part, whose expected rows come from the whole table.
        t.CancelRange();

        // A filter that keeps one row in fifty.
        t.OnFilterRecord = [](Table& tb, bool& accept) { accept = tb.FieldByName("Car_invoice").AsString() == "I7"; };
        t.SetFiltered(true);
        seen.clear();
        t.First();
        walk(seen);
        EXPECT_EQ(seen, i7);
        t.SetFiltered(false);

        // The snapshot ends in the middle of a long read.
        t.First();
        seen.clear();
        walk(seen, 20000);
    }
    // Goes on without First from row 20000, with the snapshot gone; a lost, repeated or reordered
    // row would break the comparison.
    walk(seen);
    EXPECT_EQ(seen, all);
}

TEST_P(NavigationTest, FilterNarrowsMovesAndCount) {
    Fill();
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("cli.DB");
    t.OnFilterRecord = [](Table& tb, bool& accept) {
        // While the handler runs, the table is in Filter state, and field reads give the row being
        // tested.
        EXPECT_EQ(tb.State(), DataSetState::Filter);
        accept = tb.FieldByName("Cli_terr").AsString() == "B";
    };
    t.Filtered = true;
    t.Open();
    // Only codes whose number leaves 2 when divided by 4 have "B", 75 of 300; the "b" rows don't
    // count.
    EXPECT_EQ(t.RecordCount(), 75);
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        EXPECT_EQ(t.FieldByName("Cli_terr").AsString(), "B");
        ++n;
    }
    EXPECT_EQ(n, 75);
    // C0001 exists but has territory "A", so the filter hides it from lookups as well as from
    // moves.
    EXPECT_FALSE(t.FindKey({"C0001"}));  // filtered out
    EXPECT_TRUE(t.FindKey({"C0002"}));
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 300);
}

TEST_P(NavigationTest, CalculatedFieldsOnReadAndOnChange) {
    AddClient("A", "alpha");
    AddClient("B", "beta");
    Table t;
    t.SetDatabaseName(dir);
    t.SetTableName("cli.DB");
    t.DeclareFields({{"Cli_code"}, {"Cli_name"}});
    t.AddCalcField("Upper", FieldType::String, 20);
    int calcs = 0;
    t.OnCalcFields = [&](Table& tb) {
        ++calcs;
        std::string s = tb.FieldByName("Cli_name").AsString();
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        tb.FieldByName("Upper").SetAsString(s);
    };
    t.Open();
    EXPECT_EQ(t.FieldByName("upper").AsString(), "ALPHA");
    EXPECT_EQ(t.FindField("Cli_terms"), nullptr);  // not declared, not bound
    t.Next();
    EXPECT_EQ(t.FieldByName("Upper").AsString(), "BETA");

    for (bool autoCalc : {true, false}) {
        SCOPED_TRACE(autoCalc);
        t.AutoCalcFields = autoCalc;
        t.Edit();
        // Reset after Edit, so that only recalculation caused by the field change is counted.
        calcs = 0;
        t.FieldByName("Cli_name").SetAsString("gamma");
        // Exactly one call: the handler's own write to Upper must not set off another calculation.
        EXPECT_EQ(calcs, autoCalc ? 1 : 0);
        t.Cancel();
    }
}

TEST_P(NavigationTest, CreateIndexThroughLocalSql) {
    AddCar("B", "I1");
    AddCar("A", "I2");
    Database db("sttmdb_test");
    db.Params() = {"path=" + dir};
    Table car;
    // Table and query go through the same named database, so the index made by the query must show
    // up in the table's list.
    car.SetDatabaseName("sttmdb_test");
    car.SetTableName("car.db");
    EXPECT_EQ(car.GetIndexNames(), std::vector<std::string>{"CarClient"});
    Query q;
    q.DatabaseName = "sttmdb_test";
    q.SQL = "CREATE INDEX trxDate ON CAR (Car_client, Car_Date, Car_Invoice)";
    q.ExecSQL();
    EXPECT_EQ(car.GetIndexNames(), (std::vector<std::string>{"CarClient", "trxDate"}));
    auto defs = car.IndexDefs();
    // The statement's spelling doesn't matter: Car_Date and Car_Invoice come back under the names
    // the table defines.
    EXPECT_EQ(defs.back().fields, (std::vector<std::string>{"Car_client", "Car_date", "Car_invoice"}));
    EXPECT_EQ(EngineCode([&] { q.ExecSQL(); }), code::kBadDefinition);  // already there
    car.SetIndexName("trxDate");
    car.Open();
    EXPECT_EQ(Codes(car, "Car_client"), "A B ");

    struct Bad {
        const char* sql;
        int code;
    };
    // Each refusal has its own code: statements other than one single CREATE INDEX, an unknown
    // field, an unknown table, and an index name with a space in it.
    for (const Bad& b :
         {Bad{"DROP TABLE car", code::kSqlError},
          Bad{"CREATE INDEX x ON car (Car_client); DROP TABLE car", code::kSqlError},
          Bad{"CREATE INDEX x ON car (Nope)", code::kFieldNotFound}, Bad{"CREATE INDEX x ON nope (a)", code::kNotFound},
          Bad{"CREATE INDEX \"x y\" ON car (Car_client)", code::kBadDefinition}}) {
        SCOPED_TRACE(b.sql);
        EXPECT_EQ(EngineCode([&] { db.ExecSQL(b.sql); }), b.code);
    }
}

NV_BOTH_ENGINES(NavigationTest);

}  // namespace
}  // namespace dbtest
