#pragma once
// The statements module's data module: the two named databases (company and
// shared data), the control record, the client table the e-mail run walks, and
// the transaction table object used only to read its index list.
#include <QObject>

#include "norvane/db/db.h"

namespace norvane::sttm {

class Tsttm_dm : public QObject {
public:
    explicit Tsttm_dm(QObject* owner = nullptr);
    ~Tsttm_dm() override;

    db::Database Database1;  // "sttmdb": company directory, dropped when no table is open
    db::Database Database2;  // "mydbsttm": shared data directory, kept
    db::Table Table1;        // ctrl.DB: currencies of the company
    db::Table Table2;        // cli.DB: the e-mail run's own client walk
    db::Table tblCar;        // car.db: never opened, only its index list is read
    db::Query qryAddDateIndex;

    // Closes every table and disconnects both databases.
    void CloseAll();
};

}  // namespace norvane::sttm
