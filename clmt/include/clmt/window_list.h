#pragma once
// A snapshot of the desktop's top-level windows: always the windows of this
// process, and, where an X display can be reached, the other programs' windows
// that its window manager lists (or, without one, the root window's children).
#include <QObject>

#include <vector>

#include "clmt/window_titles.h"

namespace norvane::clmt {

class TWindowList : public QObject {
public:
    // Takes a snapshot at once.
    explicit TWindowList(QObject* owner = nullptr);

    // Drops the entries and takes a fresh snapshot.
    void Reload();
    // A copy of entry `index` (0-based, snapshot order); throws EListError
    // outside the snapshot.
    TWindowObject GetItem(int index) const;
    int WindowCount() const { return static_cast<int>(items_.size()); }
    const std::vector<TWindowObject>& Items() const { return items_; }

private:
    std::vector<TWindowObject> items_;
};

// Other programs' top-level windows on the X display named by DISPLAY, in the
// order the display reports them; empty when no display can be reached.
// Windows whose ids are in `skip` (this process's own) are left out.
std::vector<TWindowObject> DisplayWindows(const std::vector<std::uint64_t>& skip);

}  // namespace norvane::clmt
