/*
 * Chooses the engine from the form of the location, and on release keeps a server connection for
 * the next open while a directory's connection is simply destroyed.
 */
#include "connection.h"
#include "pg_connection.h"
#include "sqlite_connection.h"

namespace norvane::db {

std::unique_ptr<Connection> OpenConnection(const std::string& location) {
    if (IsServerLocation(location)) {
        if (auto kept = TakeIdleServerConnection(location)) return kept;
        return std::make_unique<PgConnection>(location);
    }
    return std::make_unique<SqliteConnection>(location);
}

void ReleaseConnection(std::unique_ptr<Connection> c) {
    if (auto* pg = dynamic_cast<PgConnection*>(c.get())) {
        // Ownership leaves c first, or both pointers would delete the same connection.
        c.release();
        KeepIdleServerConnection(std::unique_ptr<PgConnection>(pg));
    }
}

}  // namespace norvane::db
