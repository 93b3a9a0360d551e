/*
 * Guards changes to the reference tables with transactions and with checks run from the tables'
 * own events. Starting an insert or edit opens a transaction on the table's database; posting runs
 * the checks, and the commit or rollback follows in the After events. Each page has a second
 * cursor, the probe, that looks at stored rows and locks without moving the cursor the user sees.
 * A refusal tells the screen why and throws EAbort, which stops the operation under way. PointAt
 * must come before the tables are opened, because it gives the databases their folders.
 */
#include "reft/reft_dm.h"

#include <chrono>
#include <thread>

#include "norvane/data/connections.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::reft {

using db::DataSetState;
using db::Field;
using db::Table;
using db::Value;

namespace {

constexpr int kDefaultLockWaitMs = 30000;

// Used until the screen hands in its own way of waiting. The deadline is looked at after a failed
// try, so the call runs at least once; an error other than a held lock goes straight up.
void DefaultLockRetry(const std::function<void()>& call) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(kDefaultLockWaitMs);
    for (;;) {
        try {
            call();
            return;
        } catch (const EDBEngineError& e) {
            if (e.last().code != dberr::kRecordLocked || Clock::now() >= giveUp) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

class NoScreen : public RefScreenPort {
public:
    void Say(int, const std::vector<std::string>&) override {}
    void FocusBox(RefKind, RefBox) override {}
    void RowsChanged(RefKind) override {}
};

// One shared do-nothing port stands in for a missing screen, so screen_ is never null and callers
// need no check.
RefScreenPort* NoScreenPort() {
    static NoScreen none;
    return &none;
}

// These names must match the ones PointAt gives the databases, as the tables find their database
// by alias.
const char* AliasOf(data::Place place) { return place == data::Place::Shared ? "reftsh" : "reftco"; }

// Keeps an empty field apart from 0, which matters for days: 0 is accepted and empty is refused.
std::optional<long long> OptNumber(const Field& f) {
    if (f.IsNull()) return std::nullopt;
    return f.AsValue().asInt();
}

}  // namespace

Treft_dm::Treft_dm(RefScreenPort* screen) : screen_(screen ? screen : NoScreenPort()), lockRetry_(&DefaultLockRetry) {
    for (db::Database* d : {&CompanyDb, &SharedDb}) {
        d->SetTransIsolation(db::Isolation::DirtyRead);
        d->KeepConnection = true;
    }
    for (const RefTableInfo& info : AllRefTables()) {
        Page& p = pages_[Index(info.kind)];
        const std::string n = std::to_string(Index(info.kind) + 1);
        p.table.Name = "Table" + n;
        p.probe.Name = "Probe" + n;
        for (Table* t : {&p.table, &p.probe}) {
            t->SetDatabaseName(AliasOf(info.place));
            t->SetTableName(info.table);
        }
        const RefKind k = info.kind;
        Table& t = p.table;
        t.BeforeInsert = [this, k](Table&) { BeforeInsert(k); };
        t.BeforeEdit = [this, k](Table&) { BeforeEdit(k); };
        t.AfterEdit = [this, k](Table&) { AfterEdit(k); };
        t.BeforePost = [this, k](Table&) { BeforePost(k); };
        t.AfterPost = [this, k](Table&) { AfterPost(k); };
        t.AfterCancel = [this, k](Table&) { AfterCancel(k); };
        t.BeforeDelete = [this, k](Table&) { BeforeDelete(k); };
        t.AfterDelete = [this, k](Table&) { AfterDelete(k); };
    }
}

Treft_dm::~Treft_dm() {
    try {
        CloseAll();
    } catch (...) {
        // Closing while the module goes away: nothing left to tell.
    }
}

void Treft_dm::AttachScreen(RefScreenPort* screen) { screen_ = screen ? screen : NoScreenPort(); }

// The root and the code are kept for FirstClientUsing, which needs the root to find other
// companies' folders and the code to skip the open one.
void Treft_dm::PointAt(const std::string& dataRoot, const std::string& companyCode) {
    dataRoot_ = dataRoot;
    companyCode_ = companyCode;
    data::PointDatabase(CompanyDb, "reftco", data::CompanyDirectory(dataRoot, companyCode));
    data::PointDatabase(SharedDb, "reftsh", ToForwardSlashes(dataRoot));
    for (db::Database* d : {&CompanyDb, &SharedDb}) d->SetTransIsolation(db::Isolation::DirtyRead);
}

db::Database& Treft_dm::DatabaseOf(RefKind kind) {
    return InfoOf(kind).place == data::Place::Shared ? SharedDb : CompanyDb;
}

// Lists the tables in page order. The probes are left out, since the first check that needs one
// opens it.
std::vector<Table*> Treft_dm::OpenOrder() {
    std::vector<Table*> order;
    for (Page& p : pages_) order.push_back(&p.table);
    return order;
}

void Treft_dm::CloseAll() {
    for (Page& p : pages_) {
        p.table.AfterCancel = nullptr;  // closing drops a pending change without its hook
        if (p.table.Active()) {
            if (p.table.State() == DataSetState::Insert || p.table.State() == DataSetState::Edit) p.table.Cancel();
            p.table.Close();
        }
        if (p.probe.Active()) p.probe.Close();
    }
    // Disconnecting ends a transaction still open without committing it.
    for (db::Database* d : {&CompanyDb, &SharedDb}) {
        if (!d->Connected()) continue;
        if (d->InTransaction()) d->Rollback();
        d->Close();
    }
}

RefRow Treft_dm::RowOf(RefKind kind) {
    const RefTableInfo& info = InfoOf(kind);
    Table& t = TableOf(kind);
    RefRow row;
    const Field& code = t.FieldByName(info.codeField);
    if (info.numberCode)
        row.number = OptNumber(code);
    else
        row.code = code.AsString();
    row.name = t.FieldByName(info.nameField).AsString();
    if (info.daysField) row.days = OptNumber(t.FieldByName(info.daysField));
    return row;
}

// ---- clients that use a code ------------------------------------------------

std::optional<ClientUse> Treft_dm::ClientIn(const std::string& directory, RefKind kind, const Value& value) {
    Table clients("Clients");
    clients.SetDatabaseName(directory);
    clients.SetTableName(data::tbl::kCli);
    clients.ReadOnly = true;
    clients.Open();
    std::optional<ClientUse> use;
    // An account may sit in any of three client fields, so they are searched in turn and the first
    // hit ends the search.
    for (const char* field : InfoOf(kind).clientFields) {
        if (clients.Locate({field}, {value})) {
            use = ClientUse{{}, clients.FieldByName("Cli_code").AsString(), clients.FieldByName("Cli_name").AsString()};
            break;
        }
    }
    clients.Close();
    return use;
}

// Looks in the open company first and leaves companyCode empty for a hit there, which RefuseIfUsed
// relies on. Other companies are searched when the table is a shared one.
std::optional<ClientUse> Treft_dm::FirstClientUsing(RefKind kind, const Value& value) {
    if (auto use = ClientIn("reftco", kind, value)) return use;
    if (InfoOf(kind).place != data::Place::Shared) return std::nullopt;
    // Terms and territories are shared by every company of the data folder.
    Table companies("Companies");
    companies.SetDatabaseName("reftsh");
    companies.SetTableName(data::tbl::kComp);
    if (!companies.Exists()) return std::nullopt;
    companies.ReadOnly = true;
    companies.Open();
    // The codes are gathered first, so that the company table is closed before the client tables
    // are opened one by one.
    std::vector<std::string> codes;
    for (companies.First(); !companies.Eof(); companies.Next()) {
        const std::string code = companies.FieldByName("Comp_Code").AsString();
        if (!code.empty() && code != companyCode_) codes.push_back(code);
    }
    companies.Close();
    for (const std::string& code : codes) {
        const std::string dir = data::CompanyDirectory(dataRoot_, code);
        if (!db::Database::IsDataDirectory(dir)) continue;
        if (auto use = ClientIn(dir, kind, value)) {
            use->companyCode = code;
            return use;
        }
    }
    return std::nullopt;
}

// ---- transactions ------------------------------------------------------------

void Treft_dm::BeforeInsert(RefKind k) {
    // A transaction still open on this database is rolled back, so the new one starts with nothing
    // uncommitted in it.
    db::Database& d = DatabaseOf(k);
    if (d.InTransaction()) d.Rollback();
    d.StartTransaction();
}

void Treft_dm::BeforeEdit(RefKind k) {
    // Another user changing this row holds its lock until they save or
    // cancel: say so now, and stay on the row, rather than fail on the lock.
    if (HeldByAnotherUser(k)) {
        screen_->Say(msg::kRowHeld);
        throw EAbort();
    }
    // Comes after the lock check, so an edit refused above starts no transaction.
    BeforeInsert(k);
}

bool Treft_dm::HeldByAnotherUser(RefKind k) {
    Page& p = pages_[Index(k)];
    if (p.table.IsEmpty()) return false;
    // The second cursor takes the row's lock for a moment: it gets it only
    // when nobody else holds it, and gives it back at once.
    if (!p.probe.Active()) p.probe.Open();
    if (!p.probe.FindKey({p.table.FieldByName(InfoOf(k).codeField).AsValue()})) return false;
    try {
        p.probe.Edit();
    } catch (const EDBEngineError& e) {
        if (e.last().code == dberr::kRecordLocked) return true;
        throw;
    }
    p.probe.Cancel();
    return false;
}

// Remembers the row as the edit found it, for CheckNotOverwritten and for the rename check in
// BeforePost. Calculated fields are skipped because they are not stored.
void Treft_dm::AfterEdit(RefKind k) {
    Page& p = pages_[Index(k)];
    p.asRead.clear();
    for (const auto& f : p.table.Fields())
        if (!f->Calculated()) p.asRead.emplace_back(f->FieldName(), f->AsValue());
}

// Runs the commit or rollback that ends a change, waiting out locks through lockRetry_. A failure
// other than a held lock goes up with the transaction as it stands.
void Treft_dm::EndChange(RefKind k, const std::function<void()>& call) {
    db::Database& d = DatabaseOf(k);
    try {
        lockRetry_(call);
    } catch (const EDBEngineError& e) {
        if (e.last().code != dberr::kRecordLocked) throw;
        // The user stopped waiting: end the transaction so that no lock of
        // ours stays behind; nothing was kept.
        if (d.InTransaction()) d.Rollback();
        screen_->Say(msg::kSaveWaitStopped);
        throw EAbort();
    }
}

// The row is written but not yet committed when this runs. If the commit is given up, EndChange
// throws and the list is not refilled.
void Treft_dm::AfterPost(RefKind k) {
    pages_[Index(k)].asRead.clear();
    db::Database& d = DatabaseOf(k);
    EndChange(k, [&d] { d.Commit(); });
    screen_->RowsChanged(k);
}

void Treft_dm::AfterCancel(RefKind k) {
    pages_[Index(k)].asRead.clear();
    db::Database& d = DatabaseOf(k);
    EndChange(k, [&d] {
        if (d.InTransaction()) d.Rollback();
    });
}

void Treft_dm::AfterDelete(RefKind k) {
    db::Database& d = DatabaseOf(k);
    EndChange(k, [&d] { d.Commit(); });
    screen_->RowsChanged(k);
}

// ---- save --------------------------------------------------------------------

void Treft_dm::Reject(RefKind k, int line, RefBox box, const std::vector<std::string>& args) {
    screen_->Say(line, args);
    screen_->FocusBox(k, box);
    // Callers count on this throw: the code after a Reject runs only for a row that passed.
    throw EAbort();
}

// The row's own values are checked before any table is searched. An insert ends after the
// uniqueness check, because it has no earlier state to compare with.
void Treft_dm::BeforePost(RefKind k) {
    const RefTableInfo& info = InfoOf(k);
    if (auto r = CheckRow(info, RowOf(k))) Reject(k, r->messageLine, r->box);
    CheckUnique(k);
    Page& p = pages_[Index(k)];
    if (p.table.State() != DataSetState::Edit) return;
    CheckNotOverwritten(k);
    if (info.codeMadeByEngine) {
        // Clients keep a format by its name: a new name would leave them
        // pointing at none.
        std::string before;
        for (const auto& [name, v] : p.asRead)
            if (name == info.nameField) before = v.asText();
        // A format "Standard" saved with its name unchanged skips the client search; renamed to
        // "Plain", it is refused while a client holds "Standard".
        if (before != p.table.FieldByName(info.nameField).AsString())
            RefuseIfUsed(k, Value(before), msg::kFormatRenameInUse);
    }
}

void Treft_dm::CheckUnique(RefKind k) {
    const RefTableInfo& info = InfoOf(k);
    Page& p = pages_[Index(k)];
    if (!p.probe.Active()) p.probe.Open();
    if (info.codeMadeByEngine) {
        // Two formats of one name could not be told apart on the client screen.
        const std::string name = p.table.FieldByName(info.nameField).AsString();
        // While editing, the hit may be the row itself, which its number tells: giving format 2
        // the name of format 1 is refused, saving format 1 under its own name is not.
        if (p.probe.Locate({info.nameField}, {Value(name)}) &&
            (p.table.State() == DataSetState::Insert ||
             !(p.probe.FieldByName(info.codeField).AsValue() == p.table.FieldByName(info.codeField).AsValue())))
            Reject(k, msg::kFormatNameExists, RefBox::Name);
        return;
    }
    // Codes are compared on insert alone, since the screen keeps the code box disabled for a
    // stored row.
    if (p.table.State() == DataSetState::Insert && p.probe.FindKey({p.table.FieldByName(info.codeField).AsValue()}))
        Reject(k, msg::kCodeExists, RefBox::Code);
}

// Saving writes the whole row. If another user saved or deleted it after our
// edit began, writing now would silently undo their change, so the save is
// refused and the user told to cancel, look at the row as it is and redo it.
void Treft_dm::CheckNotOverwritten(RefKind k) {
    Page& p = pages_[Index(k)];
    if (p.asRead.empty()) return;
    const std::string codeField = InfoOf(k).codeField;
    // The row is looked up by the code it had when the edit began, not by what the box holds now.
    Value key;
    for (const auto& [name, v] : p.asRead)
        if (name == codeField) key = v;
    if (!p.probe.Active()) p.probe.Open();
    bool same = p.probe.FindKey({key});
    if (same) {
        // Rereads the row, as the probe may still hold values from an earlier look.
        p.probe.Refresh();
        for (const auto& [name, v] : p.asRead) {
            Field* now = p.probe.FindField(name);
            if (now && !(now->AsValue() == v)) {
                same = false;
                break;
            }
        }
    }
    if (!same) {
        screen_->Say(msg::kRowChangedMeanwhile);
        throw EAbort();
    }
}

// ---- delete --------------------------------------------------------------------

void Treft_dm::RefuseIfUsed(RefKind k, const Value& value, int line) {
    // An empty name is no format a client can have chosen.
    if (value.isNull() || (value.isText() && value.asText().empty())) return;
    const auto use = FirstClientUsing(k, value);
    if (!use) return;
    // The company is named when a client of another company blocks a deletion. Otherwise the line
    // is shown as it came, with the value, client code and client name as its arguments.
    if (use->companyCode.empty() || line != msg::kUsedByClient) {
        screen_->Say(line, {value.asText(), use->clientCode, use->clientName});
    } else {
        screen_->Say(msg::kUsedByClientOfCompany, {value.asText(), use->clientCode, use->clientName, use->companyCode});
    }
    throw EAbort();
}

void Treft_dm::BeforeDelete(RefKind k) {
    db::Database& d = DatabaseOf(k);
    if (d.InTransaction()) d.Rollback();
    const RefTableInfo& info = InfoOf(k);
    Table& t = TableOf(k);
    // Clients keep an invoice format by its name, every other code as it is.
    const Field& key = t.FieldByName(info.codeMadeByEngine ? info.nameField : info.codeField);
    RefuseIfUsed(k, key.AsValue(), msg::kUsedByClient);
    // Begun after the client check, so a refused deletion leaves no transaction open; AfterDelete
    // commits it.
    lockRetry_([&d] { d.StartTransaction(); });
}

}  // namespace norvane::reft
