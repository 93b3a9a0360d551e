#include "connection.h"
#include "pg_connection.h"
#include "sqlite_connection.h"

namespace norvane::db {

std::unique_ptr<Connection> OpenConnection(const std::string& location) {
    if (IsServerLocation(location)) return std::make_unique<PgConnection>(location);
    return std::make_unique<SqliteConnection>(location);
}

}  // namespace norvane::db
