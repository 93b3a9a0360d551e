/*
 * Gathers top-level windows into one list: this process's own, read from Qt, followed by whatever
 * DisplayWindows returns. ProcessWindows also collects the native ids it meets, and Reload passes
 * them on to DisplayWindows. The list is filled on construction and is a snapshot, so Reload must
 * run again to pick up later changes.
 */
#include "clmt/window_list.h"

#include <QApplication>
#include <QWidget>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "norvane/rtl/exceptions.h"

namespace norvane::clmt {

namespace {

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

std::vector<TWindowObject> ProcessWindows(std::vector<std::uint64_t>& nativeIds) {
    std::vector<TWindowObject> out;
    if (!qApp) return out;
    const auto tid = CurrentThreadId();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop) continue;
        TWindowObject o;
        // internalWinId() is 0 for a window that has no native window yet; asking
        // winId() would create one as a side effect of looking.
        o.WindowHandle = static_cast<std::uint64_t>(w->internalWinId());
        // The widget's address stands in as a non-zero handle; it is no native id, so it stays out
        // of nativeIds.
        if (o.WindowHandle == 0)
            o.WindowHandle = reinterpret_cast<std::uintptr_t>(w);
        else
            nativeIds.push_back(o.WindowHandle);
        o.WindowText = ClipWindowText(w->windowTitle().toStdString());
        o.ThreadId = tid;
        o.IsVisible = w->isVisible();
        o.IsEnabled = w->isEnabled();
        o.IsIconic = w->isMinimized();
        const QRect r = w->frameGeometry();
        // QRect's right() and bottom() are the last pixel inside, so 1 is added: left 10, width
        // 100 gives right() 109, stored as 110.
        o.Rect = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace

TWindowList::TWindowList(QObject* owner) : QObject(owner) { Reload(); }

void TWindowList::Reload() {
    items_.clear();
    std::vector<std::uint64_t> own;
    items_ = ProcessWindows(own);
    for (auto& w : DisplayWindows(own)) items_.push_back(std::move(w));
}

TWindowObject TWindowList::GetItem(int index) const {
    if (index < 0 || index >= WindowCount())
        throw norvane::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

}  // namespace norvane::clmt
