/*
 * Gives callers a database object that connects on first need and drops its connection once the
 * last open table closes, unless told to keep it. Table and transaction calls are passed on to
 * that connection, while the object itself holds the parameter lines and the list of open tables.
 * The process-wide session maps an alias to a registered database it does not own, or a directory
 * to one it creates, owns and reuses. Directories are compared as plain strings, so a path has to
 * be normalized before it is compared.
 */
#include "norvane/db/session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "connection.h"
#include "norvane/db/errors.h"
#include "norvane/db/table.h"

namespace norvane::db {

namespace {

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

std::string NormalizeDir(std::string d) {
    d = Trim(d);
    std::replace(d.begin(), d.end(), '\\', '/');
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    return d;
}

// stat follows symbolic links, so a link to a directory counts; a path that is missing or cannot
// be examined gives false.
bool IsDirectory(const std::string& d) {
    struct stat sb {};
    return ::stat(d.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

}  // namespace

Database::Database(std::string name) : name_(std::move(name)) {
    if (!name_.empty()) Session::Default().AddDatabase(this);
}

Database::~Database() {
    Close();
    Session::Default().RemoveDatabase(this);
}

void Database::SetDatabaseName(const std::string& name) {
    if (Connected()) throw EDatabaseError("Cannot rename a connected database: " + name_);
    // Taking the entry out and adding it again moves it to the end of the list. With two databases
    // of one name, FindDatabase returns the one registered earlier.
    Session::Default().RemoveDatabase(this);
    name_ = name;
    if (!name_.empty()) Session::Default().AddDatabase(this);
}

// The first "path" line wins, and blanks around the key and the value are ignored: "path = D:\co\"
// gives "D:/co". Without such a line the result is empty, which the SQLite connection refuses with
// its own message.
std::string Database::directory() const {
    for (const auto& line : params_) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (SameText(Trim(line.substr(0, eq)), "path")) return NormalizeDir(line.substr(eq + 1));
    }
    return {};
}

void Database::Open() {
    // New parameter lines take effect at the next connection; one made on
    // another directory is dropped when nothing uses it.
    if (conn_ && conn_->location() != directory() && openTables_.empty() && !conn_->inTransaction())
        ReleaseConnection(std::move(conn_));
    // Reached with a connection when the directory is unchanged, or when open tables or a
    // transaction hold the old one; a new path then waits for a later Open.
    if (conn_) return;
    conn_ = OpenConnection(directory());
}

void Database::Close() {
    // Closing the connection closes its tables first, as the old engine did.
    auto tables = openTables_;
    // The loop runs over a copy because tableClosed erases from openTables_, which would upset an
    // iteration over the member itself.
    for (Table* t : tables) t->Close();
    openTables_.clear();
    ReleaseConnection(std::move(conn_));
}

bool Database::Connected() const { return conn_ != nullptr; }

// Connects on demand. The pointer is borrowed: Close, the last tableClosed or an Open after a path
// change can end the connection behind it, so fetch it again instead of storing it.
Connection* Database::connection() {
    Open();
    return conn_.get();
}

// The pattern belongs to the connection, not to this object: a SQLite connection opened later
// starts with mapped reads again.
void Database::SetReadPattern(ReadPattern pattern) { connection()->setReadPattern(pattern); }

void Database::tableOpened(Table* t) {
    if (std::find(openTables_.begin(), openTables_.end(), t) == openTables_.end()) openTables_.push_back(t);
}

void Database::tableClosed(Table* t) {
    // Erased before the test below, so that the last table to close finds the list empty and can
    // let the connection go.
    openTables_.erase(std::remove(openTables_.begin(), openTables_.end(), t), openTables_.end());
    // A closing table ends the run of reads it took part in.
    if (conn_) conn_->endImplicitRead();
    // A snapshot outlives the tables of a run that closes and reopens them.
    if (openTables_.empty() && !KeepConnection && conn_ && !conn_->inTransaction() && !conn_->inSnapshot())
        ReleaseConnection(std::move(conn_));
}

void Database::StartTransaction() { connection()->startTransaction(); }
// Commit, Rollback and EndReadSnapshot test conn_ instead of calling connection(): without a
// connection there is nothing to end, and none should be opened for it.
void Database::Commit() {
    if (conn_) conn_->commit({});
}
void Database::Rollback() {
    if (conn_) conn_->rollback();
}
void Database::BeginReadSnapshot() { connection()->beginSnapshot(); }
void Database::EndReadSnapshot() {
    if (conn_) conn_->endSnapshot();
}
bool Database::InTransaction() const { return conn_ && conn_->inTransaction(); }

namespace {

// Splits "CREATE [UNIQUE] INDEX name ON table (f1, f2)" into its parts.
struct CreateIndexStmt {
    bool unique = false;
    std::string name, table;
    std::vector<std::string> fields;
};

// Punctuation becomes a token of its own, and quoted text one token without its quotes: CREATE
// INDEX "By Name" ON T (A) gives eight tokens, the third being By Name. An unclosed quote yields
// an empty list, which ParseCreateIndex then refuses.
std::vector<std::string> Tokens(const std::string& sql) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) out.push_back(cur), cur.clear();
    };
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c)))
            flush();
        else if (c == '(' || c == ')' || c == ',' || c == ';') {
            flush();
            out.emplace_back(1, c);
        } else if (c == '"' || c == '\'') {
            flush();
            size_t j = sql.find(c, i + 1);
            if (j == std::string::npos) return {};
            out.push_back(sql.substr(i + 1, j - i - 1));
            // Stops on the closing quote; the loop's own increment steps past it.
            i = j;
        } else
            cur += c;
    }
    flush();
    return out;
}

// Reads the tokens strictly from left to right. On false, out may already be partly filled, so use
// it only after true.
bool ParseCreateIndex(const std::string& sql, CreateIndexStmt& out) {
    auto tk = Tokens(sql);
    while (!tk.empty() && tk.back() == ";") tk.pop_back();
    size_t i = 0;
    auto is = [&](const char* w) { return i < tk.size() && SameText(tk[i], w); };
    if (!is("CREATE")) return false;
    ++i;
    if (is("UNIQUE")) {
        out.unique = true;
        ++i;
    }
    if (!is("INDEX")) return false;
    ++i;
    if (i >= tk.size()) return false;
    out.name = tk[i++];
    if (!is("ON")) return false;
    ++i;
    if (i >= tk.size()) return false;
    out.table = tk[i++];
    if (!is("(")) return false;
    ++i;
    while (i < tk.size() && tk[i] != ")") {
        if (tk[i] != ",") out.fields.push_back(tk[i]);
        ++i;
    }
    // The closing parenthesis has to be the last token and at least one field must be named, so
    // "(A) x" and "()" are both refused.
    return is(")") && i + 1 == tk.size() && !out.fields.empty();
}

}  // namespace

void Database::ExecSQL(const std::string& sql) {
    CreateIndexStmt st;
    if (!ParseCreateIndex(sql, st)) ThrowEngineError(code::kSqlError, "Local SQL statement not supported: " + sql);
    // Fetched after parsing, so that an unsupported statement is reported without opening a
    // connection.
    Connection* c = connection();
    TableInfo t = c->table(st.table);
    // Creating an index waits for nobody: a table another program holds for
    // itself reports "busy" and the caller decides whether to try again.
    if (!c->locks()->lockTable(t.id, false))
        ThrowEngineError(code::kTableBusy, "Table is busy: another program is using it." + c->where(t.name));
    IndexDef ix;
    ix.name = st.name;
    ix.fields = st.fields;
    ix.unique = st.unique;
    c->addIndex(t.name, ix);
}

// Opening the connection can throw, so false means that the data was reached and holds no such
// table.
bool Database::TableExists(const std::string& tableName) { return connection()->findTable(tableName).has_value(); }

void Database::CreateTable(const TableDef& def) { connection()->createTable(def); }

TableDef Database::GetTableDef(const std::string& tableName) { return connection()->table(tableName).def; }

std::vector<std::string> Database::TableNames() { return connection()->tableNames(); }

void Database::AddIndex(const std::string& tableName, const IndexDef& def) { connection()->addIndex(tableName, def); }

void Database::DeleteTable(const std::string& tableName) { connection()->dropTable(tableName); }

void Database::EmptyTable(const std::string& tableName) { connection()->emptyTable(tableName); }

bool Database::IsDataDirectory(const std::string& directory) {
    std::string d = NormalizeDir(directory);
    if (IsServerLocation(d)) return IsServerDataLocation(d);
    std::string f = d + "/" + kDataFileName;
    return ::access(f.c_str(), F_OK) == 0;
}

void Database::CreateDataDirectory(const std::string& directoryIn, bool createDirectory) {
    std::string dir = NormalizeDir(directoryIn);
    if (dir.empty()) ThrowEngineError(code::kNotFound, "No directory given.");
    if (IsServerLocation(dir)) {
        CreateServerDataLocation(dir);
        return;
    }
    if (!IsDirectory(dir)) {
        if (!createDirectory) ThrowEngineError(code::kNotFound, "Directory not found: " + dir);
        // mkdir -p
        std::string part;
        // For "/a/b" this makes "/a" at i = 2 and "/a/b" at i = 4. The root is skipped by i > 0,
        // and the last part is taken at i == size because no slash follows it.
        for (size_t i = 0; i <= dir.size(); ++i) {
            if (i == dir.size() || (dir[i] == '/' && i > 0)) {
                part = dir.substr(0, i);
                if (!IsDirectory(part) && ::mkdir(part.c_str(), 0775) != 0)
                    ThrowEngineError(code::kAccessDenied, "Cannot create directory " + part);
            }
        }
    }
    CreateSqliteDataFile(dir);
}

Session& Session::Default() {
    // Never destroyed: databases of other libraries unregister during exit.
    // The databases it opened by path are closed at exit, though: the last
    // connection to close folds the write-ahead log into the data file, so a
    // copy of that one file made after every program ended holds all the work.
    static Session* s = [] {
        auto* made = new Session;
        // atexit takes a plain function pointer, so the lambda captures nothing and reaches the
        // session through Default().
        std::atexit([] { Session::Default().CloseTemporaryDatabases(); });
        return made;
    }();
    return *s;
}

Database* Session::FindDatabase(const std::string& alias) {
    for (Database* d : named_)
        if (SameText(d->DatabaseName(), alias)) return d;
    return nullptr;
}

void Session::AddDatabase(Database* db) {
    if (std::find(named_.begin(), named_.end(), db) == named_.end()) named_.push_back(db);
}

void Session::RemoveDatabase(Database* db) {
    named_.erase(std::remove(named_.begin(), named_.end(), db), named_.end());
}

// An alias is tried before a path, so a registered database hides a directory of the same name.
Database& Session::Resolve(const std::string& databaseName) {
    if (Database* d = FindDatabase(databaseName)) return *d;
    std::string dir = NormalizeDir(databaseName);
    // A slash is enough to count as a path even if the directory is missing; opening it then
    // reports the directory, not an unknown alias. A bare word must be an existing directory or a
    // server location.
    bool looksLikePath = dir.find('/') != std::string::npos || IsDirectory(dir) || IsServerLocation(dir);
    if (dir.empty() || !looksLikePath)
        ThrowEngineError(code::kNotFound, "Unknown database alias: \"" + databaseName + "\"");
    for (auto& d : byPath_)
        if (d->directory() == dir) return *d;
    // Left without a name, so it stays out of the alias list. The vector holds pointers, so the
    // returned reference survives later additions, up to DropTemporaryDatabases.
    auto d = std::make_unique<Database>();
    d->Params().push_back("path=" + dir);
    d->KeepConnection = true;
    byPath_.push_back(std::move(d));
    return *byPath_.back();
}

void Session::CloseTemporaryDatabases() {
    for (auto& d : byPath_) {
        // One failing close must not keep the others open, and an exception leaving an exit
        // handler would terminate the program.
        try {
            d->Close();
        } catch (...) {}
    }
}

void Session::DropTemporaryDatabases() {
    for (auto& d : byPath_) d->Close();
    byPath_.clear();
}

void CreateTableIn(const std::string& directory, const TableDef& def) {
    // A database of its own with its own connection, closed by the destructor on return or on an
    // exception.
    Database tmp;
    tmp.Params().push_back("path=" + directory);
    tmp.CreateTable(def);
}

}  // namespace norvane::db
