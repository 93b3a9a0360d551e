#pragma once
// Failures are exceptions. EAbort is the silent abort a rule raises after showing
// its own message; EDBEngineError carries the data engine's error stack.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "norvane/rtl/api.h"

namespace norvane {

class NORVANE_RTL_API Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// Silent: the handler shows nothing, the action simply stops.
class NORVANE_RTL_API EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// Text that is not a number or not a date where one was needed.
class NORVANE_RTL_API EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A line asked of a message list that does not have it, and similar.
class NORVANE_RTL_API EListError : public Exception {
public:
    using Exception::Exception;
};

// Settings store cannot be opened or created, or is not usable.
class NORVANE_RTL_API ESettingsError : public Exception {
public:
    using Exception::Exception;
};

// Engine error codes: category in the high byte, sub-code in the low byte.
namespace dberr {
inline constexpr std::uint16_t kKeyViolation = 0x2601;   // 9729
inline constexpr std::uint16_t kRecordLocked = 0x2801;   // 10241
inline constexpr std::uint16_t kTableBusy = 0x2803;      // 10243
inline constexpr std::uint16_t kNotFound = 0x2202;       // table or directory missing
inline constexpr std::uint16_t kFieldNotFound = 0x2707;  // field missing from a table
inline constexpr std::uint16_t kRequiredField = 0x2604;  // required field empty
inline constexpr std::uint16_t kGeneral = 0x2100;
}  // namespace dberr

struct DBErrorEntry {
    std::uint16_t code = 0;
    std::string message;
    int category() const { return code >> 8; }
    int subCode() const { return code & 0xFF; }
};

class NORVANE_RTL_API EDBEngineError : public Exception {
public:
    EDBEngineError(std::uint16_t code, const std::string& message)
        : Exception(message), errors_{DBErrorEntry{code, message}} {}
    EDBEngineError(std::vector<DBErrorEntry> errors, const std::string& message)
        : Exception(message), errors_(std::move(errors)) {}
    const std::vector<DBErrorEntry>& errors() const { return errors_; }
    const DBErrorEntry& last() const { return errors_.back(); }
    int errorCount() const { return static_cast<int>(errors_.size()); }

private:
    std::vector<DBErrorEntry> errors_;
};

}  // namespace norvane
