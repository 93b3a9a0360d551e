/*
 * Turns a Value into an integer, a real or text on request, whichever of these it holds. The three
 * accessors switch on the variant's index, where 1 is the integer, 2 the double and 3 the string,
 * so reordering the alternatives means changing every switch. Any other index yields 0, 0.0 or
 * empty text rather than an error.
 */
#include <cmath>
#include <cstdlib>
#include <string>

#include "norvane/db/errors.h"
#include "norvane/db/types.h"

namespace norvane::db {

const char* FieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Unknown:
            return "Unknown";
        case FieldType::String:
            return "String";
        case FieldType::Integer:
            return "Integer";
        case FieldType::Float:
            return "Float";
        case FieldType::Money:
            return "Money";
        case FieldType::Date:
            return "Date";
        case FieldType::Timestamp:
            return "Timestamp";
        case FieldType::Boolean:
            return "Boolean";
        case FieldType::Memo:
            return "Memo";
        case FieldType::AutoInc:
            return "AutoInc";
    }
    // Reached only when t holds a number outside the listed enumerators.
    return "Unknown";
}

std::int64_t Value::asInt() const {
    switch (v_.index()) {
        case 1:
            return std::get<1>(v_);
        case 2:
            // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
            return static_cast<std::int64_t>(std::get<2>(v_));
        case 3:
            // Parsing stops at the first character that doesn't fit, so "12abc" gives 12 and "abc"
            // gives 0.
            return std::strtoll(std::get<3>(v_).c_str(), nullptr, 10);
        default:
            return 0;
    }
}

double Value::asReal() const {
    switch (v_.index()) {
        case 1:
            return static_cast<double>(std::get<1>(v_));
        case 2:
            return std::get<2>(v_);
        case 3:
            return std::strtod(std::get<3>(v_).c_str(), nullptr);
        default:
            return 0.0;
    }
}

std::string Value::asText() const {
    switch (v_.index()) {
        case 1:
            return std::to_string(std::get<1>(v_));
        case 2: {
            char buf[40];
            // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 reads "0.3";
            // from 1e15 up the text takes exponent form, "1e+15".
            std::snprintf(buf, sizeof buf, "%.15g", std::get<2>(v_));
            return buf;
        }
        case 3:
            return std::get<3>(v_);
        default:
            return {};
    }
}

void ThrowEngineError(std::uint16_t code, const std::string& message) { throw norvane::EDBEngineError(code, message); }

}  // namespace norvane::db
