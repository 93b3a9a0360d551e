#pragma once
// Waiting on the Qt event loop inside a GoogleTest test.
//
// Qt's own verify and try-wait test macros report to Qt's test logger and `return`:
// under GoogleTest the failure is never seen, the test passes and the rest of
// its body is skipped. These functions answer with an AssertionResult instead,
// so that EXPECT_TRUE / ASSERT_TRUE fail the test and say what was last seen:
//
//     ASSERT_TRUE(Eventually([&] { return form->startedUp(); }));
//     EXPECT_TRUE(EventuallyEq([&] { return FocusName(); }, "Edit_desc"));
//
// The deadline only guards against a hang; a test never asserts how long
// something took.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <type_traits>
#include <utility>

namespace norvane::testing_support {

// Long enough for a loaded machine running the suite on every core.
inline constexpr std::chrono::milliseconds kWaitDeadline{20000};

// One pass of the event loop: posted events, timers, deferred deletes.
void ProcessEvents();

// Runs the event loop until `condition` holds or `deadline` passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kWaitDeadline);

// Success when `condition` comes to hold before the deadline.
::testing::AssertionResult Eventually(const std::function<bool()>& condition,
                                      std::chrono::milliseconds deadline = kWaitDeadline);

// Success when `get()` comes to equal `expected` before the deadline; the
// failure shows the expected value and the last value `get()` gave.
template <class Get, class Expected>
::testing::AssertionResult EventuallyEq(Get&& get, const Expected& expected,
                                        std::chrono::milliseconds deadline = kWaitDeadline) {
    std::decay_t<decltype(get())> last = get();
    if (WaitUntil(
            [&] {
                last = get();
                return last == expected;
            },
            deadline)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << ::testing::PrintToString(expected) << ", last seen "
                                         << ::testing::PrintToString(last) << " after " << deadline.count() << " ms";
}

}  // namespace norvane::testing_support
