#pragma once
// The company's currency picture for the life of the module: the home symbol
// and its placement from the installation's settings, the four further
// currencies of the control record with their signs and rates, and conversion
// between the five with a fixed rounding to whole cents.
//
// Currency numbers: 0 is the home currency, 1 to 4 the control record's. List
// positions (the statement screen's currency lists): 0 "No conversion"/"All",
// 1 "Default" (the home currency), k + 1 currency k.
//
// Module-wide state; user-interface thread only.
#include <array>
#include <string>

#include "norvane/rtl/currency.h"

namespace norvane::frame {

// Reads CurrSmbl (default "$") and CurrAlign (default "L") - the defaults when
// the store cannot be opened - into CurrencyString, CurrencyFormat and
// NegCurrFormat ("L"/"l": 0 and 0, anything else: 1 and 4), currency_signs[0]
// and currency_align; currency_signs[1..4] := s1..s4.
void read_currency_settings(const std::string& s1, const std::string& s2, const std::string& s3, const std::string& s4);

// rates[0] is 1.0, rates[1..4] the control record's, narrowed to 32 bits.
void set_currency_rates(float r0, float r1, float r2, float r3, float r4);

// amount in currency `source` to list position `target`, rounded to cents.
// Every step in extended precision; 0 for a rate of 0, a value out of range, a
// source outside 0..4 or a target outside 0..5.
Currency convert_amount(int target, int source, Currency amount);

// Whole cents, halves away from zero (the product and sum in extended precision,
// then rounded to a double and truncated). 0 for a value out of range.
Currency round_cents(double value);

// The symbol of a statement run: a blank for position 0, else
// currency_signs[position - 1]; the placement stays as it was.
void apply_report_currency(int position);

// Symbol and placement for currency c; c = -1 (none chosen) gives no symbol,
// format 1 and negative format 4.
void set_currency_symbol(int c);

// The module's tables, for the screens and tests.
const std::array<std::string, 5>& currency_signs();
const std::array<float, 5>& currency_rates();
const std::string& currency_align();

}  // namespace norvane::frame
