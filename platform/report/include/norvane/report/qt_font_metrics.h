#pragma once
// Text sizes from the fonts the renderers draw with (needs a QGuiApplication).
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QFont>
#include <QFontMetricsF>

#include "norvane/report/api.h"
#include "norvane/report/font_metrics.h"

namespace norvane::report {

class FontFace;

// The face a report font is drawn with: "Arial" (the suite's report font) is
// drawn with Liberation Sans, which has the same character widths.
NORVANE_REPORT_API QString ResolvedFamily(const std::string& family);
// A QFont for f at the given device resolution, sized in device pixels so the
// same text measures the same on paper, in a PDF and in the preview.
NORVANE_REPORT_API QFont QtFontFor(const Font& f, double dotsPerInch);

class NORVANE_REPORT_API QtFontMetrics : public FontMetrics {
public:
    double TextWidth(const Font& font, std::string_view text) override;
    double LineHeight(const Font& font) override;

private:
    struct Measured {
        std::unique_ptr<QFontMetricsF> metrics;
        double lineHeight = 0;
        // Texts of simple scripts are the sum of their glyphs' advances, read
        // from the face the PDF writer embeds; the others are laid out by Qt.
        const FontFace* face = nullptr;
        double inchesPerUnit = 0;
        // Texts Qt lays out repeat (names, labels): each is measured once.
        std::unordered_map<std::string, double> widths;
    };
    Measured& MetricsFor(const Font& font);
    std::vector<std::pair<Font, std::unique_ptr<Measured>>> fonts_;
};

}  // namespace norvane::report
