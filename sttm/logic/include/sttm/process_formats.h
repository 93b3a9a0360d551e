#pragma once
// ValueFormats over the process's formats (short date format, decimal
// separator), as the options screen and the batch run use them.
#include "sttm/run_options.h"

namespace norvane::sttm {

class ProcessValueFormats final : public ValueFormats {
public:
    std::optional<TDate> parseDate(std::string_view text) const override;
    std::string formatDate(TDate date) const override;
    std::optional<Currency> parseMoney(std::string_view text) const override;
    std::optional<double> parseFloat(std::string_view text) const override;
    TDate today() const override;
};

}  // namespace norvane::sttm
