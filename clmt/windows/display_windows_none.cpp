// Built where no X client library is available: only this process's windows
// can be seen.
#include "clmt/window_list.h"

namespace clmt {

std::vector<TWindowObject> DisplayWindows(const std::vector<std::uint64_t>&)
{
    return {};
}

}  // namespace clmt
