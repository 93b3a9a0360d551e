/*
 * Carries the configured date format and currency symbol to fields, edit boxes and report masks.
 * ReadDateSettings fills the global formats, which AdjustReportMasks reads, so it has to run first
 * for the configured symbol to show. The date functions take their format as an argument and turn
 * it into an edit mask with DateEditMask.
 */
#include "norvane/frame/InitDateFieldsUnit.h"

#include "norvane/db/field.h"
#include "norvane/db/table.h"
#include "norvane/rtl/formats.h"
#include "norvane/rtl/settings.h"

namespace norvane::frame {

void ReadDateSettings() {
    // Nothing is caught here, so a settings failure reaches the caller.
    SettingsStore s = SettingsStore::Open();
    FormatSettings& f = Formats();
    f.ShortDateFormat = s.ReadString(setting::kDateFmt, "DD/MM/YYYY");
    f.CurrencyString = s.ReadString(setting::kCurrSmbl, "$");
    std::string align = s.ReadString(setting::kCurrAlign, "L");
    if (align == "L" || align == "l") {
        f.CurrencyFormat = 0;
    } else {
        f.CurrencyFormat = 1;
        f.NegCurrFormat = 4;
    }
}

std::string DateEditMask(std::string_view format) {
    // "DD/MM/YYYY" becomes "!99/99/9999;1; ": each day, month or year letter turns into a 9 and
    // separators stay.
    std::string mask = "!";
    for (char c : format) {
        switch (c) {
            case 'D':
            case 'd':
            case 'M':
            case 'm':
            case 'Y':
            case 'y':
                mask += '9';
                break;
            default:
                mask += c;
        }
    }
    return mask + ";1; ";
}

void SetDateFieldFormat(db::Field& field, const std::string& format) {
    if (field.DataType() != db::FieldType::Date) return;
    field.EditMask = DateEditMask(format);
    field.DisplayFormat = format;
}

void SetDateFieldFormats(const std::vector<db::Table*>& tables, const std::string& format) {
    for (db::Table* t : tables) {
        if (!t) continue;
        // Copies the format, because the handler below keeps this function long after the call has
        // returned.
        auto apply = [format](db::Table& tb) {
            for (const auto& f : tb.Fields()) SetDateFieldFormat(*f, format);
        };
        if (t->Active()) apply(*t);
        // Fields are made when a table opens: apply again then, ahead of the
        // module's own handler.
        db::Table::Event previous = t->AfterOpen;
        t->AfterOpen = [apply, previous](db::Table& tb) {
            apply(tb);
            if (previous) previous(tb);
        };
    }
}

// Exact matches only, so a box designed with some other mask keeps it.
bool IsDesignedDateMask(std::string_view mask) {
    return mask == "99/99/9999" || mask == "9999/99/99" || mask == "!99/99/9999" || mask == "!99/99/9999;1; ";
}

void SetDateEditMasks(const std::vector<MaskHolder*>& edits, const std::string& format) {
    const std::string mask = DateEditMask(format);
    for (MaskHolder* e : edits)
        if (e && IsDesignedDateMask(e->GetMask())) e->SetMask(mask);
}

namespace {
// A symbol with picture characters in it ("Fr.", "0") would change the picture:
// it goes in quotes then.
std::string SymbolForPicture(const std::string& symbol) {
    if (symbol.find_first_of("0#.,;\"'") == std::string::npos) return symbol;
    // The quote is chosen to differ from one inside the symbol: Fr. goes in double quotes, while a
    // symbol holding a double quote goes in single ones.
    char q = symbol.find('"') == std::string::npos ? '"' : '\'';
    std::string quoted(1, q);
    quoted += symbol;
    quoted += q;
    return quoted;
}
}  // namespace

void AdjustReportMasks(const std::vector<MaskHolder*>& elements) {
    const FormatSettings& f = Formats();
    const std::string symbol = SymbolForPicture(f.CurrencyString);
    for (MaskHolder* e : elements) {
        try {
            if (!e) continue;
            std::string m = e->GetMask();
            // The leading "$" is a placeholder for the symbol. With the symbol EUR, "$0.00"
            // becomes "EUR0.00" under format 0 and "0.00EUR" under format 1; masks that start
            // otherwise stay as they are.
            if (!m.empty() && m[0] == '$' && f.CurrencyFormat == 0) e->SetMask(symbol + m.substr(1));
            // Reading the mask again cannot replace it twice, even when the symbol is itself "$",
            // since the two tests need different formats.
            m = e->GetMask();
            if (!m.empty() && m[0] == '$' && f.CurrencyFormat == 1) e->SetMask(m.substr(1) + symbol);
        } catch (...) {
            // One element that cannot be adjusted keeps its mask; the next goes on.
        }
    }
}

}  // namespace norvane::frame
