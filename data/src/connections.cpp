/*
 * Derives the company and shared directories from the link section and points each screen's named
 * databases at them. Both setup functions go through PointDatabase first, then set how the
 * connection is kept and, for the client screen, its isolation.
 */
#include "norvane/data/connections.h"

#include <algorithm>

#include "norvane/db/session.h"

namespace norvane::data {

std::string CompanyDirectory(const std::string& dataRoot, const std::string& companyCode) {
    // Slashes are converted after joining, so backslashes from either part are covered.
    return ToForwardSlashes(dataRoot + companyCode);
}

std::string CompanyDirectory(const TLinkSection& link) {
    return CompanyDirectory(LinkStr(link.DataRoot), LinkStr(link.CompanyCode));
}

std::string SharedDirectory(const TLinkSection& link) { return ToForwardSlashes(LinkStr(link.DataRoot)); }

void PointDatabase(db::Database& database, const std::string& alias, const std::string& directory) {
    database.SetDatabaseName(alias);  // registers it with the default session
    database.DriverName = "STANDARD";
    // Clearing first means pointing the same database again replaces its path instead of adding a
    // second path line.
    database.Params().clear();
    database.Params().push_back("path=" + directory);
}

void SetupSttmDatabases(db::Database& database1, db::Database& database2, const TLinkSection& link) {
    PointDatabase(database1, kSttmCompanyAlias, CompanyDirectory(link));
    database1.KeepConnection = false;
    PointDatabase(database2, kSttmSharedAlias, SharedDirectory(link));
    database2.KeepConnection = true;
}

void SetupClmtDatabase(db::Database& database1, const TLinkSection& link) {
    PointDatabase(database1, kClmtCompanyAlias, CompanyDirectory(link));
    database1.KeepConnection = true;
    database1.SetTransIsolation(db::Isolation::DirtyRead);
}

}  // namespace norvane::data
