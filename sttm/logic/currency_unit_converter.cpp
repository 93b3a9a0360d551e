/*
 * Passes each conversion straight to the frame library's convert_amount, arguments unchanged and
 * no state kept.
 */
#include "sttm/currency_unit_converter.h"

#include "norvane/frame/CurrencyUnit.h"

namespace norvane::sttm {

Currency CurrencyUnitConverter::convert_amount(int targetPosition, int sourceCurrency, Currency amount) const {
    return frame::convert_amount(targetPosition, sourceCurrency, amount);
}

}  // namespace norvane::sttm
