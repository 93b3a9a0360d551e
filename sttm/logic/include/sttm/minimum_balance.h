#pragma once
// The "minimum balance" of a statement run, read the one way that the report's
// client selection, the e-mail run and the batch command all share.
#include <functional>
#include <optional>
#include <string_view>

#include "norvane/rtl/currency.h"
#include "sttm/run_options.h"

namespace norvane::sttm {

using MoneyParser = std::function<std::optional<Currency>(std::string_view)>;

// The amount in the box, or nullopt when the box sets no minimum. A box that
// holds only blanks looks empty to the user and is empty: no minimum. Any
// other text must be an amount (blanks around it allowed); when it is not,
// throws EConvertError with a sentence that quotes it.
std::optional<Currency> MinimumBalance(std::string_view boxText, const MoneyParser& parseMoney);
std::optional<Currency> MinimumBalance(std::string_view boxText, const ValueFormats& formats);

}  // namespace norvane::sttm
