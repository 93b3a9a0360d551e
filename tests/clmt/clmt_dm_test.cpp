/*
 * Runs the client data module against real tables in a temporary company, with a recording object
 * in place of the screen. A test moves, edits, posts or deletes through Table1, then compares
 * three things: the dataset state, what the recorder received, and the rows counted by a separate
 * read of the files. The later tests bring in a second cursor or a direct SQLite connection to act
 * as another program. Posting or cancelling ends the transaction that inserting began, so tests
 * that stop at a refused save cancel before counting rows.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "clmt/clmt_dm.h"
#include "company_fixture.h"
#include "norvane/rtl/date.h"
#include "norvane/rtl/exceptions.h"
#include "recording_screen.h"

using namespace norvane::clmt;
using norvane::db::DataSetState;

namespace {

class DataModule : public ::testing::Test {
protected:
    // The clients go in before the module opens its tables, so its cursors start on a company that
    // already holds C1 to C3.
    void SetUp() override {
        co.AddClient("C1", "Alpha");
        co.AddClient("C2", "Beta");
        co.AddClient("C3", "Gamma");
        OpenDm();
    }
    void OpenDm() {
        dm = std::make_unique<Tclmt_dm>(&screen);
        dm->PointAt(co.company(), co.shared());
        for (auto* t : dm->OpenOrder()) t->Open();
    }
    // Fills what the save checks ask of a new client. A test that wants one particular refusal
    // calls this first and then spoils a single field, so no other check can answer instead.
    void FillValidNew(const std::string& code) {
        auto& t = dm->Table1;
        t.FieldByName("Cli_code").SetAsString(code);
        t.FieldByName("Cli_salesrep").SetAsString("R1");
        t.FieldByName("Cli_terms").SetAsInteger(30);
        t.FieldByName("Cli_postal_code").SetAsString("J0K 1A0");
    }

    // Members are destroyed in reverse order: the module goes first, while the screen it points to
    // and the company folder its tables use still exist. Keep dm last.
    TempCompany co;
    RecordingScreen screen;
    std::unique_ptr<Tclmt_dm> dm;
};

}  // namespace

TEST_F(DataModule, NewClientGetsItsDefaultsInsideATransaction) {
    auto& t = dm->Table1;
    t.Insert();
    EXPECT_TRUE(dm->Database1.InTransaction());
    EXPECT_EQ(t.FieldByName("Cli_copies").AsInteger(), 2);
    EXPECT_EQ(screen.copies, 2);
    EXPECT_EQ(screen.priceList, 0);
    EXPECT_EQ(screen.currency, 0);
    // The screen holds a list index counted from 0 and the record a number counted from 1, so
    // index 0 above and 1 here are the same choice.
    EXPECT_EQ(t.FieldByName("Cli_price_list").AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("Cli_date_created").AsDate(), norvane::Today());
    EXPECT_EQ(t.FieldByName("Cli_language").AsString(), "1");
    for (const char* f : {"Cli_terms", "Cli_du_days", "Cli_credit_limit", "Cli_discount", "Cli_current_bal",
                          "Cli_sales_ytd", "Cli_accnt3"}) {
        // Null is tested apart from the value, since comparing with 0.0 alone need not tell a
        // stored zero from a missing one.
        EXPECT_FALSE(t.FieldByName(f).IsNull()) << f;
        EXPECT_EQ(t.FieldByName(f).AsFloat(), 0.0) << f;
    }
    EXPECT_FALSE(t.FieldByName("Cli_email_invoice").AsBoolean());
    EXPECT_FALSE(t.FieldByName("Cli_credit_hold").AsBoolean());
    t.Cancel();
    EXPECT_FALSE(dm->Database1.InTransaction());
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", ""), 0);
}

TEST_F(DataModule, EmptyDefaultCopiesShowOneAndSaveOne) {
    dm->Table4.First();
    dm->Table4.Edit();
    dm->Table4.FieldByName("Ctrl_ArCopies").Clear();
    dm->Table4.Post();
    auto& t = dm->Table1;
    t.Insert();
    // With no default to copy, the field reads 0 while the screen shows 1. The save stores the
    // screen's number, which is why 1 is expected further down.
    EXPECT_EQ(t.FieldByName("Cli_copies").AsInteger(), 0);
    EXPECT_EQ(screen.copies, 1);
    FillValidNew("NEW");
    t.Post();
    EXPECT_FALSE(dm->Database1.InTransaction());
    ASSERT_TRUE(dm->Table2.FindKey({"NEW"}));
    dm->Table2.Refresh();
    EXPECT_EQ(dm->Table2.FieldByName("Cli_copies").AsInteger(), 1);
    // Nobody typed the 45: inserting sets the due days to 0, and saving with terms 30 fills them
    // in.
    EXPECT_EQ(dm->Table2.FieldByName("Cli_du_days").AsInteger(), 45);
}

TEST_F(DataModule, RejectedSaveKeepsTheRecordInEditingAndWritesNothing) {
    auto& t = dm->Table1;
    t.Insert();
    FillValidNew("NEW");
    // Undoes the valid representative set just above, so the sales rep check is the one that
    // refuses.
    t.FieldByName("Cli_salesrep").SetAsString("");
    screen.shipVia = "Courrier";
    EXPECT_THROW(t.Post(), norvane::EAbort);
    EXPECT_EQ(t.State(), DataSetState::Insert);
    EXPECT_EQ(screen.messages, std::vector<int>{msg::kSalesRepNotFound});
    // The order matters: the page must be in front before a box on it can take the focus.
    EXPECT_EQ(screen.log, (std::vector<std::string>{"page2", "focus sales rep"}));
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "NEW");
    t.Cancel();
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "NEW"), 0);
}

TEST_F(DataModule, RejectionOnTheThirdPageSwitchesPageBeforeFocus) {
    // Bill-to is the check of a page other than the one in front.
    auto& t = dm->Table1;
    t.Insert();
    FillValidNew("NEW");
    t.FieldByName("Cli_charge_to").SetAsString("NOBODY");
    screen.log.clear();
    EXPECT_THROW(t.Post(), norvane::EAbort);
    EXPECT_EQ(screen.log, (std::vector<std::string>{"page2", "focus bill-to"}));
    t.Cancel();
}

TEST_F(DataModule, ClientWithHistoryOnlyCannotBeDeletedAndTheNextDeletionChecksLiveRowsFirst) {
    // C1 has a row in carh.db only and C2 in car.DB only, so each refusal below can come from just
    // one of the two tables. C3 has neither and may go.
    co.Add(co.company(), "carh.db", {{"Car_client", "C1"}, {"Car_invoice", "100"}});
    co.Add(co.company(), "car.DB", {{"Car_client", "C2"}, {"Car_invoice", "200"}});
    auto& t = dm->Table1;

    ASSERT_TRUE(t.FindKey({"C1"}));
    EXPECT_THROW(t.Delete(), norvane::EAbort);
    EXPECT_EQ(screen.messages, std::vector<int>{msg::kClientHasTransactions});
    // One table object serves both lookups. After a refusal found in the history it must be back
    // on car.DB and open, or the check for C2 would start from the wrong table.
    EXPECT_EQ(dm->car_table.TableName(), "car.DB");
    EXPECT_TRUE(dm->car_table.Active());

    ASSERT_TRUE(t.FindKey({"C2"}));
    EXPECT_THROW(t.Delete(), norvane::EAbort);
    EXPECT_EQ(screen.messages.size(), 2u);

    ASSERT_TRUE(t.FindKey({"C3"}));
    t.Delete();
    EXPECT_FALSE(dm->Database1.InTransaction());
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C3"), 0);
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C1"), 1);
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C2"), 1);
}

TEST_F(DataModule, MissingHistoryTableStopsTheDeletionWithAnEngineError) {
    norvane::db::Database raw;
    raw.Params().push_back("path=" + co.company());
    raw.Open();
    // C3 has no transactions, so only the missing table can stop its deletion. The error has to
    // surface; taking a failed lookup for "no history" would delete the client.
    raw.DeleteTable("carh.db");
    raw.Close();
    auto& t = dm->Table1;
    ASSERT_TRUE(t.FindKey({"C3"}));
    EXPECT_THROW(t.Delete(), norvane::EDBEngineError);
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C3"), 1);
    EXPECT_EQ(dm->car_table.TableName(), "car.DB");
}

TEST_F(DataModule, MovingShowsTheRecordScreenValues) {
    // C4 sorts after the fixture's clients, so Last() lands on it. Its price list 9 would be index
    // 8, past the end of the list, and its 0 copies are shown as 1.
    co.Add(co.company(), "cli.DB",
           {{"Cli_code", "C4"},
            {"Cli_price_list", 9},
            {"Cli_currency", 1},
            {"Cli_copies", 0},
            {"Cli_format1", "Détaillé"},
            {"Cli_ship_via", "Camion"}});
    auto& t = dm->Table1;
    t.Last();
    EXPECT_EQ(t.FieldByName("Cli_code").AsString(), "C4");
    EXPECT_EQ(screen.priceList, -1);  // beyond the list: nothing selected
    EXPECT_EQ(screen.currency, 1);
    EXPECT_EQ(screen.displayCurrency, 1);
    EXPECT_EQ(screen.copies, 1);
    EXPECT_EQ(screen.format, "Détaillé");
    EXPECT_EQ(screen.shipVia, "Camion");

    // Saved without choosing a price list, it stores 0.
    t.Edit();
    // The row was added without these three fields, and the save checks would refuse it.
    t.FieldByName("Cli_salesrep").SetAsString("R1");
    t.FieldByName("Cli_terms").SetAsInteger(30);
    t.FieldByName("Cli_postal_code").SetAsString("X");
    t.Post();
    // Index plus one again: nothing selected is -1, which gives 0 and replaces the 9 that was
    // stored.
    EXPECT_EQ(t.FieldByName("Cli_price_list").AsInteger(), 0);
}

namespace {

// Another user's program, with a cursor of its own on the company.
class OtherUser {
public:
    explicit OtherUser(const std::string& company) {
        table.SetDatabaseName(company);
        table.SetTableName("cli.DB");
        table.Open();
    }
    norvane::db::Table table{"other"};
};

// The engine code of what `action` raised; 0 when it raised nothing.
int EngineErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const norvane::EDBEngineError& e) {
        return e.last().code;
    }
    return 0;
}

}  // namespace

TEST_F(DataModule, AClientBeingChangedIsLockedAgainstAnotherUserUntilSaved) {
    auto& t = dm->Table1;
    ASSERT_TRUE(t.FindKey({"C2"}));
    t.Edit();
    t.FieldByName("Cli_name").SetAsString("Beta (ours)");

    // The record lock keeps the other user out while we change the client.
    OtherUser other(co.company());
    ASSERT_TRUE(other.table.FindKey({"C2"}));
    // The refusal comes at Edit, before the other user can type anything, and their cursor stays
    // in Browse, so the same cursor can try again later.
    EXPECT_EQ(EngineErrorOf([&] { other.table.Edit(); }), norvane::dberr::kRecordLocked);
    EXPECT_EQ(other.table.State(), DataSetState::Browse);

    t.Post();
    EXPECT_EQ(co.Count("cli.DB", "Cli_name", "Beta (ours)"), 1);
    EXPECT_TRUE(screen.notices.empty());

    // Saved, the client is free again, and they change what we saved.
    other.table.Edit();
    // Their cursor found C2 before our save, so seeing our name here shows that Edit reads the
    // record again.
    EXPECT_EQ(other.table.FieldByName("Cli_name").AsString(), "Beta (ours)");
    other.table.FieldByName("Cli_tel").SetAsString("555-1234");
    other.table.Post();
    EXPECT_EQ(co.Count("cli.DB", "Cli_tel", "555-1234"), 1);
    EXPECT_EQ(co.Count("cli.DB", "Cli_name", "Beta (ours)"), 1);
}

// A change saved while we only looked at the client is read again when we
// begin changing it, so saving keeps both.
TEST_F(DataModule, SaveByAnotherUserBetweenReadingAndEditingIsKept) {
    auto& t = dm->Table1;
    ASSERT_TRUE(t.FindKey({"C2"}));
    {
        // The block ends the other user's cursor before our edit starts, so no lock of theirs can
        // be in the way.
        OtherUser other(co.company());
        ASSERT_TRUE(other.table.FindKey({"C2"}));
        other.table.Edit();
        other.table.FieldByName("Cli_tel").SetAsString("555-1234");
        other.table.Post();
    }
    t.Edit();
    EXPECT_EQ(t.FieldByName("Cli_tel").AsString(), "555-1234");
    t.FieldByName("Cli_name").SetAsString("Beta (ours)");
    t.Post();
    EXPECT_TRUE(screen.notices.empty());
    EXPECT_EQ(co.Count("cli.DB", "Cli_tel", "555-1234"), 1);
    EXPECT_EQ(co.Count("cli.DB", "Cli_name", "Beta (ours)"), 1);
}

TEST_F(DataModule, RecordChangedUnderAnOpenEditIsNotOverwritten) {
    // A program that writes the file without the engine's record locks.
    auto& t = dm->Table1;
    ASSERT_TRUE(t.FindKey({"C2"}));
    t.Edit();
    t.FieldByName("Cli_name").SetAsString("Beta (ours)");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((co.company() + "/" + norvane::db::kDataFileName).c_str(), &raw), SQLITE_OK);
    // Waits up to two seconds for a busy file instead of failing at once.
    sqlite3_busy_timeout(raw, 2000);
    std::string table;
    sqlite3_stmt* s = nullptr;
    // The table's name inside the file is looked up rather than assumed. If no row matches, the
    // name stays empty and the UPDATE below fails its assertion.
    sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type='table' AND lower(name) LIKE 'cli%'", -1, &s,
                       nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) table = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    const std::string sql = "UPDATE \"" + table + "\" SET Cli_tel = '555-9999' WHERE Cli_code = 'C2'";
    // This succeeds while our edit is open: the record lock binds users of the engine, not SQLite
    // itself. Post must therefore notice the change on its own.
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);

    EXPECT_THROW(t.Post(), norvane::EAbort);
    EXPECT_EQ(screen.notices.size(), 1u);
    // The refused post leaves the edit open with its entries. Cancelling drops them, and the other
    // program's number remains.
    EXPECT_EQ(t.State(), DataSetState::Edit);
    t.Cancel();
    EXPECT_EQ(co.Count("cli.DB", "Cli_tel", "555-9999"), 1);
}

TEST(LockRetry, ACallThatMeetsALockTwiceIsMadeThreeTimes) {
    RecordingScreen screen;
    Tclmt_dm dm(&screen);
    int calls = 0;
    dm.UnderLockRetry([&] {
        // Calls 1 and 2 throw and call 3 returns, so the count ends at 3.
        if (++calls <= 2) throw norvane::EDBEngineError(norvane::dberr::kRecordLocked, "locked");
    });
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_THROW(dm.UnderLockRetry([&] {
        ++calls;
        // Only locks are worth another try. A key violation would meet the same key again, so it
        // goes straight to the caller after one call.
        throw norvane::EDBEngineError(norvane::dberr::kKeyViolation, "dup");
    }),
                 norvane::EDBEngineError);
    EXPECT_EQ(calls, 1);
}

TEST_F(DataModule, CodeExistsLooksTerritoriesUpInTheSharedFolder) {
    // The caller passes just a table name; CodeExists itself finds the folder, shared for
    // territories.
    EXPECT_TRUE(dm->CodeExists("arterr.db", "EST"));
    EXPECT_FALSE(dm->CodeExists("arterr.db", "OUE"));
    EXPECT_TRUE(dm->CodeExists("slsm.db", "R1"));
    EXPECT_FALSE(dm->CodeExists("slsm.db", ""));
}
