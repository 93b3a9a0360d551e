#include "eventually.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <thread>

namespace norvane::testing_support {

void ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // deleteLater() is only honoured by a running loop's own level; a test
    // waiting for an object to go away needs it done here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        ProcessEvents();
        if (condition()) return true;
        // Timers and other processes (a server, a child program) need time
        // that a busy loop would take from them.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

::testing::AssertionResult Eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    if (WaitUntil(condition, deadline)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the condition still did not hold after " << deadline.count() << " ms";
}

}  // namespace norvane::testing_support
