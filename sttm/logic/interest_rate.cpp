/*
 * Turns a parsed interest rate into a refusal message, English for language 1 and French for any
 * other value, or into nothing when the rate is acceptable.
 */
#include "sttm/interest_rate.h"

#include <cmath>

namespace norvane::sttm {

std::optional<std::string> InterestRateProblem(const std::string& text, std::optional<double> rate, int language) {
    const bool english = language == 1;
    if (!rate)
        return english ? "The interest rate \"" + text + "\" is not a number."
                       : "Le taux d'intérêt « " + text + " » n'est pas un nombre.";
    // NaN passes both comparisons unnoticed, so isfinite has to catch it. Zero and
    // kMaxInterestRate itself are accepted.
    if (!std::isfinite(*rate) || *rate < 0 || *rate > kMaxInterestRate)
        return english
                   ? "The interest rate \"" + text + "\" is out of range: give a percentage from 0 to 1000 a year."
                   : "Le taux d'intérêt « " + text + " » est hors limites : donnez un pourcentage annuel de 0 à 1000.";
    return std::nullopt;
}

}  // namespace norvane::sttm
