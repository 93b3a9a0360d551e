#pragma once
// The output of a report run: pages of positioned text runs and pictures, in
// inches from the top-left corner of the paper, plus a logical row stream (one
// row per printed band) for exports that want data rather than drawing. A page
// is complete and immutable once handed to a sink; renderers draw it as it is.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "norvane/report/api.h"

namespace norvane::report {

enum class Align { Left, Right, Center };
enum class Orientation { Portrait, Landscape };

struct Font {
    std::string family = "Arial";  // resolved to a metric-compatible face on drawing
    double sizePt = 10.0;
    bool bold = false;
    bool underline = false;
    bool italic = false;
    friend bool operator==(const Font&, const Font&) = default;
};

struct Rect {
    double left = 0, top = 0, width = 0, height = 0;  // inches
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

struct TextRun {
    std::string text;  // UTF-8, one line
    Font font;
    Rect box;  // the element's box; text is aligned inside it
    Align align = Align::Left;
    std::string element;   // name of the element that made it, for tests and exports
    bool clipped = false;  // wider than its fixed box: drawn cut at the box
};

// An encoded image (PNG, JPEG, ...) shared between the element and every page
// that shows it, so a logo on ten thousand pages is held once.
struct PictureData {
    std::vector<std::uint8_t> bytes;
    std::string format;  // "png", "jpg", ... as the loader detected it
    int pixelWidth = 0, pixelHeight = 0;
    double widthIn = 0, heightIn = 0;  // its own size on paper
};

struct PictureRun {
    std::shared_ptr<const PictureData> picture;
    Rect box;
    std::string element;
};

struct PageSetup {
    double paperWidth = 8.5;    // inches, as the paper lies (width across)
    double paperLength = 11.0;  // inches, as the paper lies (top to bottom)
    Orientation orientation = Orientation::Portrait;
    double leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
};

struct Page {
    int number = 0;  // 1-based within the run
    PageSetup setup;
    std::vector<TextRun> texts;
    std::vector<PictureRun> pictures;
};

// One printed band as data: the texts of its data and expression elements.
struct LogicalRow {
    std::string band;
    int page = 0;
    std::vector<std::pair<std::string, std::string>> cells;  // element name, text
};

}  // namespace norvane::report
