#include "sttm/interest_rate.h"

#include <cmath>

namespace norvane::sttm {

std::optional<std::string> InterestRateProblem(const std::string& text, std::optional<double> rate) {
    if (!rate) return "The interest rate \"" + text + "\" is not a number.";
    if (!std::isfinite(*rate) || *rate < 0 || *rate > kMaxInterestRate)
        return "The interest rate \"" + text + "\" is out of range: give a percentage from 0 to 1000 a year.";
    return std::nullopt;
}

}  // namespace norvane::sttm
