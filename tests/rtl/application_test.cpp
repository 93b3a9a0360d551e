/*
 * Checks that App().Guard returns true when its callable returns and false when it throws, and
 * that the exception goes to the handler set with SetOnException. The handler is kept between
 * calls, so a test that installs one has to take it out again before its captured locals go away.
 */
#include <gtest/gtest.h>

#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"

using namespace norvane;

TEST(Application, GuardHandsEscapingExceptionsToTheInstalledHandler) {
    std::vector<std::string> seen;
    ExceptionHandler before = App().SetOnException([&](std::exception_ptr e) { seen.push_back(ExceptionMessage(e)); });
    {
        // Puts the old handler back at the closing brace, while seen, which the installed lambda
        // holds by reference, still exists.
        HandlerRestorer restore(before);
        EXPECT_TRUE(App().Guard([] {}));
        EXPECT_FALSE(App().Guard([] { throw EConvertError("'x' is not a valid date"); }));
        EXPECT_FALSE(App().Guard([] { throw EAbort(); }));  // silent: never reaches the handler
        EXPECT_FALSE(App().Guard([] { throw 42; }));
        ASSERT_EQ(2u, seen.size());
        EXPECT_EQ("'x' is not a valid date", seen[0]);
        EXPECT_EQ("Unknown error", seen[1]);
    }
    EXPECT_FALSE(static_cast<bool>(App().OnException()));
}

TEST(Application, SetOnExceptionReturnsThePreviousHandlerAndAThrowingHandlerIsContained) {
    int first = 0;
    App().SetOnException([&](std::exception_ptr) { ++first; });
    ExceptionHandler prev = App().SetOnException([](std::exception_ptr) { throw std::runtime_error("again"); });
    EXPECT_NO_THROW(App().Guard([] { throw std::runtime_error("x"); }));
    // The counting handler is back, so only the next throw raises first to 1.
    App().SetOnException(prev);
    App().Guard([] { throw std::runtime_error("x"); });
    EXPECT_EQ(1, first);
    App().SetOnException(nullptr);
    EXPECT_NO_THROW(App().Guard([] { throw std::runtime_error("no handler: written to stderr"); }));
}
