#pragma once
// The readers of the records in records.h: one place that says which field of
// which table fills which member. The modules read and write records through
// these and never name those fields themselves.
//
// A reader keeps the fields it found (record_reader.h): keep it beside the
// table it reads, one reader per table, and no longer than that table.
#include <vector>

#include "norvane/data/record_reader.h"
#include "norvane/data/records.h"

namespace norvane::data {

using StatementClientReader = RecordReader<StatementClient>;
using EmailClientReader = RecordReader<EmailClientRecord>;
using TransactionReader = RecordReader<TransactionRecord>;
using ClientReader = RecordReader<ClientRecord>;  // reads and writes back

StatementClientReader MakeStatementClientReader();
EmailClientReader MakeEmailClientReader();
TransactionReader MakeTransactionReader();
ClientReader MakeClientReader();

// Every reader's table and fields, for the check against the definitions.
std::vector<ReaderFields> AllReaderFields();

}  // namespace norvane::data
