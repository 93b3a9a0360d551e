#pragma once
// One entry of a snapshot of the desktop's top-level windows, and the questions
// the client screen asks of a snapshot: is the quick navigation window open, is
// the client picker open. Only visible windows count, and titles match exactly.
#include <cstdint>
#include <string>
#include <vector>

namespace norvane::clmt {

struct WindowRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TWindowObject {
    std::uint64_t WindowHandle = 0;
    std::string WindowText;  // at most 254 characters
    std::uint32_t ThreadId = 0;
    bool IsVisible = false;
    bool IsEnabled = false;
    bool IsIconic = false;
    WindowRect Rect;
};

inline constexpr std::size_t kMaxWindowText = 254;

// Cuts a title to what a snapshot keeps, without splitting a UTF-8 character.
std::string ClipWindowText(const std::string& title);

bool AnyVisibleTitled(const std::vector<TWindowObject>& windows, const std::string& title);
bool AnyVisibleHopList(const std::vector<TWindowObject>& windows);

}  // namespace norvane::clmt
