#pragma once
// Text sizes for the paginator, which never draws: widths and heights in inches.
#include <string_view>

#include "norvane/report/api.h"
#include "norvane/report/page_model.h"

namespace norvane::report {

class NORVANE_REPORT_API FontMetrics {
public:
    virtual ~FontMetrics();
    virtual double TextWidth(const Font& font, std::string_view text) = 0;
    virtual double LineHeight(const Font& font) = 0;
};

// Fixed proportions (every character half an em wide, lines 1.15 em high): for
// runs that need no exact widths and for tests that must not depend on fonts.
class NORVANE_REPORT_API SimpleFontMetrics : public FontMetrics {
public:
    double TextWidth(const Font& font, std::string_view text) override;
    double LineHeight(const Font& font) override;
};

}  // namespace norvane::report
