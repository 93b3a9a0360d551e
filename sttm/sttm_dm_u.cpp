/*
 * Ties the statement module's data objects to their aliases: the tables and the index query use
 * the company alias, and the second database uses the shared one. Opening is left to the callers,
 * while the destructor closes whatever is still open.
 */
#include "sttm_dm_u.h"

#include "norvane/data/connections.h"
#include "norvane/data/tables.h"

namespace norvane::sttm {

Tsttm_dm::Tsttm_dm(QObject* owner)
    : QObject(owner),
      Database1(data::kSttmCompanyAlias),
      Database2(data::kSttmSharedAlias),
      Table1("Table1"),
      Table2("Table2"),
      tblCar("tblCar") {
    setObjectName("sttm_dm");
    Database1.KeepConnection = false;
    Database2.KeepConnection = true;
    Table1.SetDatabaseName(data::kSttmCompanyAlias);
    Table1.SetTableName(data::tbl::kCtrl);
    Table1.ReadOnly = true;
    Table2.SetDatabaseName(data::kSttmCompanyAlias);
    Table2.SetTableName(data::tbl::kCli);
    Table2.ReadOnly = true;
    tblCar.SetDatabaseName(data::kSttmCompanyAlias);
    tblCar.SetTableName("car.db");
    qryAddDateIndex.Name = "qryAddDateIndex";
    qryAddDateIndex.DatabaseName = data::kSttmCompanyAlias;
}

Tsttm_dm::~Tsttm_dm() { CloseAll(); }

// Tables close before the databases, since they read through the company alias.
void Tsttm_dm::CloseAll() {
    Table2.Close();
    Table1.Close();
    tblCar.Close();
    Database1.Close();
    Database2.Close();
}

}  // namespace norvane::sttm
