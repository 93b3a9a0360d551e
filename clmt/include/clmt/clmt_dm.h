#pragma once
// Tclmt_dm: the client cursor and the tables the client rules consult. Every
// change to a client goes through the hooks of Table1: each insert, edit and
// delete runs in its own transaction of Database1; a new client gets its
// defaults; every save is checked against the reference tables; a client with
// transactions cannot be deleted; and the values the screen keeps in controls
// of its own are carried between the screen and the record.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clmt/client_rules.h"
#include "clmt/client_screen_port.h"
#include "norvane/data/readers.h"
#include "norvane/db/db.h"

namespace norvane::clmt {

class Tclmt_dm {
public:
    // Runs a commit, rollback or transaction start, repeating it while it meets
    // another user's record lock. The screen installs the frame's protocol
    // (with its error dialog and its wait box); the default one pauses between
    // attempts and gives up after `kDefaultLockWaitMs` by letting the lock
    // error through.
    using LockRetry = std::function<void(const std::function<void()>& call)>;
    static constexpr int kDefaultLockWaitMs = 30000;

    // The screen is attached when it is built (the module builds the data
    // module first); until then the hooks talk to no screen.
    explicit Tclmt_dm(ClientScreenPort* screen = nullptr);
    void AttachScreen(ClientScreenPort* screen);
    ~Tclmt_dm();
    Tclmt_dm(const Tclmt_dm&) = delete;
    Tclmt_dm& operator=(const Tclmt_dm&) = delete;

    // Points the company connection at `companyDir` and the shared tables at
    // `sharedDir` (before the screen opens the tables).
    void PointAt(const std::string& companyDir, const std::string& sharedDir);
    const std::string& SharedDir() const { return sharedDir_; }
    const std::string& CompanyDir() const { return companyDir_; }

    void SetLockRetry(LockRetry retry) { lockRetry_ = std::move(retry); }
    // The protocol without a screen: pauses between attempts, never asks.
    static void DefaultLockRetry(const std::function<void()>& call);
    // Runs `call` under the installed lock-retry protocol.
    void UnderLockRetry(const std::function<void()>& call);

    // Whether `value` is a key of a reference table: "arterr.db" is looked up in
    // the shared directory, any other name in the company's.
    bool CodeExists(const std::string& tableName, const norvane::db::Value& value);
    // The reference lookups the save rules and the leave checks use.
    ReferenceLookups& Refs();

    // Current row of the control record (ctrl.DB, ivctrl.DB); an empty table
    // answers empty texts.
    std::string ControlText(norvane::db::Table& table, const std::string& field);

    // The hooks, public so that the screen and tests can call them as the cursor does.
    void Table1BeforeInsert(norvane::db::Table&);
    void Table1NewRecord(norvane::db::Table&);
    void Table1AfterInsert(norvane::db::Table&);
    void Table1BeforeEdit(norvane::db::Table&);
    void Table1AfterEdit(norvane::db::Table&);
    void Table1BeforePost(norvane::db::Table&);
    void Table1AfterPost(norvane::db::Table&);
    void Table1AfterCancel(norvane::db::Table&);
    void Table1BeforeDelete(norvane::db::Table&);
    void Table1AfterDelete(norvane::db::Table&);
    void Table1AfterScroll(norvane::db::Table&);
    void Table1CalcFields(norvane::db::Table&);

    // Detaches the rollback hook (the screen's Exit cancels without it).
    void DetachAfterCancel();

    norvane::db::Database Database1{"ppclmt"};
    norvane::db::Table Table1{"Table1"};  // cli.DB, the client on screen
    norvane::db::Table Table2{"Table2"};  // cli.DB, existence lookups
    norvane::db::Table Table3{"Table3"};  // ivctrl.DB
    norvane::db::Table Table4{"Table4"};  // ctrl.DB
    norvane::db::Table Table5{"Table5"};  // scratch lookups
    norvane::db::Table Arterms_table{"Arterms_table"};
    norvane::db::Table territory{"territory"};
    norvane::db::Table glm{"glm"};
    norvane::db::Table car_table{"car_table"};  // car.DB, detail of Table1
    norvane::db::Table fafrm1{"fafrm1"};

    // Every table in the order the screen opens them.
    std::vector<norvane::db::Table*> OpenOrder();
    // Closes every table and the connection.
    void CloseAll();

private:
    class Lookups;
    void Reject(const Rejection& r);
    void CheckNotOverwritten();
    void AfterChangeEnds(const std::function<void()>& call);
    // Whether another user holds the lock of the client `t` stands on.
    bool HeldByAnotherUser(norvane::db::Table& t);

    ClientScreenPort* screen_;
    std::string companyDir_, sharedDir_;
    LockRetry lockRetry_;
    std::unique_ptr<Lookups> lookups_;
    // The stored record as it was when the edit began, to notice another
    // user's save in between.
    std::vector<std::pair<std::string, norvane::db::Value>> asRead_;
    // The save rules' view of Table1's record, read and written back.
    norvane::data::ClientReader client_ = norvane::data::MakeClientReader();
    bool inScroll_ = false;
};

// The numeric kinds a new client's empty fields are zeroed for.
bool IsNumericField(const norvane::db::Field& f);

}  // namespace norvane::clmt
