#pragma once
// Engine failures are norvane::EDBEngineError (rtl exceptions.h) with codes of
// norvane::dberr; misuse of a cursor (writing a field while browsing, moving a
// closed table) is EDatabaseError, which screens do not show as an engine error.
#include <cstdint>
#include <string>

#include "norvane/db/api.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::db {

class NORVANE_DB_API EDatabaseError : public norvane::Exception {
public:
    using norvane::Exception::Exception;
};

// Codes beyond the ones rtl names.
namespace code {
inline constexpr std::uint16_t kKeyViolation = norvane::dberr::kKeyViolation;  // 9729
inline constexpr std::uint16_t kRecordLocked = norvane::dberr::kRecordLocked;  // 10241
inline constexpr std::uint16_t kTableBusy = norvane::dberr::kTableBusy;        // 10243
inline constexpr std::uint16_t kNotFound = norvane::dberr::kNotFound;          // table or directory
inline constexpr std::uint16_t kFieldNotFound = norvane::dberr::kFieldNotFound;
inline constexpr std::uint16_t kRequiredField = norvane::dberr::kRequiredField;
inline constexpr std::uint16_t kGeneral = norvane::dberr::kGeneral;
inline constexpr std::uint16_t kNotADatabase = 0x2104;   // file is not a database / corrupt
inline constexpr std::uint16_t kAccessDenied = 0x2106;   // directory not readable
inline constexpr std::uint16_t kRecordDeleted = 0x2205;  // record vanished under the cursor
inline constexpr std::uint16_t kIndexNotFound = 0x2710;  // no index of that name
inline constexpr std::uint16_t kTableExists = 0x2711;    // CreateTable on an existing table
inline constexpr std::uint16_t kBadDefinition = 0x2712;  // invalid name, type or index field
inline constexpr std::uint16_t kSqlError = 0x3103;       // local SQL not understood
inline constexpr std::uint16_t kIoError = 0x2101;        // disk or file failure
}  // namespace code

// Throws EDBEngineError(code, message).
[[noreturn]] NORVANE_DB_API void ThrowEngineError(std::uint16_t code, const std::string& message);

}  // namespace norvane::db
