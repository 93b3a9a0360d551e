/*
 * Reads e-mail clients row by row from a database table: once Open and First are called, the
 * caller loops while Eof is false, takes the row with Current and moves on with Next, then calls
 * Close.
 */
#include "DbEmailClientTable.h"

#include "norvane/db/table.h"

namespace norvane::sttm {

void DbEmailClientTable::Open() { table_.Open(); }
void DbEmailClientTable::First() { table_.First(); }
bool DbEmailClientTable::Eof() const { return table_.Eof(); }
void DbEmailClientTable::Next() { table_.Next(); }
void DbEmailClientTable::Close() { table_.Close(); }

// Looks the fields up by name on the row where table_ stands, without moving it.
EmailClient DbEmailClientTable::Current() const {
    EmailClient c;
    c.Cli_code = table_.FieldByName("Cli_code").AsString();
    c.Cli_terr = table_.FieldByName("Cli_terr").AsString();
    c.Cli_current_bal = table_.FieldByName("Cli_current_bal").AsCurrency();
    c.Cli_currency = table_.FieldByName("Cli_currency").AsInteger();
    c.Cli_email = table_.FieldByName("Cli_email").AsString();
    c.Cli_email_statement = table_.FieldByName("Cli_email_statement").AsBoolean();
    c.Cli_name = table_.FieldByName("Cli_name").AsString();
    c.Cli_contact = table_.FieldByName("Cli_contact").AsString();
    return c;
}

}  // namespace norvane::sttm
