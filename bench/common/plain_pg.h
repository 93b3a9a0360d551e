/*
 * Opens a connection and runs SQL over it for code that has no error handling of its own, each
 * call checking its result and exiting with status 2 on failure.
 */
#pragma once
// Plain libpq for the benchmarks' data loading: a statement, a COPY of
// tab-separated rows. Any failure ends the program, naming it.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace plainpg {

inline PGconn* Connect(const std::string& uri) {
    PGconn* c = PQconnectdb(uri.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
        std::exit(2);
    }
    return c;
}

inline void Exec(PGconn* c, const std::string& sql) {
    PGresult* r = PQexec(c, sql.c_str());
    // A query that returns rows passes too, though its rows are dropped.
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s in %s\n", PQerrorMessage(c), sql.c_str());
        std::exit(2);
    }
    PQclear(r);
}

inline void Copy(PGconn* c, const std::string& sql, const std::string& data) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
        std::exit(2);
    }
    PQclear(r);
    PQputCopyData(c, data.data(), static_cast<int>(data.size()));
    PQputCopyEnd(c, nullptr);
    // The server reports bad rows only once the data has ended, so the outcome of the COPY is read
    // here, not from the first result.
    r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(c));
        std::exit(2);
    }
    PQclear(r);
}

}  // namespace plainpg
