/*
 * Serves the rows of a client table to a caller that loops from First to Eof, leaving the filling
 * of each record to reader_.
 */
#include "db_email_client_table.h"

#include "norvane/db/table.h"

namespace norvane::sttm {

void DbEmailClientTable::Open() { table_.Open(); }
void DbEmailClientTable::First() { table_.First(); }
bool DbEmailClientTable::Eof() const { return table_.Eof(); }
void DbEmailClientTable::Next() { table_.Next(); }
void DbEmailClientTable::Close() { table_.Close(); }

EmailClient DbEmailClientTable::Current() const {
    EmailClient c;
    reader_.ReadInto(table_, c);
    return c;
}

}  // namespace norvane::sttm
