#pragma once
// An office's clerks share a company: each of them must be able to write what
// another one's program created (the data file, its log and index, the lock
// file, run logs, documents). The installation's folders are owned by the
// office's group with the set-group-ID bit, so new files get that group; this
// gives them the group's write permission too.
#include <sys/types.h>

#include "norvane/rtl/api.h"

namespace norvane {

// Lets the group read and write (and enter folders) what the process creates
// from now on, whatever the user's umask says about the group; what it says
// about others is kept. Call it first thing in main(). Returns the previous
// mask.
NORVANE_RTL_API mode_t ShareNewFilesWithGroup();

}  // namespace norvane
