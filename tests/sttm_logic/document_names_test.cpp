// Client codes as file names, and the interest rates a run takes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "sttm/document_names.h"
#include "sttm/interest_rate.h"

using namespace norvane::sttm;

// A replaced byte becomes an underscore and its hex value follows a tilde at the end, so X/1 gives
// X_1~2F while a plain X_1 keeps its own name. A code that itself holds a tilde gets one more at
// the end, which keeps it apart from such a suffix.
TEST(DocumentNames, KeepAccentsReplaceWhatNoFileNameHoldsAndNeverCollide) {
    const std::pair<std::string, std::string> cases[] = {
        {"C0042", "stmtC0042"},
        {"X/1", "stmtX_1~2F"},
        {"X_1", "stmtX_1"},
        {"À1", "stmtÀ1"},
        {"É1", "stmtÉ1"},
        {"../x", "stmt.._x~2F"},
        {"A~B", "stmtA~B~"},
        {"\xC9"
         "1",
         "stmt_1~C9"},  // a Latin-1 byte, not UTF-8
        {"", "stmt"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(StatementDocumentName(code), name) << code;

    const std::string codes[] = {"X/1", "X_1", "X\\1",   "X:1",  "X_/", "X/_",  "X__",  "_",   "/",  "~",
                                 "_~",  "~_",  "X_1~2F", "\xC9", "É",   "a\nb", "a\rb", "a b", "A*", "A?"};
    std::set<std::string> names;
    for (const auto& c : codes) {
        const std::string n = StatementDocumentName(c);
        EXPECT_EQ(n.find('/'), std::string::npos) << c;
        // insert reports false for a name the set already holds, so each name is compared with
        // those of all earlier codes.
        EXPECT_TRUE(names.insert(n).second) << "two codes give " << n;
    }
}

TEST(InterestRate, AFiniteRateFromZeroToAThousandPercent) {
    const double inf = std::numeric_limits<double>::infinity();
    // Both ends of the range are accepted. NaN fails every ordered comparison, so a check that
    // only looks for values outside the bounds would let it through.
    const std::pair<std::optional<double>, bool> cases[] = {
        {0.0, true},   {18.0, true},   {1000.0, true}, {1000.01, false},      {-0.5, false},
        {1e15, false}, {1e308, false}, {inf, false},   {std::nan(""), false}, {std::nullopt, false},
    };
    for (const auto& [rate, ok] : cases)
        EXPECT_EQ(!InterestRateProblem("r", rate).has_value(), ok) << (rate ? *rate : -1);
    EXPECT_NE(InterestRateProblem("abc", std::nullopt)->find("\"abc\""), std::string::npos);
}
