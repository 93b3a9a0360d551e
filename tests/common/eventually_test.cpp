// The wait helpers must fail where Qt's macros would have passed silently, and
// must let the event loop run while they wait.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <string>

#include "eventually.h"

using namespace std::chrono_literals;
using norvane::testing_support::Eventually;
using norvane::testing_support::EventuallyEq;

// Exercises the waits with real timers, a deferred delete and conditions that cannot come true.
// The failing cases pass a 50 ms deadline so as not to sit through the 20-second default, and
// inspect the returned AssertionResult instead of letting it fail the test.
TEST(Eventually, HoldsOnceATimerOfTheEventLoopHasRun) {
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    EXPECT_TRUE(Eventually([&] { return fired; }));
}

TEST(Eventually, FailsWhenTheConditionNeverHolds) {
    const auto result = Eventually([] { return false; }, 50ms);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("50 ms"), std::string::npos) << result.message();
}

TEST(Eventually, DeletesObjectsLeftForLaterDeletion) {
    QPointer<QObject> gone = new QObject;
    // The QPointer turns null when the object is destroyed, which shows that ProcessEvents
    // delivered the deferred delete.
    gone->deleteLater();
    EXPECT_TRUE(Eventually([&] { return gone.isNull(); }));
}

TEST(EventuallyEq, ShowsTheExpectedAndTheLastValueSeen) {
    int calls = 0;
    // The first two calls give Edit_account and later ones Edit_desc, so a message built from the
    // first value would be caught.
    const auto result =
        EventuallyEq([&] { return std::string(++calls < 3 ? "Edit_account" : "Edit_desc"); }, "NorvaneDBEdit19", 50ms);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("expected \"NorvaneDBEdit19\""), std::string::npos) << message;
    EXPECT_NE(message.find("last seen \"Edit_desc\""), std::string::npos) << message;
}

TEST(EventuallyEq, HoldsWhenTheValueArrives) {
    int value = 0;
    QTimer::singleShot(20, [&] { value = 7; });
    EXPECT_TRUE(EventuallyEq([&] { return value; }, 7));
}
