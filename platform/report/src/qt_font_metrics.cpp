#include "norvane/report/qt_font_metrics.h"

#include <QString>

#include "font_face.h"

namespace norvane::report {

namespace {
// Widths are measured on fonts this many pixels to the inch, high enough that
// rounding of glyph advances does not shift right-aligned columns.
constexpr double kMeasureDpi = 1200.0;
}

QString ResolvedFamily(const std::string& family) {
    QString f = QString::fromStdString(family);
    if (f.isEmpty() || f.compare("Arial", Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Sans");
    if (f.compare("Times New Roman", Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Serif");
    if (f.compare("Courier New", Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Mono");
    return f;
}

QFont QtFontFor(const Font& f, double dotsPerInch) {
    QFont q(ResolvedFamily(f.family));
    q.setPixelSize(std::max(1, static_cast<int>(f.sizePt / 72.0 * dotsPerInch + 0.5)));
    q.setBold(f.bold);
    q.setUnderline(f.underline);
    q.setItalic(f.italic);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setKerning(false);
    return q;
}

QtFontMetrics::Measured& QtFontMetrics::MetricsFor(const Font& font) {
    // Runs measure element after element in the same font: the last one is
    // kept at hand.
    if (last_ && lastFont_ == font) return *last_;
    Key k{font.family, font.sizePt, font.bold, font.underline, font.italic};
    auto it = cache_.find(k);
    if (it == cache_.end()) {
        Measured m;
        m.metrics = std::make_unique<QFontMetricsF>(QtFontFor(font, kMeasureDpi));
        m.lineHeight = m.metrics->height() / kMeasureDpi;
        try {
            m.face = &FontFace::For(font);
            m.inchesPerUnit = font.sizePt / 72.0 / m.face->unitsPerEm();
        } catch (const std::exception&) {
            m.face = nullptr;  // no TrueType face: Qt measures everything
        }
        it = cache_.emplace(k, std::move(m)).first;
    }
    lastFont_ = font;
    last_ = &it->second;
    return it->second;
}

double QtFontMetrics::TextWidth(const Font& font, std::string_view text) {
    Measured& m = MetricsFor(font);
    if (m.face) {
        const long units = m.face->SimpleWidth(text);
        if (units >= 0) return units * m.inchesPerUnit;
    }
    std::string key(text);
    if (auto hit = m.widths.find(key); hit != m.widths.end()) return hit->second;
    if (m.widths.size() > 200000) m.widths.clear();  // bounded: names and amounts vary without end
    const double w =
        m.metrics->horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))) / kMeasureDpi;
    m.widths.emplace(std::move(key), w);
    return w;
}

double QtFontMetrics::LineHeight(const Font& font) { return MetricsFor(font).lineHeight; }

}  // namespace norvane::report
