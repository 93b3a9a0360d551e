/*
 * Turns an image, from disk or from memory, into a shared read-only PictureData with encoded
 * bytes, format name, and size in pixels and inches. LoadPicture reads the file and hands its
 * bytes to PictureFromBytes, which does the decoding. Both throw ReportError on failure, so a
 * returned pointer is never null.
 */
#include "norvane/report/picture_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "norvane/report/report_error.h"

namespace norvane::report {

std::shared_ptr<const PictureData> LoadPicture(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.exists()) throw ReportError("The picture file \"" + path + "\" does not exist.");
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError("The picture file \"" + path + "\" cannot be read: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    return PictureFromBytes(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), path);
}

std::shared_ptr<const PictureData> PictureFromBytes(const std::string& data, const std::string& name) {
    QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
    // QBuffer works on bytes through a pointer, so bytes has to outlive buf and the reader.
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    QImage img = reader.read();
    if (img.isNull())
        throw ReportError("The file \"" + name + "\" is not a picture this program can read (" +
                          reader.errorString().toStdString() + ").");
    auto pic = std::make_shared<PictureData>();
    pic->format = reader.format().toStdString();
    pic->pixelWidth = img.width();
    pic->pixelHeight = img.height();
    // 96 pixels count as one inch whatever resolution the image itself states: 480 pixels give 5
    // inches.
    pic->widthIn = img.width() / 96.0;
    pic->heightIn = img.height() / 96.0;
    // Formats a document can carry as they are stay as they are; others are
    // stored as PNG so every renderer can embed them.
    if (pic->format == "png" || pic->format == "jpeg" || pic->format == "jpg") {
        pic->bytes.assign(bytes.begin(), bytes.end());
    } else {
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        img.save(&out, "PNG");
        pic->bytes.assign(png.begin(), png.end());
        // The name has to follow the bytes, which are PNG from here on.
        pic->format = "png";
    }
    return pic;
}

}  // namespace norvane::report
