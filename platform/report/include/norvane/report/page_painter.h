#pragma once
// Draws one page of the page model with a QPainter whose coordinates are device
// pixels at the given resolution, origin at the paper's top-left corner. Every
// painting renderer (PDF, printer, preview) goes through this one function.
#include <QPainter>

#include "norvane/report/api.h"
#include "norvane/report/page_model.h"

namespace norvane::report {

NORVANE_REPORT_API void DrawPage(QPainter& painter, const Page& page, double dotsPerInch);

}  // namespace norvane::report
