#pragma once
// The records the modules read from the company's tables, as plain structs:
// what the statement figures, the e-mail run and the client rules work on.
// Their readers (readers.h) map them to the tables' fields in one place.
#include <cstdint>
#include <optional>
#include <string>

#include "norvane/rtl/currency.h"
#include "norvane/rtl/date.h"

namespace norvane::data {

// A client (cli.DB) as the statement figures read it.
struct StatementClient {
    std::string Cli_code;
    std::string Cli_terr;
    Currency Cli_current_bal;
    std::int32_t Cli_currency = 0;
};

// A client as the e-mail run reads it: the statement's fields, and where and
// to whom the statement goes.
struct EmailClientRecord : StatementClient {
    std::string Cli_email;
    bool Cli_email_statement = false;
    std::string Cli_name;
    std::string Cli_contact;
};

// A transaction line (car.DB, and carh.db with the same fields). An empty
// date is std::nullopt. Tables made before the entry number was kept read 0.
struct TransactionRecord {
    std::string Car_client;
    std::string Car_invoice;
    std::optional<TDate> Car_date;
    std::string Car_type;
    std::optional<TDate> Car_du_date;
    Currency Car_amount;
    std::int32_t Car_seq = 0;
};

// A client (cli.DB) as the maintenance screen's save rules read and write it.
// Integers that may be empty in the table are optional.
struct ClientRecord {
    std::string code;
    std::string salesRep;
    std::string territory;
    std::optional<int> terms;
    std::optional<int> dueDays;
    std::string chargeTo;
    std::string postalCode;
    std::string email;
    bool emailStatement = false;
    bool emailInvoice = false;
    std::string shipVia;
    std::optional<int> priceList;
    std::optional<int> currency;
    std::optional<int> copies;
    std::string format1;
};

}  // namespace norvane::data
