/*
 * Paints a small tile with Qt's raster painter, encodes it as PNG in memory, and can store those
 * bytes at a path. DemoLogoBytes does the drawing and WriteDemoLogo calls it, so the file holds
 * exactly the bytes the first function returns. Both report failure by throwing
 * std::runtime_error.
 */
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "norvane/admin/demo.h"

namespace norvane::admin {

// A navy tile with a white mountain range under a gold star: shapes only, so no
// font (and no display connection) is needed to draw it.
std::string DemoLogoBytes() {
    constexpr int kSize = 128;
    QImage img(kSize, kSize, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // PNG stores its resolution per meter: 128 / 0.0254 is 5039.37, which becomes 5039 and makes
    // the picture one inch wide at its natural size.
    const int dotsPerMeter = static_cast<int>(128 / 0.0254 + 0.5);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    {
        // The painter has its own block because it must be finished before the image is encoded
        // below.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(2, 2, kSize - 4, kSize - 4), 18, 18);
        p.fillPath(tile, QColor(0x1F, 0x3A, 0x5F));
        // The mountains run to the image's edges (x 0 to 128, y 128); the clip keeps them inside
        // the rounded corners.
        p.setClipPath(tile);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9C, 0xC3, 0xE6));
        p.drawPolygon(QPolygonF({QPointF(0, 110), QPointF(30, 70), QPointF(48, 88), QPointF(80, 44), QPointF(128, 104),
                                 QPointF(128, 128), QPointF(0, 128)}));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF(
            {QPointF(80, 44), QPointF(92, 60), QPointF(84, 58), QPointF(78, 66), QPointF(72, 56), QPointF(66, 62)}));
        p.setBrush(QColor(0xF2, 0xB7, 0x05));
        QPolygonF star;
        // Eight points 45 degrees apart alternate between radius 16 and 5, giving four tips: k = 0
        // lands at (36, 18), straight above the center.
        for (int k = 0; k < 8; ++k) {
            const double r = (k % 2 == 0) ? 16 : 5;
            const double a = k * 3.14159265358979 / 4;
            star << QPointF(36 + r * std::sin(a), 34 - r * std::cos(a));
        }
        p.drawPolygon(star);
    }
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!img.save(&out, "PNG")) throw std::runtime_error("cannot draw the logo");
    return std::string(png.constData(), static_cast<std::size_t>(png.size()));
}

void WriteDemoLogo(const std::string& path) {
    const std::string png = DemoLogoBytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffer, so a write that fails only at the end still shows in the test
    // below; the destructor would drop that error.
    file.close();
    if (!file) throw std::runtime_error("cannot write the logo " + path);
}

}  // namespace norvane::admin
