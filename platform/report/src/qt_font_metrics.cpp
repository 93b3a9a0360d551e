#include "norvane/report/qt_font_metrics.h"

#include <QString>

#include "font_face.h"

namespace norvane::report {

namespace {
// Widths are measured on fonts this many pixels to the inch, high enough that
// rounding of glyph advances does not shift right-aligned columns.
constexpr double kMeasureDpi = 1200.0;
}  // namespace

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
    // A report has a handful of fonts and measures element after element,
    // alternating between them: a short list searched in order beats a map.
    for (auto& [f, m] : fonts_)
        if (f == font) return *m;
    auto m = std::make_unique<Measured>();
    m->metrics = std::make_unique<QFontMetricsF>(QtFontFor(font, kMeasureDpi));
    m->lineHeight = m->metrics->height() / kMeasureDpi;
    try {
        m->face = &FontFace::For(font);
        m->inchesPerUnit = font.sizePt / 72.0 / m->face->unitsPerEm();
    } catch (const std::exception&) {
        m->face = nullptr;  // no TrueType face: Qt measures everything
    }
    // Fonts made up on the fly (sizes out of a layout table) could grow the
    // list without end; the first ones stay, being the ones used most.
    if (fonts_.size() >= 64) fonts_.pop_back();
    fonts_.emplace_back(font, std::move(m));
    return *fonts_.back().second;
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
