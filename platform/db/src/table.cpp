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

const Row& EmptyRow() {
    static const Row r(512);
    return r;
}

// Runs on scope exit, also when a hook throws.
template <class F>
struct Finally {
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

Table::Table() : impl_(std::make_unique<CursorImpl>()) {}

Table::~Table() {
    try {
        Close();
    } catch (...) {}
    if (master_)
        master_->details_.erase(std::remove(master_->details_.begin(), master_->details_.end(), this),
                                master_->details_.end());
    for (Table* d : details_) d->master_ = nullptr;
}

std::string Table::where() const {
    if (impl_->conn) return impl_->conn->where(tableName_);
    std::string s = "\nTable: " + tableName_;
    if (!databaseName_.empty()) s += "\nDatabase: " + databaseName_;
    return s;
}

void Table::checkActive() const {
    if (!Active())
        throw EDatabaseError("Cannot perform this operation on a closed table: " + (Name.empty() ? tableName_ : Name));
}

void Table::checkClosed(const char* what) const {
    if (Active())
        throw EDatabaseError(std::string("Cannot change ") + what +
                             " of an open table: " + (Name.empty() ? tableName_ : Name));
}

void Table::SetDatabaseName(const std::string& n) {
    checkClosed("the database");
    databaseName_ = n;
}

void Table::SetTableName(const std::string& n) {
    checkClosed("the table name");
    tableName_ = n;
}

bool Table::Exists() {
    if (Active()) return true;
    try {
        Database& db = Session::Default().Resolve(databaseName_);
        return db.TableExists(tableName_);
    } catch (const norvane::EDBEngineError&) {
        return false;
    }
}

// ---------------------------------------------------------------- index

void Table::SetIndexName(const std::string& name) {
    if (Active()) CheckBrowseMode();
    indexFieldNames_.clear();
    indexName_ = name;
    reindex();
}

void Table::SetIndexFieldNames(const std::string& fields) {
    if (Active()) CheckBrowseMode();
    indexName_.clear();
    indexFieldNames_ = fields;
    reindex();
}

// Switching the order keeps the cursor on the row it stood on.
void Table::reindex() {
    if (!Active()) return;
    std::optional<std::int64_t> rowid;
    if (impl_->hasCurrent()) rowid = impl_->current().rowid;
    applyIndex();
    applyRange();
    std::optional<Rec> r;
    if (rowid) r = impl_->readRow(*rowid);
    if (r)
        impl_->positionAt(std::move(*r));
    else
        impl_->first();
    bof_ = !impl_->hasCurrent();
    eof_ = !impl_->hasCurrent();
    calcFields();
    notifyDataSet();
}

std::vector<IndexDef> Table::IndexDefs() {
    if (Active()) return impl_->info.def.indexes;
    Database& db = Session::Default().Resolve(databaseName_);
    return db.GetTableDef(tableName_).indexes;
}

std::vector<std::string> Table::GetIndexNames() {
    std::vector<std::string> out;
    for (const auto& d : IndexDefs())
        if (!d.name.empty()) out.push_back(d.name);
    return out;
}

std::vector<std::string> Table::IndexFields() const {
    if (!impl_->index) return {};
    return impl_->index->def.fields;
}

void Table::applyIndex() {
    const TableInfo& info = impl_->info;
    const IndexInfo* ix = nullptr;
    if (!indexFieldNames_.empty()) {
        auto want = SplitNames(indexFieldNames_);
        for (const auto& cand : info.indexes) {
            if (cand.def.fields.size() < want.size()) continue;
            bool ok = true;
            for (size_t i = 0; i < want.size(); ++i) ok = ok && SameText(cand.def.fields[i], want[i]);
            if (ok) {
                ix = &cand;
                break;
            }
        }
        if (!ix) ThrowEngineError(code::kIndexNotFound, "No index on fields " + indexFieldNames_ + where());
    } else if (indexName_.empty()) {
        ix = info.primary();
    } else {
        ix = info.findIndex(indexName_);
        if (!ix) ThrowEngineError(code::kIndexNotFound, "Index not found: " + indexName_ + where());
    }
    impl_->setIndex(ix);
}

Value Table::coerce(const Value& v, int keyColumn) const {
    if (v.isNull() || !impl_->index) return v;
    int f = impl_->info.fieldIndex(impl_->index->def.fields[static_cast<size_t>(keyColumn)]);
    switch (impl_->info.def.fields[static_cast<size_t>(f)].type) {
        case FieldType::String:
        case FieldType::Memo:
            return Value(v.asText());
        case FieldType::Float:
        case FieldType::Money:
        case FieldType::Timestamp:
            return Value(v.asReal());
        case FieldType::Boolean: {
            if (v.isText()) {
                std::string t = Lower(v.asText());
                return Value(t == "true" || t == "t" || t == "1" || t == "yes");
            }
            return Value(v.asInt() != 0);
        }
        default: {
            if (v.isText()) {
                const std::string t = v.asText();
                char* end = nullptr;
                long long n = std::strtoll(t.c_str(), &end, 10);
                if (t.empty() || *end != '\0') return Value(t);  // matches nothing numeric
                return Value(static_cast<std::int64_t>(n));
            }
            if (v.isReal()) return Value(static_cast<std::int64_t>(std::llround(v.asReal())));
            return v;
        }
    }
}

void Table::applyRange() {
    impl_->range.clear();
    impl_->rangeNone = false;
    std::vector<Value> vals;
    if (master_ && !masterFields_.empty()) {
        if (!master_->Active() || master_->IsEmpty()) {
            impl_->rangeNone = true;
            return;
        }
        for (const auto& n : SplitNames(masterFields_)) vals.push_back(master_->FieldByName(n).AsValue());
    } else {
        vals = userRange_;
    }
    if (vals.empty()) return;
    if (!impl_->index || impl_->index->def.fields.size() < vals.size())
        throw EDatabaseError("The index in use does not lead with the linked fields of " + tableName_);
    for (size_t i = 0; i < vals.size(); ++i) impl_->range.push_back(coerce(vals[i], static_cast<int>(i)));
}

// ---------------------------------------------------------------- fields

void Table::DeclareFields(std::vector<FieldDecl> decls) {
    checkClosed("the fields");
    std::vector<FieldDecl> calcs;
    for (auto& d : decls_)
        if (d.calculated) calcs.push_back(d);
    decls_ = std::move(decls);
    for (auto& c : calcs) decls_.push_back(c);
    declared_ = true;
}

void Table::AddCalcField(const std::string& name, FieldType type, int size) {
    checkClosed("the fields");
    decls_.push_back(FieldDecl{name, type, size, true});
}

void Table::ClearFieldDecls() {
    checkClosed("the fields");
    decls_.clear();
    declared_ = false;
}

void Table::SetFieldSetup(const std::string& fieldName, FieldSetup setup) {
    setups_.emplace_back(fieldName, setup);
    if (Field* f = FindField(fieldName)) setup(*f);
}

Field* Table::FindField(const std::string& name) const {
    // Names are kept in lower case: modules look fields up by name on every row.
    std::string key = Lower(name);
    for (const auto& [n, f] : byName_)
        if (n == key) return f;
    return nullptr;
}

Field& Table::FieldByName(const std::string& name) const {
    if (Field* f = FindField(name)) return *f;
    if (fields_.empty() && !Active())
        throw EDatabaseError("Cannot read field " + name + ": table " + tableName_ + " is not open");
    ThrowEngineError(code::kFieldNotFound, "Field not found: " + name + where());
}

void Table::buildFields() {
    const TableInfo& info = impl_->info;
    std::vector<FieldDecl> decls;
    if (!declared_)
        for (const auto& f : info.def.fields) decls.push_back(FieldDecl{f.name});
    for (const auto& d : decls_)
        if (declared_ || d.calculated) decls.push_back(d);

    impl_->storedField.clear();
    std::vector<std::pair<FieldDef, bool>> defs;  // def, calculated
    for (const auto& d : decls) {
        if (d.calculated) continue;
        int fi = info.fieldIndex(d.name);
        if (fi < 0) ThrowEngineError(code::kFieldNotFound, "Field not found: " + d.name + where());
        const FieldDef& td = info.def.fields[static_cast<size_t>(fi)];
        if (d.type != FieldType::Unknown && d.type != td.type)
            ThrowEngineError(code::kGeneral, std::string("Type mismatch for field ") + td.name + ": the table has " +
                                                 FieldTypeName(td.type) + ", the program expects " +
                                                 FieldTypeName(d.type) + "." + where());
        impl_->storedField.push_back(fi);
        defs.emplace_back(td, false);
    }
    impl_->stored = static_cast<int>(impl_->storedField.size());
    int calcCount = 0;
    for (const auto& d : decls)
        if (d.calculated) {
            defs.emplace_back(FieldDef{d.name, d.type, d.size, false}, true);
            ++calcCount;
        }
    impl_->calc = calcCount;

    std::vector<std::unique_ptr<Field>> old = std::move(fields_);
    fields_.clear();
    byName_.clear();
    int slot = 0;
    for (auto& [def, calculated] : defs) {
        std::unique_ptr<Field> f;
        for (auto& o : old)
            if (o && SameText(o->FieldName(), def.name) && o->DataType() == def.type && o->Calculated() == calculated) {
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
        f->setIndex(static_cast<int>(fields_.size()));
        byName_.emplace_back(Lower(f->FieldName()), f.get());
        fields_.push_back(std::move(f));
        ++slot;
    }
    for (auto& o : old)
        if (o) retired_.push_back(std::move(o));
    for (auto& [name, setup] : setups_)
        if (Field* f = FindField(name)) setup(*f);
}

Row& Table::activeRow() {
    if (overrideRow_) return *overrideRow_;
    if (state_ == DataSetState::Insert || state_ == DataSetState::Edit) return editBuf_;
    if (impl_->hasCurrent()) return impl_->current().vals;
    return const_cast<Row&>(EmptyRow());
}

const Row& Table::activeRow() const { return const_cast<Table*>(this)->activeRow(); }

const Value& Table::slotValue(int slot) const {
    // Browsing is the common case: the current row of the window.
    const Row* r;
    if (!overrideRow_ && state_ == DataSetState::Browse && impl_->hasCurrent())
        r = &impl_->current().vals;
    else
        r = &activeRow();
    if (slot < 0 || static_cast<size_t>(slot) >= r->size()) return EmptyRow()[0];
    return (*r)[static_cast<size_t>(slot)];
}

void Table::setSlotValue(Field& f, Value v) {
    bool editing = state_ == DataSetState::Insert || state_ == DataSetState::Edit;
    if (f.Calculated()) {
        if (!Active()) throw EDatabaseError("Table is closed: " + tableName_);
    } else {
        if (!editing && !overrideRow_)
            throw EDatabaseError((Name.empty() ? tableName_ : Name) + ": not in edit or insert mode");
        if (f.ReadOnly) throw EDatabaseError("Field " + f.FieldName() + " cannot be modified");
        if (f.DataType() == FieldType::AutoInc && state_ != DataSetState::Insert)
            throw EDatabaseError("Field " + f.FieldName() + " cannot be modified");
    }
    Row& r = activeRow();
    size_t slot = static_cast<size_t>(f.slot());
    if (slot >= r.size()) r.resize(static_cast<size_t>(impl_->slotCount()));
    r[slot] = std::move(v);
    if (!f.Calculated() && editing && !overrideRow_) {
        if (dirty_.size() <= slot) dirty_.resize(static_cast<size_t>(impl_->slotCount()));
        dirty_[slot] = true;
        modified_ = true;
    }
    notifyField(f);
    if (f.OnChange) f.OnChange(f);
    if (!f.Calculated() && editing && AutoCalcFields && !overrideRow_) calcFields();
}

void Table::calcFields() {
    if (impl_->calc == 0 && !OnCalcFields) return;
    Row* row = nullptr;
    if (state_ == DataSetState::Insert || state_ == DataSetState::Edit)
        row = &editBuf_;
    else if (impl_->hasCurrent())
        row = &impl_->current().vals;
    if (!row) return;
    for (int i = 0; i < impl_->calc; ++i) (*row)[static_cast<size_t>(impl_->stored + i)] = Value();
    if (!OnCalcFields) return;
    DataSetState prev = state_;
    Row* prevOverride = overrideRow_;
    state_ = DataSetState::CalcFields;
    overrideRow_ = row;
    Finally restore{[&] {
        state_ = prev;
        overrideRow_ = prevOverride;
    }};
    OnCalcFields(*this);
}

// ---------------------------------------------------------------- open / close

void Table::Open() {
    if (Active()) return;
    fire(BeforeOpen);
    if (databaseName_.empty()) ThrowEngineError(code::kNotFound, "No database given for table " + tableName_);
    Database& db = Session::Default().Resolve(databaseName_);
    Connection* c = db.connection();
    try {
        auto info = c->findTable(tableName_);
        if (!info) ThrowEngineError(code::kNotFound, "Table does not exist: " + tableName_ + c->where({}));
        impl_->attach(c, std::move(*info), tableName_);
        buildFields();
        applyIndex();
        impl_->locks = c->locks();
        if (!impl_->locks->lockTable(impl_->info.id, Exclusive))
            ThrowEngineError(
                code::kTableBusy,
                std::string(Exclusive ? "Table is in use by another program; it cannot be opened exclusively."
                                      : "Table is opened exclusively by another program.") +
                    where());
        impl_->filterOn = [this] { return Filtered && static_cast<bool>(OnFilterRecord); };
        impl_->accept = [this](Rec& r) {
            DataSetState prev = state_;
            Row* prevOverride = overrideRow_;
            state_ = DataSetState::Filter;
            overrideRow_ = &r.vals;
            Finally restore{[&] {
                state_ = prev;
                overrideRow_ = prevOverride;
            }};
            bool ok = true;
            OnFilterRecord(*this, ok);
            return ok;
        };
        applyRange();
        database_ = &db;
        db.tableOpened(this);
        state_ = DataSetState::Browse;
        impl_->first();
    } catch (...) {
        impl_->close();
        state_ = DataSetState::Inactive;
        if (database_) db.tableClosed(this);
        database_ = nullptr;
        throw;
    }
    bof_ = true;
    eof_ = !impl_->hasCurrent();
    modified_ = false;
    calcFields();
    notifyActive();
    fire(AfterOpen);
    followers();
    if (impl_->hasCurrent()) fire(AfterScroll);
}

void Table::Close() {
    if (!Active()) return;
    fire(BeforeClose);
    unlockRecord();
    editBuf_.clear();
    dirty_.clear();
    impl_->close();
    state_ = DataSetState::Inactive;
    eof_ = bof_ = true;
    Database* db = database_;
    database_ = nullptr;
    if (db) db->tableClosed(this);
    notifyActive();
    fire(AfterClose);
    followers();
}

// ---------------------------------------------------------------- navigation

void Table::afterMove(bool fireScroll) {
    // Checked here, not in the callees: this runs on every row of a scan.
    if (impl_->calc > 0 || OnCalcFields) calcFields();
    if (!listeners_.empty()) notifyRecord();
    if (!details_.empty()) followers();
    if (fireScroll) fire(AfterScroll);
}

void Table::followers() {
    if (details_.empty()) return;
    auto ds = details_;
    for (Table* d : ds) d->masterChanged();
}

void Table::masterChanged() {
    if (!Active()) return;
    CheckBrowseMode();
    fire(BeforeScroll);
    applyRange();
    impl_->first();
    bof_ = true;
    eof_ = !impl_->hasCurrent();
    afterMove(true);
}

void Table::First() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    impl_->first();
    bof_ = true;
    eof_ = !impl_->hasCurrent();
    afterMove(true);
}

void Table::Last() {
    checkActive();
    CheckBrowseMode();
    fire(BeforeScroll);
    impl_->last();
    eof_ = true;
    bof_ = !impl_->hasCurrent();
    afterMove(true);
}

void Table::Next() {
    checkActive();
    CheckBrowseMode();
    if (!impl_->hasCurrent()) {
        eof_ = true;
        return;
    }
    fire(BeforeScroll);
    if (impl_->next()) {
        bof_ = eof_ = false;
        afterMove(true);
    } else {
        eof_ = true;
    }
}

void Table::Prior() {
    checkActive();
    CheckBrowseMode();
    if (!impl_->hasCurrent()) {
        bof_ = true;
        return;
    }
    fire(BeforeScroll);
    if (impl_->prior()) {
        bof_ = eof_ = false;
        afterMove(true);
    } else {
        bof_ = true;
    }
}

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

bool Table::IsEmpty() {
    checkActive();
    return !impl_->hasCurrent() && state_ != DataSetState::Insert;
}

int Table::RecordCount() {
    checkActive();
    return static_cast<int>(impl_->count());
}

std::int64_t Table::RecNo() const { return impl_->hasCurrent() ? impl_->current().rowid : -1; }

bool Table::FindKey(const std::vector<Value>& keyValues) {
    checkActive();
    CheckBrowseMode();
    if (!impl_->index) throw EDatabaseError("Table " + tableName_ + " has no index to search");
    CursorImpl::Anchor a;
    for (size_t i = 0; i < keyValues.size() && i < impl_->keyField.size(); ++i)
        a.key.push_back(coerce(keyValues[i], static_cast<int>(i)));
    a.equalOnly = true;
    auto rows = impl_->fetch(CursorImpl::Dir::Fwd, &a, 1);
    if (rows.empty()) return false;
    fire(BeforeScroll);
    impl_->positionAt(std::move(rows.front()));
    bof_ = eof_ = false;
    afterMove(true);
    return true;
}

void Table::FindNearest(const std::vector<Value>& keyValues) {
    checkActive();
    CheckBrowseMode();
    if (!impl_->index) throw EDatabaseError("Table " + tableName_ + " has no index to search");
    CursorImpl::Anchor a;
    for (size_t i = 0; i < keyValues.size() && i < impl_->keyField.size(); ++i)
        a.key.push_back(coerce(keyValues[i], static_cast<int>(i)));
    a.inclusive = true;
    fire(BeforeScroll);
    auto rows = impl_->fetch(CursorImpl::Dir::Fwd, &a, 1);
    if (rows.empty()) {
        impl_->last();
        eof_ = true;
        bof_ = !impl_->hasCurrent();
    } else {
        impl_->positionAt(std::move(rows.front()));
        bof_ = eof_ = false;
    }
    afterMove(true);
}

bool Table::Locate(const std::vector<std::string>& names, const std::vector<Value>& values) {
    checkActive();
    CheckBrowseMode();
    std::vector<Field*> fs;
    for (const auto& n : names) fs.push_back(&FieldByName(n));
    auto keep = impl_->accept;
    auto keepOn = impl_->filterOn;
    impl_->filterOn = [] { return true; };
    impl_->accept = [&](Rec& r) {
        if (keepOn() && !keep(r)) return false;
        for (size_t i = 0; i < fs.size() && i < values.size(); ++i) {
            const Value& have = r.vals[static_cast<size_t>(fs[i]->slot())];
            const Value& want = values[i];
            if (have.isNull() != want.isNull()) return false;
            if (have.isText() || want.isText() ? have.asText() != want.asText() : have.asReal() != want.asReal())
                return false;
        }
        return true;
    };
    std::vector<Rec> rows;
    {
        Finally restore{[&] {
            impl_->accept = keep;
            impl_->filterOn = keepOn;
        }};
        rows = impl_->fetch(CursorImpl::Dir::Fwd, nullptr, 1);
    }
    if (rows.empty()) return false;
    fire(BeforeScroll);
    impl_->positionAt(std::move(rows.front()));
    bof_ = eof_ = false;
    afterMove(true);
    return true;
}

void Table::SetRange(const std::vector<Value>& keyValues) {
    userRange_ = keyValues;
    if (!Active()) return;
    CheckBrowseMode();
    applyRange();
    First();
}

void Table::CancelRange() { SetRange({}); }

void Table::SetFiltered(bool on) {
    Filtered = on;
    if (Active()) First();
}

void Table::SetMasterSource(Table* master) {
    if (master_)
        master_->details_.erase(std::remove(master_->details_.begin(), master_->details_.end(), this),
                                master_->details_.end());
    master_ = master;
    if (master_) master_->details_.push_back(this);
    if (Active()) masterChanged();
}

void Table::SetMasterFields(const std::string& fields) {
    masterFields_ = fields;
    if (Active()) masterChanged();
}

void Table::Refresh() {
    checkActive();
    CheckBrowseMode();
    if (impl_->hasCurrent()) {
        Rec cur = impl_->current();
        auto fresh = impl_->readRow(cur.rowid);
        if (fresh) {
            impl_->positionAt(std::move(*fresh));
        } else {
            CursorImpl::Anchor a = impl_->anchorOf(cur);
            auto rows = impl_->fetch(CursorImpl::Dir::Fwd, &a, 1);
            if (rows.empty())
                impl_->last();
            else
                impl_->positionAt(std::move(rows.front()));
        }
    } else {
        impl_->first();
    }
    eof_ = bof_ = !impl_->hasCurrent();
    calcFields();
    notifyDataSet();
    followers();
}

// ---------------------------------------------------------------- editing

void Table::lockRecord(std::int64_t rowid) {
    if (impl_->lockedRow == rowid) return;
    if (!impl_->locks->lockRecord(impl_->info.id, rowid))
        ThrowEngineError(code::kRecordLocked, "Record locked by another user." + where());
    impl_->lockedRow = rowid;
}

void Table::unlockRecord() {
    if (impl_->lockedRow >= 0) impl_->locks->unlockRecord(impl_->info.id, impl_->lockedRow);
    impl_->lockedRow = -1;
}

void Table::setState(DataSetState s) {
    if (state_ == s) return;
    state_ = s;
    notifyState();
}

void Table::CheckBrowseMode() {
    if (state_ == DataSetState::Insert || state_ == DataSetState::Edit) Post();
}

void Table::Insert() {
    checkActive();
    if (ReadOnly) throw EDatabaseError("Table " + tableName_ + " is read-only");
    CheckBrowseMode();
    fire(BeforeInsert);
    fire(BeforeScroll);
    editBuf_.assign(static_cast<size_t>(impl_->slotCount()), Value());
    dirty_.assign(static_cast<size_t>(impl_->slotCount()), false);
    // A new detail row belongs to the master's current row.
    for (size_t i = 0; i < impl_->range.size() && i < impl_->keySlot.size(); ++i) {
        editBuf_[static_cast<size_t>(impl_->keySlot[i])] = impl_->range[i];
        dirty_[static_cast<size_t>(impl_->keySlot[i])] = true;
    }
    setState(DataSetState::Insert);
    try {
        calcFields();
        fire(OnNewRecord);
    } catch (...) {
        editBuf_.clear();
        setState(DataSetState::Browse);
        throw;
    }
    modified_ = false;
    notifyRecord();
    followers();
    fire(AfterInsert);
    fire(AfterScroll);
}

void Table::Append() { Insert(); }

void Table::Edit() {
    checkActive();
    if (state_ == DataSetState::Insert || state_ == DataSetState::Edit) return;
    if (!impl_->hasCurrent()) {
        Insert();
        return;
    }
    if (ReadOnly) throw EDatabaseError("Table " + tableName_ + " is read-only");
    fire(BeforeEdit);
    std::int64_t rowid = impl_->current().rowid;
    lockRecord(rowid);
    auto fresh = impl_->readRow(rowid);
    if (!fresh) {
        unlockRecord();
        ThrowEngineError(code::kRecordDeleted, "Record was deleted by another user." + where());
    }
    impl_->current() = std::move(*fresh);
    editBuf_ = impl_->current().vals;
    dirty_.assign(static_cast<size_t>(impl_->slotCount()), false);
    modified_ = false;
    setState(DataSetState::Edit);
    calcFields();
    notifyRecord();
    fire(AfterEdit);
}

void Table::Post() {
    checkActive();
    if (state_ != DataSetState::Insert && state_ != DataSetState::Edit) return;
    fire(BeforePost);
    for (const auto& f : fields_)
        if (f->Required && !f->Calculated() && f->DataType() != FieldType::AutoInc && f->IsNull())
            ThrowEngineError(code::kRequiredField, "Field value required: " + f->FieldName() + where());
    Connection* c = impl_->conn;
    const TableInfo& info = impl_->info;
    std::int64_t rowid = 0;
    // Table field index -> slot holding its value in this cursor.
    auto slotOf = [&](int fi) -> int {
        for (int s = 0; s < impl_->stored; ++s)
            if (impl_->storedField[static_cast<size_t>(s)] == fi) return s;
        for (size_t h = 0; h < impl_->hiddenField.size(); ++h)
            if (impl_->hiddenField[h] == fi) return impl_->stored + impl_->calc + static_cast<int>(h);
        return -1;
    };
    if (state_ == DataSetState::Insert) {
        std::vector<Value> vals(info.def.fields.size());
        for (size_t fi = 0; fi < vals.size(); ++fi) {
            int s = slotOf(static_cast<int>(fi));
            if (s >= 0) vals[fi] = editBuf_[static_cast<size_t>(s)];
        }
        rowid = c->insertRow(info, vals, tableName_);
        for (size_t fi = 0; fi < vals.size(); ++fi) {
            int s = slotOf(static_cast<int>(fi));
            if (s >= 0 && info.def.fields[fi].type == FieldType::AutoInc) editBuf_[static_cast<size_t>(s)] = vals[fi];
        }
    } else {
        rowid = impl_->current().rowid;
        std::vector<int> fields;
        std::vector<Value> vals;
        for (int s = 0; s < impl_->stored; ++s) {
            if (static_cast<size_t>(s) >= dirty_.size() || !dirty_[static_cast<size_t>(s)]) continue;
            fields.push_back(impl_->storedField[static_cast<size_t>(s)]);
            vals.push_back(editBuf_[static_cast<size_t>(s)]);
        }
        if (!fields.empty() && !c->updateRow(info, fields, vals, rowid, tableName_))
            ThrowEngineError(code::kRecordDeleted, "Record was deleted by another user." + where());
    }
    unlockRecord();
    editBuf_.clear();
    dirty_.clear();
    modified_ = false;
    setState(DataSetState::Browse);
    if (auto r = impl_->readRow(rowid)) impl_->positionAt(std::move(*r));
    eof_ = bof_ = false;
    afterMove(false);
    fire(AfterPost);
}

void Table::Cancel() {
    if (state_ != DataSetState::Insert && state_ != DataSetState::Edit) return;
    bool wasInsert = state_ == DataSetState::Insert;
    fire(BeforeCancel);
    unlockRecord();
    editBuf_.clear();
    dirty_.clear();
    modified_ = false;
    setState(DataSetState::Browse);
    calcFields();
    notifyRecord();
    if (wasInsert) followers();
    fire(AfterCancel);
}

void Table::Delete() {
    checkActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (!impl_->hasCurrent()) throw EDatabaseError("Cannot delete from an empty table: " + tableName_);
    if (ReadOnly) throw EDatabaseError("Table " + tableName_ + " is read-only");
    fire(BeforeDelete);
    Rec cur = impl_->current();
    lockRecord(cur.rowid);
    try {
        fire(BeforeScroll);
        impl_->conn->deleteRow(impl_->info, cur.rowid, tableName_);
    } catch (...) {
        unlockRecord();
        throw;
    }
    unlockRecord();
    editBuf_.clear();
    dirty_.clear();
    setState(DataSetState::Browse);
    CursorImpl::Anchor a = impl_->anchorOf(cur);
    auto rows = impl_->fetch(CursorImpl::Dir::Fwd, &a, 1);
    if (!rows.empty()) {
        impl_->positionAt(std::move(rows.front()));
        bof_ = eof_ = false;
    } else {
        impl_->last();
        eof_ = true;
        bof_ = !impl_->hasCurrent();
    }
    afterMove(false);
    fire(AfterDelete);
    fire(AfterScroll);
}

// ---------------------------------------------------------------- controls

void Table::AddListener(TableListener* l) {
    if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}
void Table::RemoveListener(TableListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}
void Table::DisableControls() { ++disableCount_; }
void Table::EnableControls() {
    if (disableCount_ > 0 && --disableCount_ == 0) notifyDataSet();
}
void Table::notifyRecord() {
    if (disableCount_ || listeners_.empty()) return;
    auto ls = listeners_;
    for (auto* l : ls) l->RecordChanged(*this);
}
void Table::notifyState() {
    if (disableCount_ || listeners_.empty()) return;
    auto ls = listeners_;
    for (auto* l : ls) l->StateChanged(*this);
}
void Table::notifyActive() {
    if (disableCount_ || listeners_.empty()) return;
    auto ls = listeners_;
    for (auto* l : ls) l->ActiveChanged(*this);
}
void Table::notifyDataSet() {
    if (disableCount_ || listeners_.empty()) return;
    auto ls = listeners_;
    for (auto* l : ls) l->DataSetChanged(*this);
}
void Table::notifyField(Field& f) {
    if (disableCount_ || listeners_.empty()) return;
    auto ls = listeners_;
    for (auto* l : ls) l->FieldChanged(*this, f);
}

void Query::ExecSQL() { Session::Default().Resolve(DatabaseName).ExecSQL(SQL); }

}  // namespace norvane::db
