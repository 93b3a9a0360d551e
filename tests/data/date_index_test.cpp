// The transaction date index: created once, waited for while another program
// holds the transaction table, given up when the user says so.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "norvane/data/company_folder.h"
#include "norvane/data/date_index.h"
#include "norvane/db/db.h"
#include "norvane/rtl/exceptions.h"
#include "temp_folder.h"

using namespace norvane;
using norvane::testing::TempFolder;

namespace {

// Answers the wait the way a user would: closes the message at once, waits a
// little between attempts and gives up after `patience` waits.
class ScriptedPrompt : public data::LockWaitPrompt {
public:
    explicit ScriptedPrompt(int patience = 200) : patience_(patience) {}
    void ShowLockMessage(const std::string& text) override { messages.push_back(text); }
    // Ignores the interval it is asked for and sleeps a fixed 20 ms, which keeps the tests short:
    // with the default patience of 200, giving up takes at least 4 seconds of sleep.
    bool WaitBeforeRetry(std::chrono::milliseconds) override {
        // The limit is tested before the count goes up, so `waits` never passes the patience: with
        // 2, two calls return true and the third returns false with `waits` still 2.
        if (waits >= patience_) return false;
        ++waits;
        // Called before the sleep, so a callback that frees the table gives the other process
        // those 20 ms to let go before the next attempt.
        if (onWait) onWait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return true;
    }
    std::vector<std::string> messages;
    int waits = 0;
    std::function<void()> onWait;  // called before each wait

private:
    int patience_;
};

struct CarTable {
    db::Table tblCar{"tblCar"};
    // Sets the folder and the table name but never calls Open, so the index check meets the table
    // as a starting screen would hand it over.
    explicit CarTable(const std::string& dir) {
        tblCar.SetDatabaseName(dir);
        tblCar.SetTableName("car.db");
    }
};

}  // namespace

TEST(DateIndex, CreatedOnTheFirstStartOnlyOverTheThreeFields) {
    TempFolder tmp;
    data::CreateTables(tmp.path(), data::Place::Company, false);
    db::Database sttmdb;
    sttmdb.Params().push_back("path=" + tmp.path());
    std::vector<std::string> statements;
    // Records each statement and also runs it, so the test can count statements while the second
    // check below meets an index that really exists.
    auto run = [&](const std::string& sql) {
        statements.push_back(sql);
        sttmdb.ExecSQL(sql);
    };
    ScriptedPrompt prompt;
    {
        CarTable car(tmp.path());
        data::CheckDateIndex(car.tblCar, run, 1, prompt);
    }
    // Stops the test here if nothing was run, because the next line reads the first element.
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0], "CREATE INDEX trxDate ON CAR (Car_client, Car_Date, Car_Invoice)");
    {
        CarTable car(tmp.path());
        // Without this flag the loop would pass silently when the index is absent.
        bool found = false;
        for (const auto& ix : car.tblCar.IndexDefs()) {
            if (ix.name != "trxDate") continue;
            found = true;
            // The engine names the fields as the table spells them.
            EXPECT_EQ(ix.fields, (std::vector<std::string>{"Car_client", "Car_date", "Car_invoice"}));
        }
        EXPECT_TRUE(found);
        // A new table object over the same folder plays the second start; the statement count must
        // stay at 1.
        data::CheckDateIndex(car.tblCar, run, 1, prompt);
    }
    EXPECT_EQ(statements.size(), 1u) << "a second start runs no statement";
    EXPECT_TRUE(prompt.messages.empty());
    sttmdb.Close();
}

// Another process opens the transaction table exclusively and lets go once
// the screen has begun waiting: the screen shows the message once, in French,
// and the index exists as soon as the table is free.
TEST(DateIndex, WaitsWhileAnotherProgramHoldsTheTable) {
    TempFolder tmp;
    data::CreateTables(tmp.path(), data::Place::Company, false);
    // Lets go of the session's own connections before the fork, so the child does not inherit an
    // open database and this process does not stand in the way of the exclusive open.
    db::Session::Default().DropTemporaryDatabases();
    // Two one-way signals: the child writes to `ready` once it holds the table, and the parent
    // writes to `release` to let it go. Element 0 is the reading end, element 1 the writing end.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // If the child kept this writing end, its own copy would hold the pipe open and its read
        // would not end when the parent goes away.
        close(release[1]);
        int status = 0;
        try {
            db::Table held("held");
            held.SetDatabaseName(tmp.path());
            held.SetTableName("car.DB");
            held.Exclusive = true;
            held.Open();
            (void)!write(ready[1], "x", 1);
            // Held until told, or until the test ends and the pipe closes.
            char go;
            (void)!read(release[0], &go, 1);
            held.Close();
        } catch (...) {
            status = 1;
        }
        // Leaves at once, without the exit handlers and buffered output copied from the parent, so
        // the child does not go on to run or report tests.
        _exit(status);
    }
    // With the parent's copy closed, a child that fails before writing makes the read below return
    // 0, and the test fails instead of blocking.
    close(ready[1]);
    close(release[0]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other program could not open the table";
    close(ready[0]);

    db::Database sttmdb;
    sttmdb.Params().push_back("path=" + tmp.path());
    ScriptedPrompt prompt;
    auto letGo = [&] {
        // Runs on every wait and once more after the check. The -1 marks the descriptor as closed,
        // so only the first call writes and closes.
        if (release[1] < 0) return;
        (void)!write(release[1], "x", 1);
        close(release[1]);
        release[1] = -1;
    };
    // The table is freed only from inside a wait, so the first attempt is bound to meet the lock.
    prompt.onWait = letGo;
    {
        CarTable car(tmp.path());
        data::CheckDateIndex(car.tblCar, sttmdb, 2, prompt);
    }
    // If the check returned without waiting, the child would still be blocked in its read and
    // waitpid would not return.
    letGo();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // One message is expected however many waits were needed.
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], data::LockMessageText(2));
    EXPECT_GT(prompt.waits, 0);
    CarTable car(tmp.path());
    EXPECT_TRUE(data::HasDateIndex(car.tblCar.GetIndexNames()));
    sttmdb.Close();
}

// Each case scripts the result of every attempt. In the last one the patience is 2: attempts 1 and
// 2 are each followed by a wait, attempt 3 fails and the wait is refused, so there are 3 runs, 1
// message, no index, and the final success is not reached.
TEST(AddCarIndex, RetriesOnlyWhileTheTableIsHeld) {
    constexpr int kOk = 0, kOther = -1;
    struct Case {
        const char* name;
        std::vector<int> outcomes;  // per attempt: 0 success, an engine code, -1 another exception
        int patience;
        int runs, messages;
        bool created;
    };
    const std::vector<Case> cases = {
        {"free table", {kOk}, 10, 1, 0, true},
        {"locked then busy then free", {dberr::kRecordLocked, dberr::kTableBusy, kOk}, 10, 3, 1, true},
        {"key violation is dropped", {dberr::kKeyViolation}, 10, 1, 0, false},
        {"other failure is dropped", {kOther}, 10, 1, 0, false},
        {"user gives up", {dberr::kTableBusy, dberr::kTableBusy, dberr::kTableBusy, kOk}, 2, 3, 1, false},
    };
    for (const auto& c : cases) {
        // A copy, because each attempt removes its outcome from the front. A case must list at
        // least as many outcomes as attempts, since reading the front of an empty deque is
        // undefined.
        std::deque<int> outcomes(c.outcomes.begin(), c.outcomes.end());
        int runs = 0;
        auto run = [&](const std::string&) {
            ++runs;
            int o = outcomes.front();
            outcomes.pop_front();
            // Not an engine error, so this case shows that other exceptions also end in a false
            // result instead of leaving AddCarIndex.
            if (o == kOther) throw std::runtime_error("disk full");
            if (o != kOk) throw EDBEngineError(static_cast<std::uint16_t>(o), "car.DB");
        };
        ScriptedPrompt prompt(c.patience);
        bool created = data::AddCarIndex("trxDate", "Car_client, Car_Date, Car_Invoice", run, 1, prompt);
        EXPECT_EQ(created, c.created) << c.name;
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(prompt.messages.size(), static_cast<std::size_t>(c.messages)) << c.name;
    }
}

TEST(AddCarIndex, LockMessageIsEnglishOnlyForLanguageOne) {
    EXPECT_EQ(data::LockMessageText(1),
              "The table to modify is being used by another program.  The system is waiting for it to become "
              "available.");
    // Compares only the first nine characters, so the rest of the French wording can change.
    // Languages 3 and 0 must then give exactly the text of language 2.
    EXPECT_EQ(data::LockMessageText(2).substr(0, 9), "La table ");
    EXPECT_EQ(data::LockMessageText(3), data::LockMessageText(2));
    EXPECT_EQ(data::LockMessageText(0), data::LockMessageText(2));
}
