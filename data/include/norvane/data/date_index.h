#pragma once
// The statements screen lists transactions by date through the index "trxDate"
// of car.DB. A company folder may lack it, so the screen checks at every start
// and creates it, waiting while another program holds the table.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace norvane::db {
class Database;
class Table;
}  // namespace norvane::db

namespace norvane::data {

// What the wait for a busy table shows. The screen implements it with a message
// box and a short wait that keeps its window painted and offers a way out; tests
// answer it directly.
class LockWaitPrompt {
public:
    virtual ~LockWaitPrompt() = default;
    // The lock message, shown once per attempt to create the index; returns when
    // the user has closed it.
    virtual void ShowLockMessage(const std::string& text) = 0;
    // Waits about `pause` before the next attempt. Returns false when the user
    // gives up the wait; the index then stays missing until the next start.
    virtual bool WaitBeforeRetry(std::chrono::milliseconds pause) = 0;
};

// A prompt for programs without a screen: prints nothing, sleeps between
// attempts and gives up after `limit` of waiting.
class SleepingLockWait : public LockWaitPrompt {
public:
    explicit SleepingLockWait(std::chrono::milliseconds limit) : limit_(limit) {}
    void ShowLockMessage(const std::string&) override {}
    bool WaitBeforeRetry(std::chrono::milliseconds pause) override;

private:
    std::chrono::milliseconds limit_;
    std::chrono::milliseconds waited_{0};
};

// The message shown while another program holds the transaction table:
// English for language 1, French for any other value.
std::string LockMessageText(int language);

// Pause between two attempts while the table stays busy.
inline constexpr std::chrono::milliseconds kLockRetryPause{500};

using SqlRunner = std::function<void(const std::string& sql)>;

// Runs "CREATE INDEX <indexName> ON CAR (<fieldList>)" through `run`. While it
// fails because another program holds the table (engine codes 10241, 10243),
// shows the lock message once and tries again after each pause, until it goes
// through or the prompt gives up. Any other failure is dropped: the index stays
// missing and the screen works on without it. Returns whether the index was
// created.
bool AddCarIndex(const std::string& indexName, const std::string& fieldList, const SqlRunner& run, int language,
                 LockWaitPrompt& prompt);

// Whether `indexNames` holds "trxDate" (names compare without regard to case).
bool HasDateIndex(const std::vector<std::string>& indexNames);

// Reads car.db's index list through `tblCar` (a table object that is never
// opened) and, when "trxDate" is missing, creates it on the company database
// `sttmdb`. Errors reading the index list propagate to the caller.
void CheckDateIndex(db::Table& tblCar, db::Database& sttmdb, int language, LockWaitPrompt& prompt);
// The same with the statement run through `run` (a query object of the screen).
void CheckDateIndex(db::Table& tblCar, const SqlRunner& run, int language, LockWaitPrompt& prompt);

}  // namespace norvane::data
