/*
 * Keeps the client table and its rules in step with the screen, through hooks on Table1 that put
 * each insert, edit and deletion in a transaction. The Before hooks roll back a leftover
 * transaction, and those for edits and deletions also check that the change is allowed. Saving
 * merges the screen's values into the record and validates it; the After hooks then commit or roll
 * back under the lock retry. Table2, a second cursor on the same client table, tests locks, finds
 * clients and compares stored values. A hook refuses an operation by telling the user through
 * screen_ and throwing EAbort.
 */
#include "clmt/clmt_dm.h"

#include <chrono>
#include <thread>

#include "clmt/norvane_currency_field.h"
#include "clmt/pick_lists.h"
#include "norvane/rtl/date.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::clmt {

using norvane::db::DataSetState;
using norvane::db::Field;
using norvane::db::FieldType;
using norvane::db::Table;
using norvane::db::Value;

// The call runs at least once, because the deadline is looked at only after a failure. With a wait
// of 120 ms and attempts that fail at once, for example, it tries at about 0, 50, 100 and 150 ms,
// and the last failure goes to the caller. The call may run several times, so it must be
// repeatable after a lock error.
void Tclmt_dm::DefaultLockRetry(const std::function<void()>& call) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(Tclmt_dm::kDefaultLockWaitMs);
    for (;;) {
        try {
            call();
            return;
        } catch (const norvane::EDBEngineError& e) {
            // Only a record lock is worth waiting for. Another engine error is passed on at the
            // first attempt.
            if (e.last().code != norvane::dberr::kRecordLocked || Clock::now() >= giveUp) throw;
        }
        // Another user holds the record: wait for them rather than spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

namespace {

// Tests for null before reading, so that callers can tell an empty field from a stored 0.
std::optional<int> OptInt(const Field& f) {
    if (f.IsNull()) return std::nullopt;
    return f.AsInteger();
}

// The reverse of OptInt: no value empties the field instead of storing 0.
void SetOptInt(Field& f, std::optional<int> v) {
    if (v)
        f.SetAsInteger(*v);
    else
        f.Clear();
}

}  // namespace

// Calculated fields are refused because Table1AfterInsert writes 0 into the empty fields accepted
// here, and a calculated field is not data to fill in.
bool IsNumericField(const Field& f) {
    switch (f.DataType()) {
        case FieldType::Integer:
        case FieldType::Float:
        case FieldType::Money:
            return !f.Calculated();
        default:
            return false;
    }
}

// Reference lookups through the data module's cursors.
class Tclmt_dm::Lookups : public ReferenceLookups {
public:
    explicit Lookups(Tclmt_dm& dm) : dm_(dm) {}
    bool SalesRepExists(const std::string& code) override { return dm_.CodeExists("slsm.db", code); }
    bool TerritoryExists(const std::string& code) override { return dm_.CodeExists("arterr.db", code); }
    // Nothing found and nothing stored are different answers: nullopt means that the code is empty
    // or unknown, while a row with empty days means that the terms exist without a number of days.
    std::optional<TermsRow> FindTerms(std::optional<int> code) override {
        if (!code) return std::nullopt;
        Table& t = dm_.Arterms_table;
        if (!t.Active()) t.Open();
        if (!t.FindKey({Value(*code)})) return std::nullopt;
        return TermsRow{OptInt(t.FieldByName("Arterms_days"))};
    }
    // Moves Table2, which HeldByAnotherUser and CheckNotOverwritten also use, so neither can count
    // on where the cursor was left.
    bool ClientExists(const std::string& code) override {
        Table& t = dm_.Table2;
        if (!t.Active()) t.Open();
        return t.FindKey({Value(code)});
    }
    bool AccountExists(int account) override {
        Table& t = dm_.glm;
        if (!t.Active()) t.Open();
        return t.FindKey({Value(account)});
    }

private:
    Tclmt_dm& dm_;
};

namespace {

// Stands in for the screen while none is attached.
class NoScreen : public ClientScreenPort {
public:
    // As in the form's lists, -1 means no selection.
    int PriceListIndex() const override { return -1; }
    void SetPriceListIndex(int) override {}
    int CurrencyIndex() const override { return -1; }
    void SetCurrencyIndex(int) override {}
    std::string ShipViaText() const override { return {}; }
    void SetShipViaText(const std::string&) override {}
    int Copies() const override { return 1; }
    void SetCopies(int) override {}
    std::string FormatText() const override { return {}; }
    void SelectFormat(const std::string&) override {}
    std::string BoxText(ClientBox) const override { return {}; }
    bool CodeBoxEnabled() const override { return false; }
    std::string IntlSetting() const override { return "N"; }
    void ShowPage(Page) override {}
    void FocusControl(ClientBox) override {}
    void FocusNavigator() override {}
    void SelectCodeText() override {}
    void ShowMessage(int, Box) override {}
    void ShowNotice(const std::string&, const std::string&) override {}
    void DisplayCurrencyChanged(int) override {}
};

// The object has no state, so one can serve several modules. The caller does not own it and must
// not delete it.
ClientScreenPort* NoScreenPort() {
    static NoScreen none;
    return &none;
}

}  // namespace

void Tclmt_dm::AttachScreen(ClientScreenPort* screen) { screen_ = screen ? screen : NoScreenPort(); }

Tclmt_dm::Tclmt_dm(ClientScreenPort* screen)
    : screen_(screen ? screen : NoScreenPort()),
      lockRetry_(&Tclmt_dm::DefaultLockRetry),
      lookups_(std::make_unique<Lookups>(*this)) {
    Database1.SetTransIsolation(norvane::db::Isolation::DirtyRead);
    Database1.KeepConnection = true;

    Table1.SetTableName("cli.DB");
    Table1.AddCalcField("Ship_via_string", FieldType::String, 40);
    // The record is calculated when it is read, not again on every keystroke.
    Table1.AutoCalcFields = false;
    for (const char* f : {"Cli_current_bal", "Cli_last_sale", "Cli_sales_mth", "Cli_sales_ytd"})
        InstallNorvaneCurrencyField(Table1, f);
    Table2.SetTableName("cli.DB");
    Table3.SetTableName("ivctrl.DB");
    Table4.SetTableName("ctrl.DB");
    Arterms_table.SetTableName("arterms.db");
    territory.SetTableName("arterr.db");
    glm.SetTableName("glm.db");
    fafrm1.SetTableName("Fafrm1.db");
    car_table.SetTableName("car.DB");
    // Ties car_table to the current row of Table1: it shows only the rows whose Car_client equals
    // Cli_code. Table1BeforeDelete relies on this, as an empty cursor then means that this client
    // has no transactions.
    car_table.SetIndexFieldNames("Car_client");
    car_table.SetMasterSource(&Table1);
    car_table.SetMasterFields("Cli_code");

    // Turns a member function into a table event. The closures hold this, so the module must stay
    // at the same address as long as the tables can fire.
    auto hook = [this](void (Tclmt_dm::*fn)(Table&)) { return [this, fn](Table& t) { (this->*fn)(t); }; };
    Table1.BeforeInsert = hook(&Tclmt_dm::Table1BeforeInsert);
    Table1.OnNewRecord = hook(&Tclmt_dm::Table1NewRecord);
    Table1.AfterInsert = hook(&Tclmt_dm::Table1AfterInsert);
    Table1.BeforeEdit = hook(&Tclmt_dm::Table1BeforeEdit);
    Table1.AfterEdit = hook(&Tclmt_dm::Table1AfterEdit);
    Table1.BeforePost = hook(&Tclmt_dm::Table1BeforePost);
    Table1.AfterPost = hook(&Tclmt_dm::Table1AfterPost);
    Table1.AfterCancel = hook(&Tclmt_dm::Table1AfterCancel);
    Table1.BeforeDelete = hook(&Tclmt_dm::Table1BeforeDelete);
    Table1.AfterDelete = hook(&Tclmt_dm::Table1AfterDelete);
    Table1.AfterScroll = hook(&Tclmt_dm::Table1AfterScroll);
    Table1.OnCalcFields = hook(&Tclmt_dm::Table1CalcFields);
}

Tclmt_dm::~Tclmt_dm() {
    try {
        CloseAll();
    } catch (...) {
        // Closing while the module goes away: nothing left to tell.
    }
}

// Sets names and parameters but opens nothing. The old parameters are cleared first, so that a
// second call does not leave two paths. Table5 is not set here because CodeExists points it anew
// for each lookup.
void Tclmt_dm::PointAt(const std::string& companyDir, const std::string& sharedDir) {
    companyDir_ = companyDir;
    sharedDir_ = sharedDir;
    Database1.Params().clear();
    Database1.Params().push_back("path=" + companyDir);
    Database1.SetTransIsolation(norvane::db::Isolation::DirtyRead);
    for (Table* t : {&Table1, &Table2, &Table3, &Table4, &glm, &fafrm1}) t->SetDatabaseName("ppclmt");
    Arterms_table.SetDatabaseName(sharedDir);
    territory.SetDatabaseName(sharedDir);
    car_table.SetDatabaseName(companyDir);
}

// Table1 comes before car_table, which is its detail. Table5 is absent because CodeExists opens
// and closes it itself.
std::vector<Table*> Tclmt_dm::OpenOrder() {
    return {&Table1, &Table2, &Table3, &Table4, &glm, &fafrm1, &Arterms_table, &territory, &car_table};
}

// The detail car_table is closed before its master Table1. Tables that are not open are skipped,
// so this can be called at any stage and more than once.
void Tclmt_dm::CloseAll() {
    for (Table* t :
         {&fafrm1, &car_table, &Table1, &Table2, &Arterms_table, &Table3, &Table4, &territory, &glm, &Table5})
        if (t->Active()) t->Close();
    // Disconnecting ends a transaction still open without committing it.
    if (Database1.Connected()) {
        if (Database1.InTransaction()) Database1.Rollback();
        Database1.Close();
    }
}

void Tclmt_dm::UnderLockRetry(const std::function<void()>& call) { lockRetry_(call); }

// After this, a cancel no longer rolls back or moves the focus. A transaction still open is then
// ended by the next insert, edit or delete hook, or by CloseAll.
void Tclmt_dm::DetachAfterCancel() { Table1.AfterCancel = nullptr; }

ReferenceLookups& Tclmt_dm::Refs() { return *lookups_; }

// Table5 is shared by the tables looked up this way, so it is closed before its names change; this
// also clears up after a lookup that threw halfway. Territories are in the shared folder, other
// codes with the company.
bool Tclmt_dm::CodeExists(const std::string& tableName, const Value& value) {
    Table5.Close();
    Table5.SetDatabaseName(tableName == "arterr.db" ? sharedDir_ : std::string("ppclmt"));
    Table5.SetTableName(tableName);
    Table5.Open();
    const bool found = Table5.FindKey({value});
    Table5.Close();
    return found;
}

// Reads the first row only and leaves the table there. A closed table, an empty one and an unknown
// field all give an empty string, just as an empty value does.
std::string Tclmt_dm::ControlText(Table& table, const std::string& field) {
    if (!table.Active()) return {};
    table.First();
    if (table.Eof()) return {};
    Field* f = table.FindField(field);
    return f ? f->AsString() : std::string();
}

// ---- transactions ----------------------------------------------------------

void Tclmt_dm::Table1BeforeInsert(Table&) {
    // Ends what an unfinished change may have left open, so that its writes are not committed
    // together with this one.
    if (Database1.InTransaction()) Database1.Rollback();
    Database1.StartTransaction();
}

void Tclmt_dm::Table1BeforeEdit(Table& t) {
    // Another user changing this client holds its lock until they save or
    // cancel: say so now, and stay on the client, rather than let the edit
    // fail on the lock.
    if (HeldByAnotherUser(t)) {
        screen_->ShowMessage(msg::kClientHeld, Box::Information);
        throw norvane::EAbort();
    }
    Table1BeforeInsert(t);
}

// The first field must be the key, as it is what Table2 searches by. An empty table or a row that
// is gone counts as not held; CheckNotOverwritten catches the missing row when the user saves.
bool Tclmt_dm::HeldByAnotherUser(Table& t) {
    if (t.IsEmpty()) return false;
    // The second cursor takes the record's lock for a moment: it gets it only
    // when nobody else holds it, and gives it back at once.
    if (!Table2.Active()) Table2.Open();
    if (!Table2.FindKey({t.Fields().front()->AsValue()})) return false;
    try {
        Table2.Edit();
    } catch (const norvane::EDBEngineError& e) {
        if (e.last().code == norvane::dberr::kRecordLocked) return true;
        throw;
    }
    Table2.Cancel();
    return false;
}

// Keeps the record as it stood when the edit began, as the base for CheckNotOverwritten.
// Calculated fields are left out because they are not stored.
void Tclmt_dm::Table1AfterEdit(Table& t) {
    asRead_.clear();
    for (const auto& f : t.Fields())
        if (!f->Calculated()) asRead_.emplace_back(f->FieldName(), f->AsValue());
}

// The page and focus move only when the call went through. Errors other than a lock pass on
// unchanged, and this method then leaves the transaction as it is.
void Tclmt_dm::AfterChangeEnds(const std::function<void()>& call) {
    try {
        UnderLockRetry(call);
    } catch (const norvane::EDBEngineError& e) {
        if (e.last().code != norvane::dberr::kRecordLocked) throw;
        // The user stopped waiting for a commit: end the transaction, so that
        // no lock of ours stays behind, and say that nothing was kept.
        if (Database1.InTransaction()) Database1.Rollback();
        screen_->ShowNotice(
            "The change could not be completed because another user kept the client file "
            "locked. It has not been saved.",
            "La modification n'a pas pu être terminée, car un autre utilisateur a gardé le "
            "fichier des clients verrouillé. Elle n'a pas été enregistrée.");
        throw norvane::EAbort();
    }
    screen_->ShowPage(Page::General);
    screen_->FocusNavigator();
}

void Tclmt_dm::Table1AfterPost(Table&) {
    asRead_.clear();
    AfterChangeEnds([this] { Database1.Commit(); });
}

void Tclmt_dm::Table1AfterDelete(Table&) {
    AfterChangeEnds([this] { Database1.Commit(); });
}

void Tclmt_dm::Table1AfterCancel(Table&) {
    asRead_.clear();
    AfterChangeEnds([this] {
        if (Database1.InTransaction()) Database1.Rollback();
    });
}

// ---- new client ------------------------------------------------------------

void Tclmt_dm::Table1NewRecord(Table& t) {
    // Index 0 is the first price list and matches the 1 that Table1AfterInsert stores in
    // Cli_price_list.
    screen_->SetPriceListIndex(0);
    screen_->SetCurrencyIndex(0);
    t.FieldByName("Cli_email_statement").SetAsBoolean(false);
    t.FieldByName("Cli_email_invoice").SetAsBoolean(false);
    for (const char* f : {"Cli_accnt1", "Cli_accnt2", "Cli_accnt3"}) t.FieldByName(f).SetAsInteger(0);
    // The default comes from the first control record. Without one the field is cleared, while the
    // box still gets a number from ClampCopies.
    std::optional<int> copies;
    if (Table4.Active()) {
        Table4.First();
        if (!Table4.Eof()) copies = OptInt(Table4.FieldByName("Ctrl_ArCopies"));
    }
    SetOptInt(t.FieldByName("Cli_copies"), copies);
    screen_->SetCopies(ClampCopies(copies));
}

void Tclmt_dm::Table1AfterInsert(Table& t) {
    // Only fields that are still null get a 0, so values already set, such as the copies, are
    // kept.
    for (const auto& f : t.Fields())
        if (IsNumericField(*f) && f->IsNull()) f->SetAsInteger(0);
    t.FieldByName("Cli_date_created").SetAsDate(norvane::Today());
    t.FieldByName("Cli_price_list").SetAsInteger(1);
    screen_->SetShipViaText("");
    for (const char* f : {"Cli_po_req", "Cli_credit_hold", "Cli_block_orders"}) t.FieldByName(f).SetAsBoolean(false);
    t.FieldByName("Cli_language").SetAsString("1");
}

// ---- save ------------------------------------------------------------------

void Tclmt_dm::Reject(const Rejection& r) {
    if (r.messageLine >= 0) screen_->ShowMessage(r.messageLine, r.box);
    if (r.page != Page::None) screen_->ShowPage(r.page);
    if (r.focus != ClientBox::None) screen_->FocusControl(r.focus);
    throw norvane::EAbort();
}

void Tclmt_dm::Table1BeforePost(Table& t) {
    ClientValues rec = client_.Read(t);

    ScreenValues screen;
    screen.editingExisting = t.State() == DataSetState::Edit;
    screen.codeBoxEnabled = screen_->CodeBoxEnabled();
    screen.shipVia = screen_->ShipViaText();
    screen.priceListIndex = screen_->PriceListIndex();
    screen.currencyIndex = screen_->CurrencyIndex();
    screen.account1Text = screen_->BoxText(ClientBox::Account1);
    screen.account2Text = screen_->BoxText(ClientBox::Account2);
    screen.account3Text = screen_->BoxText(ClientBox::Account3);
    screen.copies = screen_->Copies();
    screen.formatText = screen_->FormatText();
    screen.intlSetting = screen_->IntlSetting();

    const auto verdict = ValidateClientSave(rec, screen, *lookups_);

    // What the rules filled in (due days from the terms, the screen's lists)
    // goes into the record; unchanged fields stay unchanged.
    client_.Write(rec, t);

    // The record was written before this refusal, so the values filled in by the rules are there
    // even when the save is refused. Only an edit has an earlier stored row to compare with.
    if (verdict) Reject(*verdict);
    if (t.State() == DataSetState::Edit) CheckNotOverwritten();
}

// Saving writes the whole record. If another user saved this client after our
// edit began, writing now would silently undo their change (or ours would be
// lost if theirs came later), so the save is refused and the user told to
// cancel, look at the record as it is now and make the change again.
void Tclmt_dm::CheckNotOverwritten() {
    if (asRead_.empty()) return;
    std::string code;
    // Takes the code as it was read, not as it stands in the record now, so the stored row is
    // found even if the user has changed the code.
    for (const auto& [name, v] : asRead_)
        if (name == Table1.Fields().front()->FieldName()) code = v.asText();
    if (!Table2.Active()) Table2.Open();
    bool same = Table2.FindKey({Value(code)});
    if (same) {
        Table2.Refresh();
        for (const auto& [name, v] : asRead_) {
            Field* now = Table2.FindField(name);
            // Fields that Table2 does not have are passed over, and one differing value is enough
            // to refuse the save.
            if (now && !(now->AsValue() == v)) {
                same = false;
                break;
            }
        }
    }
    if (same) return;
    screen_->ShowNotice(
        "Another user has changed or deleted this client since you began. Your changes have not "
        "been saved: cancel them to see the client as it is now, then make them again.",
        "Un autre utilisateur a modifié ou supprimé ce client depuis le début de votre "
        "modification. Vos changements n'ont pas été enregistrés : annulez-les pour voir le "
        "client tel qu'il est maintenant, puis refaites-les.");
    throw norvane::EAbort();
}

// ---- delete ----------------------------------------------------------------

void Tclmt_dm::Table1BeforeDelete(Table&) {
    // Both checks run before the transaction starts, so a refusal leaves nothing to roll back.
    // Table1AfterDelete commits the transaction started at the end.
    if (Database1.InTransaction()) Database1.Rollback();

    if (!car_table.Active()) car_table.Open();
    car_table.First();
    if (!car_table.Eof()) {
        screen_->ShowMessage(msg::kClientHasTransactions, Box::Plain);
        throw norvane::EAbort();
    }

    // The history table has the same fields; the cursor is pointed at it for
    // this one check and always put back on the live table, also when the
    // history cannot be opened, so that the next deletion checks car.DB again.
    bool inHistory = false;
    try {
        car_table.Close();
        car_table.SetTableName("carh.db");
        car_table.Open();
        car_table.First();
        inHistory = !car_table.Eof();
    } catch (...) {
        car_table.Close();
        car_table.SetTableName("car.DB");
        car_table.Open();
        throw;
    }
    car_table.Close();
    car_table.SetTableName("car.DB");
    car_table.Open();
    if (inHistory) {
        screen_->ShowMessage(msg::kClientHasTransactions, Box::Plain);
        throw norvane::EAbort();
    }

    UnderLockRetry([this] { Database1.StartTransaction(); });
}

// ---- moves -----------------------------------------------------------------

void Tclmt_dm::Table1AfterScroll(Table& t) {
    // The Refresh below may fire this hook again, and the flag stops that second entry. Reset
    // clears it on every way out, exceptions included; otherwise later moves would no longer
    // update the screen.
    if (inScroll_) return;
    inScroll_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inScroll_};

    const auto priceList = OptInt(t.FieldByName("Cli_price_list"));
    const auto currency = OptInt(t.FieldByName("Cli_currency"));
    // Price lists are stored from 1 and the list counts from 0, so a stored 3 selects index 2.
    // Currencies need no shift, as entry 0 is the default one. An empty field gives -1.
    screen_->SetPriceListIndex(priceList ? *priceList - 1 : -1);
    screen_->SetCurrencyIndex(currency ? *currency : -1);
    screen_->DisplayCurrencyChanged(currency ? *currency : -1);
    // Outside a change, show what other users have saved since the row was read.
    if (!Database1.InTransaction() && t.State() == DataSetState::Browse && !t.IsEmpty()) t.Refresh();
    screen_->SetShipViaText(t.FieldByName("Cli_ship_via").AsString());
    // During an insert or edit these boxes hold choices that Table1BeforePost has yet to read, so
    // they are not reloaded.
    if (t.State() == DataSetState::Browse) {
        screen_->SetCopies(ClampCopies(OptInt(t.FieldByName("Cli_copies"))));
        screen_->SelectFormat(t.FieldByName("Cli_format1").AsString());
    }
    screen_->SelectCodeText();
}

// A recalculation replaces the text in the box with the record's value. The box is not bound to
// the field, and what is typed there is picked up only by Table1BeforePost.
void Tclmt_dm::Table1CalcFields(Table& t) { screen_->SetShipViaText(t.FieldByName("Cli_ship_via").AsString()); }

}  // namespace norvane::clmt
