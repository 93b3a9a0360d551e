/*
 * Ties record members to the columns of the client and transaction tables. Each constexpr array
 * pairs a member with a column name and serves twice: as the reader's field list and as the
 * template argument of ReadBound. The columns listed and the function that fills the record
 * therefore come from one array.
 */
#include "norvane/data/readers.h"

#include "norvane/data/tables.h"

namespace norvane::data {
namespace {

using SC = StatementClient;
constexpr FieldBinding<SC> kStatementClient[] = {
    Bind<SC, &SC::Cli_code>("Cli_code"),
    Bind<SC, &SC::Cli_terr>("Cli_terr"),
    Bind<SC, &SC::Cli_current_bal>("Cli_current_bal"),
    Bind<SC, &SC::Cli_currency>("Cli_currency"),
};

using EC = EmailClientRecord;
constexpr FieldBinding<EC> kEmailClient[] = {
    Bind<EC, &EC::Cli_code>("Cli_code"),
    Bind<EC, &EC::Cli_terr>("Cli_terr"),
    Bind<EC, &EC::Cli_current_bal>("Cli_current_bal"),
    Bind<EC, &EC::Cli_currency>("Cli_currency"),
    Bind<EC, &EC::Cli_email>("Cli_email"),
    Bind<EC, &EC::Cli_email_statement>("Cli_email_statement"),
    Bind<EC, &EC::Cli_name>("Cli_name"),
    Bind<EC, &EC::Cli_contact>("Cli_contact"),
};

using TR = TransactionRecord;
// Both dates use BindDate instead of Bind. Car_seq is the one column marked optional here.
constexpr FieldBinding<TR> kTransaction[] = {
    Bind<TR, &TR::Car_client>("Car_client"),
    Bind<TR, &TR::Car_invoice>("Car_invoice"),
    BindDate<TR, &TR::Car_date>("Car_date"),
    Bind<TR, &TR::Car_type>("Car_type"),
    BindDate<TR, &TR::Car_du_date>("Car_du_date"),
    Bind<TR, &TR::Car_amount>("Car_amount"),
    Bind<TR, &TR::Car_seq>("Car_seq", /*optional=*/true),
};

using CR = ClientRecord;
// The member names differ from the columns here, so only the string ties them together: dueDays
// comes from Cli_du_days. A column renamed in the table definition must be renamed here too.
constexpr FieldBinding<CR> kClient[] = {
    Bind<CR, &CR::code>("Cli_code"),
    Bind<CR, &CR::salesRep>("Cli_salesrep"),
    Bind<CR, &CR::territory>("Cli_terr"),
    Bind<CR, &CR::terms>("Cli_terms"),
    Bind<CR, &CR::dueDays>("Cli_du_days"),
    Bind<CR, &CR::chargeTo>("Cli_charge_to"),
    Bind<CR, &CR::postalCode>("Cli_postal_code"),
    Bind<CR, &CR::email>("Cli_email"),
    Bind<CR, &CR::emailStatement>("Cli_email_statement"),
    Bind<CR, &CR::emailInvoice>("Cli_email_invoice"),
    Bind<CR, &CR::shipVia>("Cli_ship_via"),
    Bind<CR, &CR::priceList>("Cli_price_list"),
    Bind<CR, &CR::currency>("Cli_currency"),
    Bind<CR, &CR::copies>("Cli_copies"),
    Bind<CR, &CR::format1>("Cli_format1"),
};

}  // namespace

// The array is also a template argument, which is why it has to be constexpr and at namespace
// scope.
StatementClientReader MakeStatementClientReader() {
    return {tbl::kCli, kStatementClient, &ReadBound<SC, kStatementClient>};
}
EmailClientReader MakeEmailClientReader() { return {tbl::kCli, kEmailClient, &ReadBound<EC, kEmailClient>}; }
TransactionReader MakeTransactionReader() { return {tbl::kCar, kTransaction, &ReadBound<TR, kTransaction>}; }
ClientReader MakeClientReader() { return {tbl::kCli, kClient, &ReadBound<CR, kClient>}; }

// The list is kept by hand: a new reader appears in it only once its Fields() call is added here.
std::vector<ReaderFields> AllReaderFields() {
    return {MakeStatementClientReader().Fields(), MakeEmailClientReader().Fields(), MakeTransactionReader().Fields(),
            MakeClientReader().Fields()};
}

}  // namespace norvane::data
