/*
 * Presents one database table as a cursor with field objects, edit states, event hooks and
 * listeners; the rows themselves are fetched by CursorImpl and written by Connection. Opening
 * resolves the database, builds the fields, picks an index, takes a table lock and applies the
 * range, in that order, since later steps use what earlier ones set. Moves first post a pending
 * edit, then reposition the cursor, then recalculate, notify listeners and move linked detail
 * tables. Field reads and writes go through one choice of active row, which is how calculation and
 * filter hooks see the row being worked on.
 */
#include "norvane/db/table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "connection.h"
#include "cursor_impl.h"
#include "norvane/db/errors.h"
#include "norvane/db/session.h"

namespace norvane::db {

namespace {

// Splits at semicolons and commas, trims spaces and drops empty pieces. The added semicolon
// flushes the last name, so " A; B,,C" gives A, B and C.
std::vector<std::string> SplitNames(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s + ";") {
        if (c == ';' || c == ',') {
            while (!cur.empty() && cur.back() == ' ') cur.pop_back();
            size_t i = cur.find_first_not_of(' ');
            if (i != std::string::npos) out.push_back(cur.substr(i));
            cur.clear();
        } else
            cur += c;
    }
    return out;
}

// One shared row of default values stands in when there is no current row, so a field read on an
// empty table has something to refer to.
const Row& EmptyRow() {
    static const Row r(512);
    return r;
}

// Runs on scope exit, also when a hook throws.
template <class F>
struct Finally {
    // Runs inside a destructor, which is noexcept by default, so the callable must not throw: the
    // program would terminate.
    F f;
    ~Finally() { f(); }
};
// Lets the type be deduced from a lambda, as in Finally restore{...}.
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

// Rows are vectors indexed by slot: stored fields come first, then calculated ones, then index
// columns that are not among the fields. The edit buffer and the dirty flags use the same
// numbering.
struct Table::Rep {
    std::unique_ptr<CursorImpl> impl = std::make_unique<CursorImpl>();
    std::string databaseName;
    std::string tableName;
    std::string indexName;
    std::string indexFieldNames;
    std::string masterFields;
    Table* master = nullptr;
    std::vector<Table*> details;
    Database* database = nullptr;
    DataSetState state = DataSetState::Inactive;
    bool eof = true;
    bool bof = true;
    bool modified = false;
    // Counts nested DisableControls calls; listeners are told nothing while it is above zero.
    int disableCount = 0;
    std::vector<FieldDecl> decls;
    // Separates an explicit field list from one holding only added calculated fields. Without it,
    // every column of the table becomes a field.
    bool declared = false;
    std::vector<std::pair<std::string, FieldSetup>> setups;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Field>> retired;  // kept alive for controls still holding them
    // Lower-case names with plain pointers into the fields vector, so both must be rebuilt
    // together.
    std::vector<std::pair<std::string, Field*>> byName;
    std::vector<TableListener*> listeners;
    // Set by SetRange and kept across closing; a master link, when there is one, takes its place.
    std::vector<Value> userRange;
    Row editBuf;
    // One flag per slot assigned during the current edit. Post writes just these columns when
    // updating a row.
    std::vector<bool> dirty;
    // Set while a calculation or filter hook runs. Field access then goes to this row instead of
    // the edit buffer or the current row.
    Row* overrideRow = nullptr;
};

Table::Table() : rep_(std::make_unique<Rep>()) {}

// Closing runs hooks that may throw, and an exception leaving a destructor would end the program,
// so it is swallowed. Both sides of the master link are then cut so that neither keeps a pointer
// to this table.
Table::~Table() {
    try {
        Close();
    } catch (...) {}
    if (rep_->master)
        rep_->master->rep_->details.erase(
            std::remove(rep_->master->rep_->details.begin(), rep_->master->rep_->details.end(), this),
            rep_->master->rep_->details.end());
    for (Table* d : rep_->details) d->rep_->master = nullptr;
}

const std::string& Table::DatabaseName() const { return rep_->databaseName; }
const std::string& Table::TableName() const { return rep_->tableName; }
Database* Table::database() const { return rep_->database; }
const std::string& Table::IndexName() const { return rep_->indexName; }
const std::string& Table::IndexFieldNames() const { return rep_->indexFieldNames; }
const std::vector<std::unique_ptr<Field>>& Table::Fields() const { return rep_->fields; }
int Table::FieldCount() const { return static_cast<int>(rep_->fields.size()); }
Table* Table::MasterSource() const { return rep_->master; }
const std::string& Table::MasterFields() const { return rep_->masterFields; }
// The temporary Filter and CalcFields states count as active too, so hooks can use operations that
// need an open table.
bool Table::Active() const { return rep_->state != DataSetState::Inactive; }
DataSetState Table::State() const { return rep_->state; }
bool Table::Eof() const { return rep_->eof; }
bool Table::Bof() const { return rep_->bof; }
bool Table::Modified() const { return rep_->modified; }
bool Table::ControlsDisabled() const { return rep_->disableCount > 0; }
CursorImpl& Table::impl() { return *rep_->impl; }

// Before a connection is attached the text is built from the names alone, so errors raised early
// in opening still name the table.
std::string Table::where() const {
    if (rep_->impl->conn) return rep_->impl->conn->where(rep_->tableName);
    std::string s = "\nTable: " + rep_->tableName;
    if (!rep_->databaseName.empty()) s += "\nDatabase: " + rep_->databaseName;
    return s;
}

void Table::checkActive() const {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed table: " +
                             (Name.empty() ? rep_->tableName : Name));
}

// The argument completes the message, as in "Cannot change the table name of an open table".
void Table::checkClosed(const char* what) const {
    if (Active())
        throw EDatabaseError(std::string("Cannot change ") + what +
                             " of an open table: " + (Name.empty() ? rep_->tableName : Name));
}

void Table::SetDatabaseName(const std::string& n) {
    checkClosed("the database");
    rep_->databaseName = n;
}

void Table::SetTableName(const std::string& n) {
    checkClosed("the table name");
    rep_->tableName = n;
}

// Engine errors, such as a database that cannot be resolved, count as "does not exist"; other
// exceptions still reach the caller.
bool Table::Exists() {
    if (Active()) return true;
    try {
        Database& db = Session::Default().Resolve(rep_->databaseName);
        return db.TableExists(rep_->tableName);
    } catch (const norvane::EDBEngineError&) {
        return false;
    }
}

// ---------------------------------------------------------------- index

void Table::SetIndexName(const std::string& name) {
    // A pending edit is posted first, because the edit buffer is laid out for the index in use.
    if (Active()) CheckBrowseMode();
    // The two ways of naming an order exclude each other, so the last one set wins. On a closed
    // table the choice is just stored and takes effect when it opens.
    rep_->indexFieldNames.clear();
    rep_->indexName = name;
    reindex();
}

void Table::SetIndexFieldNames(const std::string& fields) {
    if (Active()) CheckBrowseMode();
    rep_->indexName.clear();
    rep_->indexFieldNames = fields;
    reindex();
}

// Switching the order keeps the cursor on the row it stood on.
void Table::reindex() {
    if (!Active()) return;
    std::optional<std::int64_t> rowid;
    // Only the rowid is remembered, as it identifies the row under whichever index is used; the
    // row is read again once the new index is set.
    if (rep_->impl->hasCurrent()) rowid = rep_->impl->current().rowid;
    applyIndex();
    // Must follow applyIndex: range values are converted to the column types of the index in use.
    applyRange();
    std::optional<Rec> r;
    if (rowid) r = rep_->impl->readRow(*rowid);
    if (r)
        rep_->impl->positionAt(std::move(*r));
    else
        rep_->impl->first();
    // Both flags come out false when there is a row, even if it is the first or last one, and both
    // true when there is none.
    rep_->bof = !rep_->impl->hasCurrent();
    rep_->eof = !rep_->impl->hasCurrent();
    calcFields();
    notifyDataSet();
}

std::vector<IndexDef> Table::IndexDefs() {
    if (Active()) return rep_->impl->info.def.indexes;
    Database& db = Session::Default().Resolve(rep_->databaseName);
    return db.GetTableDef(rep_->tableName).indexes;
}

std::vector<std::string> Table::GetIndexNames() {
    std::vector<std::string> out;
    // Unnamed indexes are left out; an empty name given to SetIndexName selects the primary index
    // instead.
    for (const auto& d : IndexDefs())
        if (!d.name.empty()) out.push_back(d.name);
    return out;
}

std::vector<std::string> Table::IndexFields() const {
    if (!rep_->impl->index) return {};
    return rep_->impl->index->def.fields;
}

// Picks the index by leading fields, by name, or the primary one when neither is set. The wanted
// fields must match in order from the first column: "A;B" fits an index on A, B, C, but not one on
// B, A or on A alone. The first match in catalog order wins.
void Table::applyIndex() {
    const TableInfo& info = rep_->impl->info;
    const IndexInfo* ix = nullptr;
    if (!rep_->indexFieldNames.empty()) {
        auto want = SplitNames(rep_->indexFieldNames);
        for (const auto& cand : info.indexes) {
            if (cand.def.fields.size() < want.size()) continue;
            bool ok = true;
            for (size_t i = 0; i < want.size(); ++i) ok = ok && SameText(cand.def.fields[i], want[i]);
            if (ok) {
                ix = &cand;
                break;
            }
        }
        if (!ix) ThrowEngineError(code::kIndexNotFound, "No index on fields " + rep_->indexFieldNames + where());
    } else if (rep_->indexName.empty()) {
        ix = info.primary();
    } else {
        ix = info.findIndex(rep_->indexName);
        if (!ix) ThrowEngineError(code::kIndexNotFound, "Index not found: " + rep_->indexName + where());
    }
    rep_->impl->setIndex(ix);
}

// Converts a search value to the type of the given column of the current index, so that it is
// compared with keys of the same kind. Nulls, and all values when no index is set, pass through
// unchanged.
Value Table::coerce(const Value& v, int keyColumn) const {
    if (v.isNull() || !rep_->impl->index) return v;
    int f = rep_->impl->info.fieldIndex(rep_->impl->index->def.fields[static_cast<size_t>(keyColumn)]);
    switch (rep_->impl->info.def.fields[static_cast<size_t>(f)].type) {
        case FieldType::String:
        case FieldType::Memo:
            return Value(v.asText());
        case FieldType::Float:
        case FieldType::Money:
        case FieldType::Timestamp:
            return Value(v.asReal());
        case FieldType::Boolean: {
            if (v.isText()) {
                // Text counts as true for these four words in any letter case, and as false
                // otherwise: "Yes" is true, "on" is false. Other values are true when not zero.
                std::string t = Lower(v.asText());
                return Value(t == "true" || t == "t" || t == "1" || t == "yes");
            }
            return Value(v.asInt() != 0);
        }
        default: {
            if (v.isText()) {
                const std::string t = v.asText();
                char* end = nullptr;
                // The whole text must be a number, so the parse has to stop at the terminator:
                // "42" becomes 42, while "42x" and the empty text stay text.
                long long n = std::strtoll(t.c_str(), &end, 10);
                if (t.empty() || *end != '\0') return Value(t);  // matches nothing numeric
                return Value(static_cast<std::int64_t>(n));
            }
            // Rounds to the nearest integer, halves away from zero: 2.5 becomes 3 and -2.5 becomes
            // -3.
            if (v.isReal()) return Value(static_cast<std::int64_t>(std::llround(v.asReal())));
            return v;
        }
    }
}

// Limits the cursor to rows whose leading index columns equal the given values. A master link
// supplies them from the master's current row; otherwise those of SetRange are used. Values pair
// with index columns by position, not by name.
void Table::applyRange() {
    rep_->impl->range.clear();
    rep_->impl->rangeNone = false;
    std::vector<Value> vals;
    if (rep_->master && !rep_->masterFields.empty()) {
        // Activity is tested first because IsEmpty throws on a closed table. With no master row
        // the details show no rows at all, rather than the whole table.
        if (!rep_->master->Active() || rep_->master->IsEmpty()) {
            rep_->impl->rangeNone = true;
            return;
        }
        for (const auto& n : SplitNames(rep_->masterFields)) vals.push_back(rep_->master->FieldByName(n).AsValue());
    } else {
        vals = rep_->userRange;
    }
    // No values means no restriction, and then no index is needed either.
    if (vals.empty()) return;
    // Each value needs its own index column: two linked fields cannot be served by an index on
    // one.
    if (!rep_->impl->index || rep_->impl->index->def.fields.size() < vals.size())
        throw EDatabaseError("The index in use does not lead with the linked fields of " + rep_->tableName);
    for (size_t i = 0; i < vals.size(); ++i) rep_->impl->range.push_back(coerce(vals[i], static_cast<int>(i)));
}

// ---------------------------------------------------------------- fields

void Table::DeclareFields(std::vector<FieldDecl> decls) {
    checkClosed("the fields");
    // Calculated fields added earlier survive a new declaration and go behind it: with Total
    // already added, declaring A and B leaves A, B, Total. They are collected before the old list
    // is overwritten.
    std::vector<FieldDecl> calcs;
    for (auto& d : rep_->decls)
        if (d.calculated) calcs.push_back(d);
    rep_->decls = std::move(decls);
    for (auto& c : calcs) rep_->decls.push_back(c);
    rep_->declared = true;
}

void Table::AddCalcField(const std::string& name, FieldType type, int size) {
    checkClosed("the fields");
    // The declared flag is left alone, so adding a calculated field to an undeclared table keeps
    // all of its stored columns.
    rep_->decls.push_back(FieldDecl{name, type, size, true});
}

void Table::ClearFieldDecls() {
    checkClosed("the fields");
    rep_->decls.clear();
    rep_->declared = false;
}

void Table::SetFieldSetup(const std::string& fieldName, FieldSetup setup) {
    // Setups are kept and run again each time the fields are built; several for one field run in
    // the order they were added. If the field already exists, the setup also applies at once.
    rep_->setups.emplace_back(fieldName, setup);
    if (Field* f = FindField(fieldName)) setup(*f);
}

Field* Table::FindField(const std::string& name) const {
    // Names are kept in lower case: modules look fields up by name on every row.
    std::string key = Lower(name);
    for (const auto& [n, f] : rep_->byName)
        if (n == key) return f;
    return nullptr;
}

Field& Table::FieldByName(const std::string& name) const {
    if (Field* f = FindField(name)) return *f;
    // Fields outlive Close, so an empty list on an inactive table means it has no fields built
    // yet; that gets a clearer message than an unknown name.
    if (rep_->fields.empty() && !Active())
        throw EDatabaseError("Cannot read field " + name + ": table " + rep_->tableName + " is not open");
    ThrowEngineError(code::kFieldNotFound, "Field not found: " + name + where());
}

// Turns declarations, or all table columns when there are none, into Field objects and assigns
// slots. Stored fields take the first slots and calculated ones follow: three stored and two
// calculated fields use slots 0 to 2 and 3 to 4, whatever order they were declared in.
void Table::buildFields() {
    const TableInfo& info = rep_->impl->info;
    std::vector<FieldDecl> decls;
    if (!rep_->declared)
        for (const auto& f : info.def.fields) decls.push_back(FieldDecl{f.name});
    for (const auto& d : rep_->decls)
        if (rep_->declared || d.calculated) decls.push_back(d);

    rep_->impl->storedField.clear();
    std::vector<std::pair<FieldDef, bool>> defs;  // def, calculated
    for (const auto& d : decls) {
        if (d.calculated) continue;
        int fi = info.fieldIndex(d.name);
        if (fi < 0) ThrowEngineError(code::kFieldNotFound, "Field not found: " + d.name + where());
        const FieldDef& td = info.def.fields[static_cast<size_t>(fi)];
        // Unknown means the declaration leaves the type open. A definite type that differs from
        // the table stops the opening here, before any row is read.
        if (d.type != FieldType::Unknown && d.type != td.type)
            ThrowEngineError(code::kGeneral, std::string("Type mismatch for field ") + td.name + ": the table has " +
                                                 FieldTypeName(td.type) + ", the program expects " +
                                                 FieldTypeName(d.type) + "." + where());
        rep_->impl->storedField.push_back(fi);
        defs.emplace_back(td, false);
    }
    rep_->impl->stored = static_cast<int>(rep_->impl->storedField.size());
    int calcCount = 0;
    for (const auto& d : decls)
        if (d.calculated) {
            defs.emplace_back(FieldDef{d.name, d.type, d.size, false}, true);
            ++calcCount;
        }
    rep_->impl->calc = calcCount;

    // Field objects are reused across reopening when name, type and kind agree, so pointers held
    // by modules and controls stay valid.
    std::vector<std::unique_ptr<Field>> old = std::move(rep_->fields);
    rep_->fields.clear();
    rep_->byName.clear();
    int slot = 0;
    for (auto& [def, calculated] : defs) {
        std::unique_ptr<Field> f;
        for (auto& o : old)
            if (o && SameText(o->FieldName(), def.name) && o->DataType() == def.type && o->Calculated() == calculated) {
                // Moving the object out leaves a null entry, which stops a second definition from
                // claiming it and marks it as used for the retirement loop below.
                f = std::move(o);
                break;
            }
        if (f)
            f->rebind(def, slot);
        else {
            f = std::make_unique<Field>(*this, def, slot, calculated);
            f->Required = def.required;
            if (def.type == FieldType::AutoInc) f->ReadOnly = false;
        }
        f->setIndex(static_cast<int>(rep_->fields.size()));
        rep_->byName.emplace_back(Lower(f->FieldName()), f.get());
        rep_->fields.push_back(std::move(f));
        ++slot;
    }
    for (auto& o : old)
        if (o) rep_->retired.push_back(std::move(o));
    // Runs last, when every field exists and has its defaults from the table, so a setup can
    // override them and can rely on other fields.
    for (auto& [name, setup] : rep_->setups)
        if (Field* f = FindField(name)) setup(*f);
}

// The order of the tests matters: a hook's row comes before the edit buffer, and the edit buffer
// before the stored row, so field reads during an edit see unsaved values.
Row& Table::activeRow() {
    if (rep_->overrideRow) return *rep_->overrideRow;
    if (rep_->state == DataSetState::Insert || rep_->state == DataSetState::Edit) return rep_->editBuf;
    if (rep_->impl->hasCurrent()) return rep_->impl->current().vals;
    return const_cast<Row&>(EmptyRow());
}

const Row& Table::activeRow() const { return const_cast<Table*>(this)->activeRow(); }

const Value& Table::slotValue(int slot) const {
    // Browsing is the common case: the current row of the window.
    const Row* r;
    if (!rep_->overrideRow && rep_->state == DataSetState::Browse && rep_->impl->hasCurrent())
        r = &rep_->impl->current().vals;
    else
        r = &activeRow();
    // A slot outside the row reads as an empty value instead of failing, for instance when the
    // edit buffer has been cleared.
    if (slot < 0 || static_cast<size_t>(slot) >= r->size()) return EmptyRow()[0];
    return (*r)[static_cast<size_t>(slot)];
}

// Stored fields can be assigned in edit or insert state, or while a hook's row is active;
// calculated fields whenever the table is open. Afterwards listeners hear first, then OnChange,
// then the calculated fields are refreshed.
void Table::setSlotValue(Field& f, Value v) {
    bool editing = rep_->state == DataSetState::Insert || rep_->state == DataSetState::Edit;
    if (f.Calculated()) {
        if (!Active()) throw EDatabaseError("Table is closed: " + rep_->tableName);
    } else {
        if (!editing && !rep_->overrideRow)
            throw EDatabaseError((Name.empty() ? rep_->tableName : Name) + ": not in edit or insert mode");
        if (f.ReadOnly) throw EDatabaseError("Field " + f.FieldName() + " cannot be modified");
        // A number may be supplied for a new row, but it identifies an existing one and stays
        // fixed there.
        if (f.DataType() == FieldType::AutoInc && rep_->state != DataSetState::Insert)
            throw EDatabaseError("Field " + f.FieldName() + " cannot be modified");
    }
    Row& r = activeRow();
    size_t slot = static_cast<size_t>(f.slot());
    if (slot >= r.size()) r.resize(static_cast<size_t>(rep_->impl->slotCount()));
    r[slot] = std::move(v);
    // Calculated values have no column to be written to, so they mark neither the slot as dirty
    // nor the row as modified.
    if (!f.Calculated() && editing && !rep_->overrideRow) {
        if (rep_->dirty.size() <= slot) rep_->dirty.resize(static_cast<size_t>(rep_->impl->slotCount()));
        rep_->dirty[slot] = true;
        rep_->modified = true;
    }
    notifyField(f);
    if (f.OnChange) f.OnChange(f);
    // While OnCalcFields runs, the state is CalcFields, so editing is false and assignments made
    // there do not start the calculation again.
    if (!f.Calculated() && editing && AutoCalcFields && !rep_->overrideRow) calcFields();
}

void Table::calcFields() {
    if (rep_->impl->calc == 0 && !OnCalcFields) return;
    Row* row = nullptr;
    if (rep_->state == DataSetState::Insert || rep_->state == DataSetState::Edit)
        row = &rep_->editBuf;
    else if (rep_->impl->hasCurrent())
        row = &rep_->impl->current().vals;
    if (!row) return;
    // Cleared before the hook runs so that a value it does not set is empty rather than left from
    // an earlier run. With three stored and two calculated fields this clears slots 3 and 4.
    for (int i = 0; i < rep_->impl->calc; ++i) (*row)[static_cast<size_t>(rep_->impl->stored + i)] = Value();
    if (!OnCalcFields) return;
    // The previous state and row are saved rather than assumed, because a calculation can start
    // while another hook's row is active.
    DataSetState prev = rep_->state;
    Row* prevOverride = rep_->overrideRow;
    rep_->state = DataSetState::CalcFields;
    rep_->overrideRow = row;
    Finally restore{[&] {
        rep_->state = prev;
        rep_->overrideRow = prevOverride;
    }};
    OnCalcFields(*this);
}

// ---------------------------------------------------------------- open / close

void Table::Open() {
    if (Active()) return;
    fire(BeforeOpen);
    if (rep_->databaseName.empty()) ThrowEngineError(code::kNotFound, "No database given for table " + rep_->tableName);
    Database& db = Session::Default().Resolve(rep_->databaseName);
    Connection* c = db.connection();
    try {
        auto info = c->findTable(rep_->tableName);
        if (!info) ThrowEngineError(code::kNotFound, "Table does not exist: " + rep_->tableName + c->where({}));
        rep_->impl->attach(c, std::move(*info), rep_->tableName);
        // Must come before applyIndex: the slots of extra index columns start after the stored and
        // calculated ones counted here.
        buildFields();
        applyIndex();
        rep_->impl->locks = c->locks();
        if (!rep_->impl->locks->lockTable(rep_->impl->info.id, Exclusive))
            ThrowEngineError(
                code::kTableBusy,
                std::string(Exclusive ? "Table is in use by another program; it cannot be opened exclusively."
                                      : "Table is opened exclusively by another program.") +
                    where());
        // Evaluated on each call, so changes to Filtered or OnFilterRecord take effect without
        // opening the table again.
        rep_->impl->filterOn = [this] { return Filtered && static_cast<bool>(OnFilterRecord); };
        // Shows a candidate row to OnFilterRecord through the ordinary field objects by making it
        // the active row for the length of the call. A row is accepted unless the hook says
        // otherwise.
        rep_->impl->accept = [this](Rec& r) {
            DataSetState prev = rep_->state;
            Row* prevOverride = rep_->overrideRow;
            rep_->state = DataSetState::Filter;
            rep_->overrideRow = &r.vals;
            Finally restore{[&] {
                rep_->state = prev;
                rep_->overrideRow = prevOverride;
            }};
            bool ok = true;
            OnFilterRecord(*this, ok);
            return ok;
        };
        applyRange();
        // Set before registering, so that the handler below can undo the registration if reading
        // the first row fails.
        rep_->database = &db;
        db.tableOpened(this);
        rep_->state = DataSetState::Browse;
        rep_->impl->first();
    } catch (...) {
        // Any failure leaves the table closed and unregistered, and the error goes on to the
        // caller. AfterOpen has not fired by then.
        rep_->impl->close();
        rep_->state = DataSetState::Inactive;
        if (rep_->database) db.tableClosed(this);
        rep_->database = nullptr;
        throw;
    }
    rep_->bof = true;
    rep_->eof = !rep_->impl->hasCurrent();
    rep_->modified = false;
    calcFields();
    notifyActive();
    fire(AfterOpen);
    followers();
    // Opening an empty table fires no AfterScroll, as there is no row to arrive at.
    if (rep_->impl->hasCurrent()) fire(AfterScroll);
}

// A pending edit is dropped, not posted; BeforeClose is the last chance to post it.
void Table::Close() {
    if (!Active()) return;
    fire(BeforeClose);
    // The record lock has to be released before the cursor, which holds the lock object, is
    // closed.
    unlockRecord();
    rep_->editBuf.clear();
    rep_->dirty.clear();
    rep_->impl->close();
    rep_->state = DataSetState::Inactive;
    rep_->eof = rep_->bof = true;
    Database* db = rep_->database;
    rep_->database = nullptr;
    if (db) db->tableClosed(this);
    notifyActive();
    fire(AfterClose);
    // Detail tables linked by master fields now find the master closed and show no rows.
    followers();
}

// ---------------------------------------------------------------- navigation

void Table::afterMove(bool fireScroll) {
    // Checked here, not in the callees: this runs on every row of a scan.
    if (rep_->impl->calc > 0 || OnCalcFields) calcFields();
    // Listeners and details come after the calculation, so they already see the new row's
    // calculated values.
    if (!rep_->listeners.empty()) notifyRecord();
    if (!rep_->details.empty()) followers();
    if (fireScroll) fire(AfterScroll);
}

void Table::followers() {
    if (rep_->details.empty()) return;
    // Iterates over a copy, because a detail's hooks may link or unlink tables and so change the
    // list.
    auto ds = rep_->details;
    for (Table* d : ds) d->masterChanged();
}

// Called when the master's row or the link changes. It ends in afterMove, so a chain of master,
// detail and detail of the detail is updated level by level.
void Table::masterChanged() {
    if (!Active()) return;
    // Saves an edit in this table before its range moves to another master row.
    CheckBrowseMode();
    fire(BeforeScroll);
    applyRange();
    rep_->impl->first();
    rep_->bof = true;
    rep_->eof = !rep_->impl->hasCurrent();
    afterMove(true);
}

void Table::First() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    rep_->impl->first();
    rep_->bof = true;
    // On an empty table both ends are reported at once, so a loop that runs until Eof does not
    // start.
    rep_->eof = !rep_->impl->hasCurrent();
    afterMove(true);
}

void Table::Last() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    rep_->impl->last();
    rep_->eof = true;
    rep_->bof = !rep_->impl->hasCurrent();
    afterMove(true);
}

void Table::Next() {
    checkActive();
    CheckBrowseMode();
    if (!rep_->impl->hasCurrent()) {
        rep_->eof = true;
        return;
    }
    // Fires even when no further row exists; AfterScroll follows only after a real move.
    fire(BeforeScroll);
    if (rep_->impl->next()) {
        rep_->bof = rep_->eof = false;
        afterMove(true);
    } else {
        // Eof turns true when a step past the last row fails, not on arriving at the last row, so
        // a loop testing Eof before each Next handles that row as well.
        rep_->eof = true;
    }
}

void Table::Prior() {
    checkActive();
    CheckBrowseMode();
    if (!rep_->impl->hasCurrent()) {
        rep_->bof = true;
        return;
    }
    fire(BeforeScroll);
    if (rep_->impl->prior()) {
        rep_->bof = rep_->eof = false;
        afterMove(true);
    } else {
        rep_->bof = true;
    }
}

// Returns the signed number of rows really moved; the step that runs into the end is not counted.
// From the first of three rows, a distance of 5 moves twice and returns 2.
int Table::MoveBy(int distance) {
    int moved = 0;
    while (distance > 0 && !Eof()) {
        Next();
        if (!Eof()) ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        Prior();
        if (!Bof()) --moved;
        ++distance;
    }
    return moved;
}

// Only rows within the range and filter count. A row being inserted makes the table non-empty, so
// details can already link to its values.
bool Table::IsEmpty() {
    checkActive();
    return !rep_->impl->hasCurrent() && rep_->state != DataSetState::Insert;
}

int Table::RecordCount() {
    checkActive();
    return static_cast<int>(rep_->impl->count());
}

// This is the rowid of the current row, not its position in the order; -1 means there is no row.
std::int64_t Table::RecNo() const { return rep_->impl->hasCurrent() ? rep_->impl->current().rowid : -1; }

bool Table::FindKey(const std::vector<Value>& keyValues) {
    checkActive();
    CheckBrowseMode();
    if (!rep_->impl->index) throw EDatabaseError("Table " + rep_->tableName + " has no index to search");
    CursorImpl::Anchor a;
    // Fewer values than key columns search on the leading columns; surplus values are ignored.
    for (size_t i = 0; i < keyValues.size() && i < rep_->impl->keyField.size(); ++i)
        a.key.push_back(coerce(keyValues[i], static_cast<int>(i)));
    a.equalOnly = true;
    auto rows = rep_->impl->fetch(CursorImpl::Dir::Fwd, &a, 1);
    // A failed search leaves the current row, Bof and Eof as they were and fires no scroll events.
    if (rows.empty()) return false;
    fire(BeforeScroll);
    rep_->impl->positionAt(std::move(rows.front()));
    rep_->bof = rep_->eof = false;
    afterMove(true);
    return true;
}

// Goes to the first row at or after the key. With keys 10, 20 and 30, searching 15 lands on 20,
// while 35 finds nothing and lands on 30 with Eof set.
void Table::FindNearest(const std::vector<Value>& keyValues) {
    checkActive();
    CheckBrowseMode();
    if (!rep_->impl->index) throw EDatabaseError("Table " + rep_->tableName + " has no index to search");
    CursorImpl::Anchor a;
    for (size_t i = 0; i < keyValues.size() && i < rep_->impl->keyField.size(); ++i)
        a.key.push_back(coerce(keyValues[i], static_cast<int>(i)));
    a.inclusive = true;
    fire(BeforeScroll);
    auto rows = rep_->impl->fetch(CursorImpl::Dir::Fwd, &a, 1);
    if (rows.empty()) {
        rep_->impl->last();
        rep_->eof = true;
        rep_->bof = !rep_->impl->hasCurrent();
    } else {
        rep_->impl->positionAt(std::move(rows.front()));
        rep_->bof = rep_->eof = false;
    }
    afterMove(true);
}

// Searches any fields, indexed or not, by lending the cursor a temporary filter that accepts only
// matching rows. Names and values pair by position, and whatever exceeds the shorter list is
// ignored.
bool Table::Locate(const std::vector<std::string>& names, const std::vector<Value>& values) {
    checkActive();
    CheckBrowseMode();
    std::vector<Field*> fs;
    for (const auto& n : names) fs.push_back(&FieldByName(n));
    auto keep = rep_->impl->accept;
    auto keepOn = rep_->impl->filterOn;
    rep_->impl->filterOn = [] { return true; };
    rep_->impl->accept = [&](Rec& r) {
        // The table's own filter still applies, so a row hidden by it cannot be found.
        if (keepOn() && !keep(r)) return false;
        for (size_t i = 0; i < fs.size() && i < values.size(); ++i) {
            const Value& have = r.vals[static_cast<size_t>(fs[i]->slot())];
            const Value& want = values[i];
            if (have.isNull() != want.isNull()) return false;
            // If either side is text, both are compared as text, with letter case mattering;
            // otherwise both as numbers, so 5 matches 5.0.
            if (have.isText() || want.isText() ? have.asText() != want.asText() : have.asReal() != want.asReal())
                return false;
        }
        return true;
    };
    std::vector<Rec> rows;
    {
        // The inner block puts the real filter back before the cursor moves and hooks run, and
        // also when the fetch throws. The temporary one refers to local variables and must not
        // outlive this call.
        Finally restore{[&] {
            rep_->impl->accept = keep;
            rep_->impl->filterOn = keepOn;
        }};
        rows = rep_->impl->fetch(CursorImpl::Dir::Fwd, nullptr, 1);
    }
    if (rows.empty()) return false;
    fire(BeforeScroll);
    rep_->impl->positionAt(std::move(rows.front()));
    rep_->bof = rep_->eof = false;
    afterMove(true);
    return true;
}

void Table::SetRange(const std::vector<Value>& keyValues) {
    // Stored even on a closed table and applied when it opens.
    rep_->userRange = keyValues;
    if (!Active()) return;
    CheckBrowseMode();
    applyRange();
    First();
}

void Table::CancelRange() { SetRange({}); }

void Table::SetFiltered(bool on) {
    Filtered = on;
    // Starts again from the first row, since the current one may not pass the changed filter.
    if (Active()) First();
}

void Table::SetMasterSource(Table* master) {
    if (rep_->master)
        rep_->master->rep_->details.erase(
            std::remove(rep_->master->rep_->details.begin(), rep_->master->rep_->details.end(), this),
            rep_->master->rep_->details.end());
    // Null is allowed and just detaches this table; the old master's list was cleaned above, so it
    // no longer drives this one.
    rep_->master = master;
    if (rep_->master) rep_->master->rep_->details.push_back(this);
    if (Active()) masterChanged();
}

void Table::SetMasterFields(const std::string& fields) {
    rep_->masterFields = fields;
    if (Active()) masterChanged();
}

void Table::Refresh() {
    checkActive();
    CheckBrowseMode();
    if (rep_->impl->hasCurrent()) {
        // A copy, because the position of the old row is still needed if it turns out to be gone.
        Rec cur = rep_->impl->current();
        auto fresh = rep_->impl->readRow(cur.rowid);
        if (fresh) {
            rep_->impl->positionAt(std::move(*fresh));
        } else {
            // The row was deleted meanwhile: take the next one in order, or the last if none
            // follows.
            CursorImpl::Anchor a = rep_->impl->anchorOf(cur);
            auto rows = rep_->impl->fetch(CursorImpl::Dir::Fwd, &a, 1);
            if (rows.empty())
                rep_->impl->last();
            else
                rep_->impl->positionAt(std::move(rows.front()));
        }
    } else {
        rep_->impl->first();
    }
    rep_->eof = rep_->bof = !rep_->impl->hasCurrent();
    calcFields();
    notifyDataSet();
    followers();
}

// ---------------------------------------------------------------- editing

void Table::lockRecord(std::int64_t rowid) {
    // A lock already held counts as success, so Delete can run on a row that Edit has locked.
    if (rep_->impl->lockedRow == rowid) return;
    if (!rep_->impl->locks->lockRecord(rep_->impl->info.id, rowid))
        ThrowEngineError(code::kRecordLocked, "Record locked by another user." + where());
    // Recorded only after the lock is granted, so unlockRecord releases nothing this cursor does
    // not hold. A value of -1 means no lock.
    rep_->impl->lockedRow = rowid;
}

void Table::unlockRecord() {
    if (rep_->impl->lockedRow >= 0) rep_->impl->locks->unlockRecord(rep_->impl->info.id, rep_->impl->lockedRow);
    rep_->impl->lockedRow = -1;
}

// Hooks for calculation and filtering change the state field directly instead, so listeners do not
// hear of those short-lived states.
void Table::setState(DataSetState s) {
    if (rep_->state == s) return;
    rep_->state = s;
    notifyState();
}

// Moving away from an edited row saves it. If Post throws, the caller's move is abandoned.
void Table::CheckBrowseMode() {
    if (rep_->state == DataSetState::Insert || rep_->state == DataSetState::Edit) Post();
}

void Table::Insert() {
    checkActive();
    if (ReadOnly) throw EDatabaseError("Table " + rep_->tableName + " is read-only");
    CheckBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    rep_->editBuf.assign(static_cast<size_t>(rep_->impl->slotCount()), Value());
    rep_->dirty.assign(static_cast<size_t>(rep_->impl->slotCount()), false);
    // A new detail row belongs to the master's current row.
    for (size_t i = 0; i < rep_->impl->range.size() && i < rep_->impl->keySlot.size(); ++i) {
        // Applies to ranges from SetRange as well: with a range of 7 on the first index column,
        // the new row starts with 7 there and stays visible in the range.
        rep_->editBuf[static_cast<size_t>(rep_->impl->keySlot[i])] = rep_->impl->range[i];
        rep_->dirty[static_cast<size_t>(rep_->impl->keySlot[i])] = true;
    }
    // Must precede the hook, since assignments in OnNewRecord are accepted and directed to the
    // edit buffer only in this state.
    setState(DataSetState::Insert);
    try {
        calcFields();
        fire(OnNewRecord);
    } catch (...) {
        rep_->editBuf.clear();
        setState(DataSetState::Browse);
        throw;
    }
    // Defaults filled in by OnNewRecord do not count as a change by the user.
    rep_->modified = false;
    notifyRecord();
    followers();
    fire(AfterInsert);
    fire(AfterScroll);
}

// Where a row appears is decided by the index, so adding at the end is no different from
// inserting.
void Table::Append() { Insert(); }

void Table::Edit() {
    checkActive();
    if (rep_->state == DataSetState::Insert || rep_->state == DataSetState::Edit) return;
    if (!rep_->impl->hasCurrent()) {
        Insert();
        return;
    }
    if (ReadOnly) throw EDatabaseError("Table " + rep_->tableName + " is read-only");
    fire(BeforeEdit);
    std::int64_t rowid = rep_->impl->current().rowid;
    // Locked before the row is read again, so that another user who takes record locks cannot
    // change it between the read and the edit.
    lockRecord(rowid);
    auto fresh = rep_->impl->readRow(rowid);
    if (!fresh) {
        unlockRecord();
        ThrowEngineError(code::kRecordDeleted, "Record was deleted by another user." + where());
    }
    // The current row is renewed as well as the buffer, so Cancel falls back to the fresh values.
    rep_->impl->current() = std::move(*fresh);
    rep_->editBuf = rep_->impl->current().vals;
    rep_->dirty.assign(static_cast<size_t>(rep_->impl->slotCount()), false);
    rep_->modified = false;
    setState(DataSetState::Edit);
    calcFields();
    notifyRecord();
    fire(AfterEdit);
}

void Table::Post() {
    checkActive();
    if (rep_->state != DataSetState::Insert && rep_->state != DataSetState::Edit) return;
    fire(BeforePost);
    // Checked after BeforePost, which may still fill in values. Automatic numbers are exempt
    // because they can be assigned during the insert.
    for (const auto& f : rep_->fields)
        if (f->Required && !f->Calculated() && f->DataType() != FieldType::AutoInc && f->IsNull())
            ThrowEngineError(code::kRequiredField, "Field value required: " + f->FieldName() + where());
    Connection* c = rep_->impl->conn;
    const TableInfo& info = rep_->impl->info;
    std::int64_t rowid = 0;
    // Table field index -> slot holding its value in this cursor.
    auto slotOf = [&](int fi) -> int {
        for (int s = 0; s < rep_->impl->stored; ++s)
            if (rep_->impl->storedField[static_cast<size_t>(s)] == fi) return s;
        // Index columns that are not fields sit behind the calculated ones: with four stored and
        // one calculated field, the first is slot 5.
        for (size_t h = 0; h < rep_->impl->hiddenField.size(); ++h)
            if (rep_->impl->hiddenField[h] == fi) return rep_->impl->stored + rep_->impl->calc + static_cast<int>(h);
        // A column this cursor does not hold; an insert passes a default value for it.
        return -1;
    };
    if (rep_->state == DataSetState::Insert) {
        std::vector<Value> vals(info.def.fields.size());
        for (size_t fi = 0; fi < vals.size(); ++fi) {
            int s = slotOf(static_cast<int>(fi));
            if (s >= 0) vals[fi] = rep_->editBuf[static_cast<size_t>(s)];
        }
        rowid = c->insertRow(info, vals, rep_->tableName);
        for (size_t fi = 0; fi < vals.size(); ++fi) {
            int s = slotOf(static_cast<int>(fi));
            if (s >= 0 && info.def.fields[fi].type == FieldType::AutoInc)
                rep_->editBuf[static_cast<size_t>(s)] = vals[fi];
        }
    } else {
        rowid = rep_->impl->current().rowid;
        std::vector<int> fields;
        std::vector<Value> vals;
        for (int s = 0; s < rep_->impl->stored; ++s) {
            // Untouched columns are not written, so changes another program made to them are not
            // overwritten with values read earlier.
            if (static_cast<size_t>(s) >= rep_->dirty.size() || !rep_->dirty[static_cast<size_t>(s)]) continue;
            fields.push_back(rep_->impl->storedField[static_cast<size_t>(s)]);
            vals.push_back(rep_->editBuf[static_cast<size_t>(s)]);
        }
        // An edit without assigned fields skips the write altogether. A false result means the row
        // no longer exists.
        if (!fields.empty() && !c->updateRow(info, fields, vals, rowid, rep_->tableName))
            ThrowEngineError(code::kRecordDeleted, "Record was deleted by another user." + where());
    }
    // Everything that can refuse the row comes before this point. Until then the state, buffer and
    // lock remain, so the user can correct the values and post again, or cancel.
    unlockRecord();
    rep_->editBuf.clear();
    rep_->dirty.clear();
    rep_->modified = false;
    setState(DataSetState::Browse);
    // The row is read back and the cursor placed on it, because a changed key may have moved it
    // within the order.
    if (auto r = rep_->impl->readRow(rowid)) rep_->impl->positionAt(std::move(*r));
    rep_->eof = rep_->bof = false;
    afterMove(false);
    fire(AfterPost);
}

void Table::Cancel() {
    if (rep_->state != DataSetState::Insert && rep_->state != DataSetState::Edit) return;
    bool wasInsert = rep_->state == DataSetState::Insert;
    fire(BeforeCancel);
    unlockRecord();
    rep_->editBuf.clear();
    rep_->dirty.clear();
    rep_->modified = false;
    setState(DataSetState::Browse);
    calcFields();
    notifyRecord();
    // Starting an insert switched the details to the new row, so they must return to the current
    // one. Starting an edit did not switch them.
    if (wasInsert) followers();
    fire(AfterCancel);
}

void Table::Delete() {
    checkActive();
    // The new row has not been stored yet, so discarding it is all there is to do.
    if (rep_->state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (!rep_->impl->hasCurrent()) throw EDatabaseError("Cannot delete from an empty table: " + rep_->tableName);
    if (ReadOnly) throw EDatabaseError("Table " + rep_->tableName + " is read-only");
    fire(BeforeDelete);
    // Copied because its key values are needed to find the neighbouring row after the deletion.
    Rec cur = rep_->impl->current();
    lockRecord(cur.rowid);
    try {
        fire(BeforeScroll);
        rep_->impl->conn->deleteRow(rep_->impl->info, cur.rowid, rep_->tableName);
    } catch (...) {
        // Covers a throwing BeforeScroll hook as well as a refused deletion; the row would
        // otherwise stay locked.
        unlockRecord();
        throw;
    }
    unlockRecord();
    rep_->editBuf.clear();
    rep_->dirty.clear();
    setState(DataSetState::Browse);
    // The following row becomes current: with keys 10, 20 and 30, deleting 20 lands on 30, and
    // deleting 30 lands on 20 with Eof set. A loop that deletes must therefore not call Next after
    // each deletion.
    CursorImpl::Anchor a = rep_->impl->anchorOf(cur);
    auto rows = rep_->impl->fetch(CursorImpl::Dir::Fwd, &a, 1);
    if (!rows.empty()) {
        rep_->impl->positionAt(std::move(rows.front()));
        rep_->bof = rep_->eof = false;
    } else {
        rep_->impl->last();
        rep_->eof = true;
        rep_->bof = !rep_->impl->hasCurrent();
    }
    afterMove(false);
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---------------------------------------------------------------- controls

void Table::AddListener(TableListener* l) {
    // Adding the same listener twice has no effect, so it is notified once per event.
    if (std::find(rep_->listeners.begin(), rep_->listeners.end(), l) == rep_->listeners.end())
        rep_->listeners.push_back(l);
}
void Table::RemoveListener(TableListener* l) {
    rep_->listeners.erase(std::remove(rep_->listeners.begin(), rep_->listeners.end(), l), rep_->listeners.end());
}
void Table::DisableControls() { ++rep_->disableCount; }
void Table::EnableControls() {
    // Only the call that matches the outermost DisableControls notifies, with one general change
    // in place of everything held back. Surplus calls are ignored.
    if (rep_->disableCount > 0 && --rep_->disableCount == 0) notifyDataSet();
}
void Table::notifyRecord() {
    if (rep_->disableCount || rep_->listeners.empty()) return;
    // The loop runs over a copy, so a listener may add or remove listeners while being called; the
    // other notify methods do the same.
    auto ls = rep_->listeners;
    for (auto* l : ls) l->RecordChanged(*this);
}
void Table::notifyState() {
    if (rep_->disableCount || rep_->listeners.empty()) return;
    auto ls = rep_->listeners;
    for (auto* l : ls) l->StateChanged(*this);
}
void Table::notifyActive() {
    if (rep_->disableCount || rep_->listeners.empty()) return;
    auto ls = rep_->listeners;
    for (auto* l : ls) l->ActiveChanged(*this);
}
void Table::notifyDataSet() {
    if (rep_->disableCount || rep_->listeners.empty()) return;
    auto ls = rep_->listeners;
    for (auto* l : ls) l->DataSetChanged(*this);
}
void Table::notifyField(Field& f) {
    if (rep_->disableCount || rep_->listeners.empty()) return;
    auto ls = rep_->listeners;
    for (auto* l : ls) l->FieldChanged(*this, f);
}

// Finds the database by name through the default session on each call, so no open table is needed.
void Query::ExecSQL() { Session::Default().Resolve(DatabaseName).ExecSQL(SQL); }

}  // namespace norvane::db
