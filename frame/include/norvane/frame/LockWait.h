#pragma once
// Waiting out another user's lock. A write that meets another user's lock is
// made again after a short pause, quietly at first; when the wait grows long, a
// box tells the user what is going on, keeps trying on its own, closes by
// itself once the write goes through, and lets the user stop waiting.
#include <QString>

#include <chrono>
#include <exception>
#include <functional>

class QWidget;

namespace norvane::frame {

// How long the wait goes on before the user is told, and how it pauses. The
// pause grows from `firstPause` to `longestPause`; after `askAfter` of quiet
// waiting the wait box shows. `sleep` replaces the quiet pauses in tests.
struct LockRetryPolicy {
    std::chrono::milliseconds firstPause{20};
    std::chrono::milliseconds longestPause{250};
    std::chrono::milliseconds askAfter{1000};
    int language = 1;
    QWidget* parent = nullptr;
    // What the wait box says; empty: a plain sentence about a locked record.
    QString waitText;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Whether the exception is the engine's "record locked by another user".
bool IsLockConflict(std::exception_ptr e);

// Makes `call` until it does not meet a lock. Any other exception leaves at
// once, unchanged. When the user stops waiting, the last lock error is raised
// again. Returns the number of attempts.
int WaitOutLocks(const std::function<void()>& call, const LockRetryPolicy& policy = {});

}  // namespace norvane::frame
