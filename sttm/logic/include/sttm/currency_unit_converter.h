#pragma once
// AmountConverter over the module's currency unit (its rates, its rounding).
#include "sttm/run_options.h"

namespace norvane::sttm {

class CurrencyUnitConverter final : public AmountConverter {
public:
    Currency convert_amount(int targetPosition, int sourceCurrency, Currency amount) const override;
};

}  // namespace norvane::sttm
