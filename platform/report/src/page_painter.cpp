#include "norvane/report/page_painter.h"

#include <QImage>
#include <QString>

#include "norvane/report/qt_font_metrics.h"

namespace norvane::report {

void DrawPage(QPainter& p, const Page& page, double dpi) {
    p.save();
    p.setClipRect(QRectF(0, 0, page.setup.paperWidth * dpi, page.setup.paperLength * dpi));
    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        QImage img;
        img.loadFromData(pic.picture->bytes.data(), static_cast<int>(pic.picture->bytes.size()));
        if (img.isNull()) continue;
        QRectF r(pic.box.left * dpi, pic.box.top * dpi, pic.box.width * dpi, pic.box.height * dpi);
        p.drawImage(r, img);
    }
    p.setPen(Qt::black);
    const Font* last = nullptr;
    for (const TextRun& t : page.texts) {
        if (!last || !(*last == t.font)) {
            p.setFont(QtFontFor(t.font, dpi));
            last = &t.font;
        }
        QRectF r(t.box.left * dpi, t.box.top * dpi, t.box.width * dpi, t.box.height * dpi);
        int flags = Qt::AlignTop | Qt::TextSingleLine;
        switch (t.align) {
        case Align::Left: flags |= Qt::AlignLeft; break;
        case Align::Right: flags |= Qt::AlignRight; break;
        case Align::Center: flags |= Qt::AlignHCenter; break;
        }
        // A fixed-width element cuts its text at its box, as on the printed form;
        // a little slack keeps an auto-sized box from losing a pixel to rounding.
        p.save();
        const double slack = 0.02 * dpi;
        p.setClipRect(r.adjusted(-slack, 0, slack, r.height()), Qt::IntersectClip);
        p.drawText(r, flags, QString::fromStdString(t.text));
        p.restore();
    }
    p.restore();
}

}  // namespace norvane::report
