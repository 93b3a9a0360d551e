#pragma once
// The definitions of every company, shared and language table that the two
// modules declare: fields in declaration order with their types and sizes, and
// the indexes the modules rely on. The admin tool creates tables from them and
// checks data folders against them; tests create fresh companies from them.
#include <string>
#include <string_view>
#include <vector>

#include "norvane/db/types.h"

namespace norvane::data {

// Where a table lives: the company directory (DataRoot + CompanyCode), the
// shared data directory (DataRoot) or the language directory.
enum class Place { Company, Shared, Languages };

struct TableInfo {
    db::TableDef def;
    Place place;
};

// Table names as the modules write them.
namespace tbl {
inline constexpr const char* kCli = "cli.DB";
inline constexpr const char* kCar = "car.DB";
inline constexpr const char* kCarh = "carh.db";
inline constexpr const char* kCtrl = "ctrl.DB";
inline constexpr const char* kIvctrl = "ivctrl.DB";
inline constexpr const char* kGlm = "glm.db";
inline constexpr const char* kFafrm1 = "Fafrm1.db";
inline constexpr const char* kSlsm = "slsm.db";
inline constexpr const char* kArecfrm = "arecfrm.DB";
inline constexpr const char* kArecfrm1 = "arecfrm1.db";
inline constexpr const char* kArecfrm2 = "arecfrm2.DB";
inline constexpr const char* kEarecfrm = "Earecfrm.db";
inline constexpr const char* kEarecfrm1 = "Earecfrm1.db";
inline constexpr const char* kEarecfrm2 = "Earecfrm2.db";
inline constexpr const char* kComp = "comp.DB";
inline constexpr const char* kVirmem = "virmem.DB";
inline constexpr const char* kArterms = "arterms.db";
inline constexpr const char* kArterr = "arterr.db";
}  // namespace tbl

// Name and fields of the transaction date index, added by the statements screen.
inline constexpr const char* kDateIndexName = "trxDate";
inline constexpr const char* kDateIndexFields = "Car_client, Car_Date, Car_Invoice";

// Every company and shared table, company tables first, in a stable order.
const std::vector<TableInfo>& AllTables();
std::vector<db::TableDef> TablesOf(Place place);
// The definition of a table by name, matched without regard to case or
// extension ("CLI", "cli.db"); nullptr for a table the modules do not declare.
const TableInfo* FindTable(std::string_view name);

// A language table ("clmtEN"): FormName, ComponentName, Caption, Hint, Lines and
// the five kind flags, keyed by (FormName, ComponentName).
db::TableDef LanguageTableDef(const std::string& name);

// "cli.DB" -> "cli": the part the engine compares, lower-cased.
std::string TableKey(std::string_view name);

}  // namespace norvane::data
