/*
 * Answers whether a given window is showing by building a fresh window list on each call and
 * searching it.
 */
#include "clmt/find_hop_list.h"

#include "clmt/window_list.h"

namespace norvane::clmt {

bool IsHopListOpen() {
    TWindowList list;
    return AnyVisibleHopList(list.Items());
}

bool IsWindowOpen(const std::string& title) {
    TWindowList list;
    return AnyVisibleTitled(list.Items(), title);
}

}  // namespace norvane::clmt
