#pragma once
// The process-wide pool of reference-counted strings behind the link record's
// 4-byte string slots. Host, modules and pickers share this one pool (it lives in
// libnorvane_rtl.so), so a handle made by the host stays valid in a module for as
// long as somebody holds a reference. Handle 0 is the empty string and is never
// counted. Thread-safe.
#include <cstdint>
#include <string>
#include <string_view>

#include "norvane/rtl/api.h"

namespace norvane {

using StrHandle = std::uint32_t;

// A new string with one reference owned by the caller; "" gives handle 0.
NORVANE_RTL_API StrHandle StrNew(std::string_view text);
// Takes one more reference; returns the same handle for chaining.
NORVANE_RTL_API StrHandle StrAddRef(StrHandle h);
// Drops one reference; the string goes when its last reference does.
NORVANE_RTL_API void StrRelease(StrHandle h);
// A copy of the text (UTF-8). An unknown or released handle reads as "".
NORVANE_RTL_API std::string StrGet(StrHandle h);
// Reference count of a live handle (0 for handle 0 or an unknown one).
NORVANE_RTL_API std::uint32_t StrRefCount(StrHandle h);
// Number of live strings in the pool (for leak tests).
NORVANE_RTL_API std::size_t StrLiveCount();

// Owns one reference; copying takes another one.
class NORVANE_RTL_API PooledString {
public:
    PooledString() = default;
    explicit PooledString(std::string_view text) : h_(StrNew(text)) {}
    static PooledString Adopt(StrHandle h) {
        PooledString s;
        s.h_ = h;
        return s;
    }
    static PooledString Share(StrHandle h) { return Adopt(StrAddRef(h)); }
    PooledString(const PooledString& o) : h_(StrAddRef(o.h_)) {}
    PooledString(PooledString&& o) noexcept : h_(o.h_) { o.h_ = 0; }
    PooledString& operator=(PooledString o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    ~PooledString() { StrRelease(h_); }
    StrHandle handle() const { return h_; }
    StrHandle release() {
        StrHandle h = h_;
        h_ = 0;
        return h;
    }
    std::string str() const { return StrGet(h_); }

private:
    StrHandle h_ = 0;
};

}  // namespace norvane
