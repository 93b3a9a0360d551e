#pragma once
#include <memory>
#include <string>

#include "norvane/report/api.h"
#include "norvane/report/page_model.h"

namespace norvane::report {

// Reads a picture file; its size on paper is its own size in screen pixels
// (96 to the inch). Throws ReportError naming the file when it is missing,
// unreadable or not an image.
NORVANE_REPORT_API std::shared_ptr<const PictureData> LoadPicture(const std::string& path);
// The same from the bytes of a picture (kept in a database); `name` names it
// in the message when they are no picture.
NORVANE_REPORT_API std::shared_ptr<const PictureData> PictureFromBytes(const std::string& bytes,
                                                                       const std::string& name);

}  // namespace norvane::report
