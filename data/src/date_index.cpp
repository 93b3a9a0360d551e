/*
 * Makes sure the CAR table has its date index. CheckDateIndex looks for the index name in the
 * table's list and, when it is absent, has AddCarIndex run a CREATE INDEX statement through the
 * given runner. While another program holds the table, AddCarIndex tries again for as long as the
 * prompt allows.
 */
#include "norvane/data/date_index.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "norvane/data/tables.h"
#include "norvane/db/session.h"
#include "norvane/db/table.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::data {

bool SleepingLockWait::WaitBeforeRetry(std::chrono::milliseconds pause) {
    // The limit is tested before the sleep, so the total can pass it: with a limit of 1000 ms and
    // pauses of 300 ms, four sleeps happen and the fifth call, at 1200 ms, returns false.
    if (waited_ >= limit_) return false;
    std::this_thread::sleep_for(pause);
    waited_ += pause;
    return true;
}

std::string LockMessageText(int language) {
    if (language == 1)
        return "The table to modify is being used by another program.  "
               "The system is waiting for it to become available.";
    return "La table a modifier est a ce moment utiliser par un autre programme.  "
           "Veuillez patienter pendant que le syst\u00e8m attend que la table soit disponible.";
}

namespace {
bool IsTableHeld(const EDBEngineError& e) {
    // last() needs at least one entry; an error without entries does not count as a lock.
    if (e.errors().empty()) return false;
    const auto code = e.last().code;
    return code == dberr::kRecordLocked || code == dberr::kTableBusy;
}
}  // namespace

bool AddCarIndex(const std::string& indexName, const std::string& fieldList, const SqlRunner& run, int language,
                 LockWaitPrompt& prompt) {
    const std::string sql = "CREATE INDEX " + indexName + " ON CAR (" + fieldList + ")";
    bool messageShown = false;
    for (;;) {
        try {
            run(sql);
            return true;
        } catch (const EDBEngineError& e) {
            // Only a lock leads to another attempt; any other engine error ends the loop with
            // false.
            if (!IsTableHeld(e)) return false;
        } catch (const std::exception&) {
            return false;
        }
        // The message appears at the first lock only, not on each retry.
        if (!messageShown) {
            prompt.ShowLockMessage(LockMessageText(language));
            messageShown = true;
        }
        if (!prompt.WaitBeforeRetry(kLockRetryPause)) return false;
    }
}

// Index names compare without regard to case, as the engine matches them.
bool HasDateIndex(const std::vector<std::string>& indexNames) {
    const std::string wanted = kDateIndexName;
    auto same = [&](const std::string& n) {
        return n.size() == wanted.size() &&
               std::equal(n.begin(), n.end(), wanted.begin(),
                          [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    return std::any_of(indexNames.begin(), indexNames.end(), same);
}

void CheckDateIndex(db::Table& tblCar, const SqlRunner& run, int language, LockWaitPrompt& prompt) {
    if (HasDateIndex(tblCar.GetIndexNames())) return;
    AddCarIndex(kDateIndexName, kDateIndexFields, run, language, prompt);
}

void CheckDateIndex(db::Table& tblCar, db::Database& sttmdb, int language, LockWaitPrompt& prompt) {
    // The lambda may hold sttmdb by reference because it is used only during this call.
    CheckDateIndex(
        tblCar, [&sttmdb](const std::string& sql) { sttmdb.ExecSQL(sql); }, language, prompt);
}

}  // namespace norvane::data
