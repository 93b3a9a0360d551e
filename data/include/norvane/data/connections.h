#pragma once
// Where a company's tables live and how the modules' named databases point at
// them. The company directory is DataRoot followed directly by CompanyCode, with
// no separator added ("/srv/norvane/data" and "1" give "/srv/norvane/data1"; a
// DataRoot ending in "/" gives ".../data/1"); backslashes become "/".
#include <string>

#include "norvane/rtl/link_section.h"
#include "norvane/rtl/paths.h"

namespace norvane::db {
class Database;
}

namespace norvane::data {

// Aliases of the modules' named databases.
inline constexpr const char* kSttmCompanyAlias = "sttmdb";
inline constexpr const char* kSttmSharedAlias = "mydbsttm";
inline constexpr const char* kClmtCompanyAlias = "ppclmt";

using norvane::ToForwardSlashes;
std::string CompanyDirectory(const std::string& dataRoot, const std::string& companyCode);
std::string CompanyDirectory(const TLinkSection& link);
std::string SharedDirectory(const TLinkSection& link);

// Points a named database at a directory: the alias, driver "STANDARD" and a
// single parameter line "path=<directory>". Registers it with the default
// session under that alias. The database must not be connected.
void PointDatabase(db::Database& database, const std::string& alias, const std::string& directory);

// Statements screen: Database1 "sttmdb" on the company directory, dropped when
// no table is open; Database2 "mydbsttm" on the shared directory, kept.
void SetupSttmDatabases(db::Database& database1, db::Database& database2, const TLinkSection& link);

// Client screen: Database1 "ppclmt" on the company directory, kept, with
// dirty-read isolation for the local transactions around every change.
void SetupClmtDatabase(db::Database& database1, const TLinkSection& link);

}  // namespace norvane::data
