#include "norvane/report/page_painter.h"

#include <map>

#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include "norvane/report/qt_font_metrics.h"

namespace norvane::report {

namespace {

// A picture is decoded once however many pages show it; painting the same
// QImage also lets a PDF hold it once.
const QImage& Decoded(const std::shared_ptr<const PictureData>& pic) {
    struct Entry {
        std::weak_ptr<const PictureData> owner;
        QImage image;
    };
    static std::map<const PictureData*, Entry> cache;
    auto it = cache.find(pic.get());
    if (it == cache.end() || it->second.owner.lock() != pic) {
        for (auto i = cache.begin(); i != cache.end();) i = i->second.owner.expired() ? cache.erase(i) : std::next(i);
        QImage img;
        img.loadFromData(pic->bytes.data(), static_cast<int>(pic->bytes.size()));
        it = cache.insert_or_assign(pic.get(), Entry{pic, std::move(img)}).first;
    }
    return it->second.image;
}

}  // namespace

void DrawPage(QPainter& p, const Page& page, double dpi) {
    p.save();
    p.setClipRect(QRectF(0, 0, page.setup.paperWidth * dpi, page.setup.paperLength * dpi));
    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        const QImage& img = Decoded(pic.picture);
        if (img.isNull()) continue;
        QRectF r(pic.box.left * dpi, pic.box.top * dpi, pic.box.width * dpi, pic.box.height * dpi);
        p.drawImage(r, img);
    }
    p.setPen(Qt::black);
    const Font* last = nullptr;
    double ascent = 0;
    for (const TextRun& t : page.texts) {
        if (!last || !(*last == t.font)) {
            QFont f = QtFontFor(t.font, dpi);
            p.setFont(f);
            ascent = QFontMetricsF(f).ascent();
            last = &t.font;
        }
        // Right-aligned and centred texts are placed by their width in the
        // font as this device draws it (sized in whole device pixels), so
        // amounts end exactly at their box's edge on screen and on paper.
        const QString text = QString::fromStdString(t.text);
        double width = 0;
        if (t.align != Align::Left) width = QFontMetricsF(p.font(), p.device()).horizontalAdvance(text) / dpi;
        double x = t.box.left;
        switch (t.align) {
            case Align::Left:
                break;
            case Align::Right:
                x = t.box.right() - width;
                break;
            case Align::Center:
                x = t.box.left + (t.box.width - width) / 2;
                break;
        }
        const QPointF baseline(x * dpi, t.box.top * dpi + ascent);
        if (t.clipped) {
            // Wider than its fixed box: cut at the box, as the printed form does.
            p.save();
            p.setClipRect(QRectF(t.box.left * dpi, t.box.top * dpi, t.box.width * dpi, 2 * t.box.height * dpi),
                          Qt::IntersectClip);
            p.drawText(baseline, text);
            p.restore();
        } else {
            p.drawText(baseline, text);
        }
    }
    p.restore();
}

}  // namespace norvane::report
