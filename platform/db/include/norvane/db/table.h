#pragma once
// A cursor on one table. It never loads the table: it keeps a small window of
// rows around the current one and moves through the current index by key, so
// a million-row table opens at once and every move costs an index seek.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "norvane/db/api.h"
#include "norvane/db/field.h"
#include "norvane/db/types.h"

namespace norvane::db {

class Database;
class CursorImpl;  // internal

enum class DataSetState { Inactive, Browse, Insert, Edit, CalcFields, Filter };

// Observer for data-bound controls. All calls come on the thread that moved the
// cursor, after the change.
class NORVANE_DB_API TableListener {
public:
    virtual ~TableListener() = default;
    virtual void ActiveChanged(Table&) {}         // opened or closed
    virtual void StateChanged(Table&) {}          // Browse/Insert/Edit
    virtual void RecordChanged(Table&) {}         // now on another record, or re-read
    virtual void FieldChanged(Table&, Field&) {}  // one value changed in the buffer
    virtual void DataSetChanged(Table&) {}        // anything may have changed
};

class NORVANE_DB_API Table {
public:
    using Event = std::function<void(Table&)>;
    using FilterEvent = std::function<void(Table&, bool& accept)>;

    Table();
    explicit Table(std::string name) : Table() { Name = std::move(name); }
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    std::string Name;  // object name, for messages and tests

    // --- where the table is (changeable only while closed) ---
    void SetDatabaseName(const std::string& aliasOrDirectory);
    const std::string& DatabaseName() const;
    void SetTableName(const std::string& tableName);
    const std::string& TableName() const;
    Database* database() const;

    // Whether the table exists (the "file" of the table).
    bool Exists();

    // --- index ---
    // Name of a secondary index; empty = primary index (or insertion order).
    void SetIndexName(const std::string& name);
    const std::string& IndexName() const;
    // Alternatively, the fields of an index, "f1;f2" (an index leading with them
    // is chosen; kIndexNotFound if none).
    void SetIndexFieldNames(const std::string& fields);
    const std::string& IndexFieldNames() const;
    // The table's index definitions (read from the table; the table need not be open).
    std::vector<IndexDef> IndexDefs();
    std::vector<std::string> GetIndexNames();
    // Fields of the index in use, in key order.
    std::vector<std::string> IndexFields() const;

    // --- fields ---
    // Without declarations a cursor binds every stored field of the table.
    // With them it binds those fields only, in declaration order, plus the
    // calculated ones; a declared field the table lacks fails the open with an
    // engine error naming directory, table and field.
    void DeclareFields(std::vector<FieldDecl> decls);
    void AddCalcField(const std::string& name, FieldType type, int size = 0);
    void ClearFieldDecls();
    const std::vector<std::unique_ptr<Field>>& Fields() const;
    int FieldCount() const;
    Field* FindField(const std::string& name) const;    // without case; nullptr
    Field& FieldByName(const std::string& name) const;  // kFieldNotFound naming table and field
    // Settings applied to a field when the cursor opens (display format and
    // text handlers survive close/open this way).
    using FieldSetup = std::function<void(Field&)>;
    void SetFieldSetup(const std::string& fieldName, FieldSetup setup);

    // Calculated fields are recomputed when a record is read; with
    // AutoCalcFields also after each field change while editing.
    bool AutoCalcFields = true;

    // --- master-detail ---
    // The detail shows the rows whose leading index fields equal the master's
    // MasterFields ("Cli_code" or "f1;f2"), and follows the master's moves.
    void SetMasterSource(Table* master);
    Table* MasterSource() const;
    void SetMasterFields(const std::string& fields);
    const std::string& MasterFields() const;

    // Equality range on the leading fields of the current index.
    void SetRange(const std::vector<Value>& keyValues);
    void CancelRange();

    // --- filter ---
    bool Filtered = false;
    FilterEvent OnFilterRecord;
    void SetFiltered(bool on);

    // --- life ---
    // With Exclusive, no other cursor may open the table until this closes
    // (others get 10243), and the open fails with 10243 while anyone has it open.
    bool Exclusive = false;
    bool ReadOnly = false;
    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool on) { on ? Open() : Close(); }
    DataSetState State() const;

    // --- navigation ---
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty();
    // Rows through range and filter; a filtered count walks the rows.
    int RecordCount();
    // Exact match on the leading fields of the current index; moves there and
    // returns true, or stays and returns false.
    bool FindKey(const std::vector<Value>& keyValues);
    // Moves to the first row whose key is >= the values (partial keys allowed).
    void FindNearest(const std::vector<Value>& keyValues);
    // Searches fields by value without moving the index (walks the rows).
    bool Locate(const std::vector<std::string>& fields, const std::vector<Value>& values);
    // Re-reads the current record from the table (and the window around it).
    void Refresh();
    // Identity of the current row; stable while the row exists.
    std::int64_t RecNo() const;

    // --- editing ---
    void Insert();
    void Append();
    void Edit();  // locks the record: 10241 while another editor holds it
    void Post();  // key violation 9729; required field empty; write lock 10241
    void Cancel();
    void Delete();
    void CheckBrowseMode();  // posts a pending insert/edit
    bool Modified() const;

    // --- events, in the order a record cycle fires them ---
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, OnNewRecord, AfterInsert;
    Event BeforeEdit, AfterEdit;
    Event BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel;
    Event BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll;
    Event OnCalcFields;

    // --- data-bound controls ---
    void AddListener(TableListener* l);
    void RemoveListener(TableListener* l);
    void DisableControls();
    void EnableControls();  // sends DataSetChanged when the count reaches zero
    bool ControlsDisabled() const;

private:
    friend class CursorImpl;
    friend class Field;  // reads and writes its slot of the current record

    // The engine's own: a field's value in the record the cursor stands on,
    // and the detail's re-read when its master moves.
    const Value& slotValue(int slot) const;
    void setSlotValue(Field& f, Value v);
    CursorImpl& impl();
    void masterChanged();

    void checkActive() const;
    void checkClosed(const char* what) const;
    void setState(DataSetState s);
    void notifyRecord();
    void notifyState();
    void notifyActive();
    void notifyDataSet();
    void notifyField(Field& f);
    void buildFields();
    void applyIndex();
    void reindex();
    void applyRange();
    void calcFields();
    void afterMove(bool fireScroll);
    void followers();
    void fire(const Event& e) {
        if (e) e(*this);
    }
    void unlockRecord();
    void lockRecord(std::int64_t rowid);
    Value coerce(const Value& v, int keyColumn) const;
    std::string where() const;
    Row& activeRow();
    const Row& activeRow() const;

    // What the cursor holds: its place, its fields, its record and its links
    // to master and details; the engine's own (table.cpp).
    struct Rep;
    std::unique_ptr<Rep> rep_;
};

// Runs an "ExecSQL" on the database a name designates (alias or directory).
class NORVANE_DB_API Query {
public:
    std::string Name;
    std::string DatabaseName;
    std::string SQL;
    void ExecSQL();
};

}  // namespace norvane::db
