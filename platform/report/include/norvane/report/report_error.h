#pragma once
#include <string>

#include "norvane/report/api.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::report {

// A report that cannot be made as defined (page too short for its bands, a
// picture that is not an image, no printer). The message names what is wrong
// in words a clerk can act on.
class NORVANE_REPORT_API ReportError : public norvane::Exception {
public:
    using Exception::Exception;
};

}  // namespace norvane::report
