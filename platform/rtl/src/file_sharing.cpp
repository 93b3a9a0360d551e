#include "norvane/rtl/file_sharing.h"

#include <sys/stat.h>

namespace norvane {

mode_t ShareNewFilesWithGroup() {
    const mode_t previous = ::umask(0);
    ::umask(previous & ~static_cast<mode_t>(S_IRWXG));
    return previous;
}

}  // namespace norvane
