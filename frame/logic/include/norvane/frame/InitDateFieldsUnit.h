#pragma once
// The suite's date picture, taken from the installation's settings rather than
// from the system's regional settings, and the masks that make date fields and
// date boxes follow it. Also fits the currency masks of a report to the currency
// symbol in force.
#include <string>
#include <string_view>
#include <vector>

namespace norvane::db {
class Table;
class Field;
}  // namespace norvane::db

namespace norvane::frame {

// Reads DateFmt, CurrSmbl and CurrAlign into the process formats: short date
// format, currency symbol, and for "L"/"l" currency format 0 (negative format
// left as it was), for any other text currency format 1 with negative format 4.
// Throws ESettingsError when the store can neither be opened nor created.
void ReadDateSettings();

// "!" + the format with every D, M, Y (either case) as "9" + ";1; ".
std::string DateEditMask(std::string_view shortDateFormat);

// Gives every field of date type (not date-and-time) of the tables the edit mask
// DateEditMask(format) and the display format `format`: the fields of an open
// table at once, and again each time a table opens.
void SetDateFieldFormats(const std::vector<db::Table*>& tables, const std::string& format);
// The rule for one field (fields of other types are left alone).
void SetDateFieldFormat(db::Field& field, const std::string& format);

// Something with an edit or display mask: a mask edit box of a form, an
// expression element of a report. The widget and report sides adapt to it.
class MaskHolder {
public:
    virtual ~MaskHolder() = default;
    virtual std::string GetMask() const = 0;
    virtual void SetMask(const std::string& mask) = 0;
};

// Masks of date boxes as designed: "99/99/9999", "9999/99/99", "!99/99/9999",
// "!99/99/9999;1; ".
bool IsDesignedDateMask(std::string_view mask);
// Every box whose mask is a designed date mask gets DateEditMask(format); other
// boxes (a time mask, say) keep theirs.
void SetDateEditMasks(const std::vector<MaskHolder*>& edits, const std::string& format);

// For every element, each in its own guard that ignores failures: a mask that
// begins with "$" takes the currency symbol in front (currency format 0) or
// behind (currency format 1) in place of the "$".
void AdjustReportMasks(const std::vector<MaskHolder*>& elements);

}  // namespace norvane::frame
