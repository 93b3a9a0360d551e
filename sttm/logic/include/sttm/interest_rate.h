#pragma once
// The annual interest rate of a statement run, as typed on the screen or given
// to the batch command.
#include <optional>
#include <string>

namespace norvane::sttm {

// Highest rate taken, in percent a year: above it a typing slip (or 1e308)
// would be printed as interest.
constexpr double kMaxInterestRate = 1000.0;

// Empty when `rate` (the text read as a number, nullopt when it is none) is a
// finite number from 0 to kMaxInterestRate; otherwise what is wrong with
// `text`, in a sentence for the user (language 1 English, any other French).
std::optional<std::string> InterestRateProblem(const std::string& text, std::optional<double> rate, int language = 1);

}  // namespace norvane::sttm
