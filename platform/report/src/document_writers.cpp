#include "norvane/report/document_writers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "norvane/report/report_error.h"

namespace norvane::report {

namespace fs = std::filesystem;

FileDocumentWriter::FileDocumentWriter(std::string path) : path_(std::move(path)) {}

FileDocumentWriter::~FileDocumentWriter() {
    if (!finished_) {
        std::error_code ec;
        fs::remove(TempPath(), ec);
    }
}

void FileDocumentWriter::Finish(bool ok) {
    finished_ = true;
    std::error_code ec;
    if (ok && pages_ > 0) {
        fs::rename(TempPath(), path_, ec);
        if (ec) {
            fs::remove(TempPath(), ec);
            throw ReportError("The document \"" + path_ + "\" cannot be written: " + ec.message() + ".");
        }
    } else {
        fs::remove(TempPath(), ec);
    }
}

namespace {

void OpenOrThrow(std::ofstream& out, const std::string& path, const std::string& target) {
    out.open(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ReportError("The document \"" + target + "\" cannot be created in its folder.");
}

}  // namespace

// ---- RTF ----

namespace {

long Twips(double inches) { return std::lround(inches * 1440.0); }

// Text into RTF: ASCII as it is, other characters as Unicode escapes (UTF-16
// units, as signed numbers) with "?" for readers that do not know them.
void RtfEscapeInto(std::string& out, const std::string& utf8) {
    for (unsigned char c : utf8) {
        if (c >= 0x80) {
            const QString s = QString::fromStdString(utf8);
            for (QChar q : s) {
                const ushort u = q.unicode();
                if (u == '\\' || u == '{' || u == '}') {
                    out += '\\';
                    out += static_cast<char>(u);
                } else if (u < 0x80) {
                    out += static_cast<char>(u);
                } else {
                    out += "\\u";
                    out += std::to_string(static_cast<short>(u));
                    out += '?';
                }
            }
            return;
        }
    }
    for (char c : utf8) {  // plain ASCII: the common case, no conversion
        if (c == '\\' || c == '{' || c == '}') out += '\\';
        out += c;
    }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* d = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2 + bytes.size() / 64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        s += d[bytes[i] >> 4];
        s += d[bytes[i] & 15];
        if (i % 64 == 63) s += '\n';
    }
    return s;
}

}  // namespace

namespace {

// The mark in the body file where a page's repeated pictures go when the
// header cannot carry them. Text never starts a line of the body, so the mark
// cannot be mistaken for it.
constexpr const char* kPictureMark = "%pictures";

void Num(std::string& o, long v) {
    char b[24];
    o.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

// The picture itself, at its size on the page.
void Pict(std::string& o, const PictureRun& pic) {
    o += "{\\pict";
    o += pic.picture->format == "png" ? "\\pngblip" : "\\jpegblip";
    o += "\\picw";
    Num(o, pic.picture->pixelWidth);
    o += "\\pich";
    Num(o, pic.picture->pixelHeight);
    o += "\\picwgoal";
    Num(o, Twips(pic.box.width));
    o += "\\pichgoal";
    Num(o, Twips(pic.box.height));
    o += "\n";
    o += Hex(pic.picture->bytes);
    o += '}';
}

// The picture of the page header: a frame placed on the page. In a header
// its wrapping touches nothing, and every reader keeps it where it is told.
void PictureFrame(std::string& o, const PictureRun& pic) {
    o += "\\pard\\plain\\pvpg\\phpg\\posx";
    Num(o, Twips(pic.box.left));
    o += "\\posy";
    Num(o, Twips(pic.box.top));
    o += "\\absw";
    Num(o, std::max(1L, Twips(pic.box.width)));
    o += "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0\\f0\\fs20";
    Pict(o, pic);
    o += "\\par\n";
}

// A shape placed on the page, in front of the text: the page's flow does
// not move for it, unlike for a frame, which text wraps around. In twips.
void ShapeStart(std::string& o, long left, long top, long right, long bottom, int type) {
    o += "{\\shp{\\*\\shpinst\\shpleft";
    Num(o, left);
    o += "\\shptop";
    Num(o, top);
    o += "\\shpright";
    Num(o, std::max(left + 1, right));
    o += "\\shpbottom";
    Num(o, std::max(top + 1, bottom));
    o += "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0"
         "{\\sp{\\sn shapeType}{\\sv ";
    Num(o, type);
    o += "}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}";
}

void PictureShape(std::string& o, const PictureRun& pic) {
    const long left = Twips(pic.box.left), top = Twips(pic.box.top);
    ShapeStart(o, left, top, left + Twips(pic.box.width), top + Twips(pic.box.height), 75);
    o += "{\\sp{\\sn pib}{\\sv ";
    Pict(o, pic);
    o += "}}}}\n";
}

bool SamePicture(const PictureRun& a, const PictureRun& b) {
    return a.picture == b.picture && Twips(a.box.left) == Twips(b.box.left) && Twips(a.box.top) == Twips(b.box.top) &&
           Twips(a.box.width) == Twips(b.box.width) && Twips(a.box.height) == Twips(b.box.height);
}

// A text as it is set on a line: the run, and where it stands, which for a
// rule is where its characters end, cut short or joined with the next rule.
struct Piece {
    const TextRun* run = nullptr;
    double left = 0, right = 0;  // inches
    std::string text;
    Align align = Align::Left;
};

// Where a text's tab stop stands and which way the text runs from it.
double StopOf(const Piece& p) {
    switch (p.align) {
        case Align::Left:
            return p.left;
        case Align::Right:
            return p.right;
        case Align::Center:
            return (p.left + p.right) / 2;
    }
    return p.left;
}

// A rule drawn with characters: one character over and over ("_____").
char RuleChar(const TextRun& t) {
    const std::string_view s = t.text;
    const std::size_t first = s.find_first_not_of(' ');
    const std::size_t last = s.find_last_not_of(' ');
    if (first == std::string_view::npos || last - first < 2) return 0;
    const char c = s[first];
    if (c != '_' && c != '-' && c != '=') return 0;
    return s.find_first_not_of(c, first) > last ? c : 0;
}
bool IsRule(const TextRun& t) { return RuleChar(t) != 0; }

// Width of one character of a rule, in inches, in the document's font (Arial,
// and Liberation Sans, its twin in widths).
double RuleCharWidth(const TextRun& t) {
    const char c = RuleChar(t);
    const double em = c == '_' ? 0.556 : c == '-' ? 0.333 : 0.584;
    return em * t.font.sizePt / 72.0;
}

Piece PieceOf(const TextRun& t) {
    Piece p{&t, t.box.left, t.box.right(), t.text, t.align};
    if (const char c = RuleChar(t)) {
        // A rule is as long as its characters, set from its box's edge.
        const auto n = static_cast<std::size_t>(std::count(t.text.begin(), t.text.end(), c));
        const double width = static_cast<double>(n) * RuleCharWidth(t);
        if (t.align == Align::Right)
            p.left = p.right - width;
        else if (t.align == Align::Center)
            p.left = (t.box.left + t.box.right() - width) / 2;
        p.right = p.left + width;
        p.text.assign(n, c);
        p.align = Align::Left;
    }
    return p;
}

constexpr double kGap = 0.04;  // inches between one text's box and the next

// Tab stops and texts of one line, in twips. A left-aligned first text
// starts the line (at its indent or its box's edge) and needs no tab; the
// stops are measured from `origin`.
void LineTexts(const std::vector<Piece>& line, long origin, std::string& stops, std::string& texts) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Piece& p = line[i];
        if (i > 0 || p.align != Align::Left) {
            if (p.align == Align::Right) stops += "\\tqr";
            if (p.align == Align::Center) stops += "\\tqc";
            stops += "\\tx";
            Num(stops, Twips(StopOf(p)) - origin);
            texts += "\\tab";
        }
        const Font& f = p.run->font;
        texts += "{\\fs";
        Num(texts, std::lround(f.sizePt * 2));
        if (f.bold) texts += "\\b";
        if (f.italic) texts += "\\i";
        if (f.underline) texts += "\\ul";
        texts += ' ';
        RtfEscapeInto(texts, p.text);
        texts += '}';
    }
}

// Height of a text's line, in twips: its box and a little room, so that a
// word processor's exact line never clips what we measured to fit.
long LineHeight(const TextRun& t) { return std::max(1L, Twips(t.box.height + 0.01)); }

// The few texts that cannot stand in the page's flow (they overlap another
// line) keep their place in text boxes in front of the page: one box per run
// of texts of one height that do not run into each other.
void WriteTextShapes(std::string& o, std::vector<const TextRun*> texts, const PageSetup& setup) {
    std::stable_sort(texts.begin(), texts.end(), [](const TextRun* a, const TextRun* b) {
        return Twips(a->box.top) != Twips(b->box.top) ? Twips(a->box.top) < Twips(b->box.top)
                                                      : a->box.left < b->box.left;
    });
    std::size_t first = 0;
    while (first < texts.size()) {
        std::size_t last = first + 1;
        while (last < texts.size() && Twips(texts[last]->box.top) == Twips(texts[first]->box.top) &&
               texts[last]->box.left >= texts[last - 1]->box.right() + kGap)
            ++last;
        std::vector<Piece> run;
        for (std::size_t i = first; i < last; ++i) run.push_back(PieceOf(*texts[i]));
        const double left = run.front().left;
        double right = left;
        long height = 1;
        for (const Piece& p : run) {
            right = std::max(right, p.right);
            height = std::max(height, LineHeight(*p.run));
        }
        // Room on the right for a last text a word processor measures a
        // little wider than we did, so that it does not wrap and vanish.
        const Piece& end = run.back();
        if (end.align != Align::Right)
            right = std::max(right, std::min(setup.paperWidth, right + 0.2 * (end.right - end.left) + 0.3));
        std::string stops, line;
        LineTexts(run, Twips(left), stops, line);
        const long top = Twips(run.front().run->box.top);
        ShapeStart(o, Twips(left), top, Twips(right), top + height, 202);
        o += "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}"
             "{\\sp{\\sn dyTextBottom}{\\sv 0}}{\\shptxt \\pard\\plain\\f0\\fs20";
        o += stops;
        o += "\\sl-";
        Num(o, height);
        o += "\\slmult0 ";
        o += line;
        o += "\\par}}}\n";
        first = last;
    }
}

// A line of the page's flow: texts side by side, from `top` to `bottom`.
struct FlowLine {
    long top = 0, bottom = 0;
    std::vector<const TextRun*> texts;
};

// Texts whose tops differ by no more than this (twips) share a line of the
// flow: a line is set at one height, and a thirtieth of an inch is not seen.
constexpr long kSameLine = 45;

// A text may join a line when it runs into none of its texts, or only into
// rules, which give way to it.
bool FitsBeside(const FlowLine& line, const TextRun& t) {
    for (const TextRun* o : line.texts) {
        const bool apart = t.box.left >= o->box.right() + kGap || o->box.left >= t.box.right() + kGap;
        if (!apart && !IsRule(t) && !IsRule(*o)) return false;
    }
    return true;
}

// The line's texts left to right. Rules that meet are drawn as one; a rule
// that runs into a text is cut short where the text begins, or starts after
// it, by whole characters, and a rule with no room left goes.
std::vector<Piece> PiecesOf(const FlowLine& line) {
    std::vector<const TextRun*> texts = line.texts;
    std::stable_sort(texts.begin(), texts.end(),
                     [](const TextRun* a, const TextRun* b) { return a->box.left < b->box.left; });
    std::vector<Piece> pieces;
    for (const TextRun* t : texts) {
        Piece p = PieceOf(*t);
        while (!pieces.empty() && p.left < pieces.back().right + kGap) {
            Piece& before = pieces.back();
            const char c = RuleChar(*before.run);
            if (c && c == RuleChar(*p.run) && before.run->font.sizePt == p.run->font.sizePt) {
                const double each = RuleCharWidth(*before.run);
                before.right = std::max(before.right, p.right);
                before.text.assign(static_cast<std::size_t>(std::lround((before.right - before.left) / each)), c);
                p.text.clear();
            } else if (c) {
                const double each = RuleCharWidth(*before.run);
                const double room = p.left - kGap - before.left;
                const auto keep = room > 0 ? static_cast<std::size_t>(room / each) : 0;
                if (keep == 0) {
                    pieces.pop_back();
                    continue;
                }
                before.text.resize(std::min(keep, before.text.size()));
                before.right = before.left + each * static_cast<double>(before.text.size());
            } else if (IsRule(*p.run)) {
                const double each = RuleCharWidth(*p.run);
                const auto drop = static_cast<std::size_t>(std::ceil((before.right + kGap - p.left) / each));
                p.text.erase(0, std::min(drop, p.text.size()));
                p.left += each * static_cast<double>(drop);
            }
            break;
        }
        if (!p.text.empty()) pieces.push_back(std::move(p));
    }
    return pieces;
}

}  // namespace

// Word processors lay out page-anchored frames slowly (LibreOffice takes time
// growing with the square of their number), so a page is written as ordinary
// paragraphs: each line of texts at one height is one paragraph of exact
// height, the space above it the gap to the line before, its texts placed by
// indent and tab stops. A text that overlaps another line, and a picture,
// stand in front of the page in shapes of their own. A page starts with an
// empty paragraph as tall as the space above its first line, which carries
// the page break, and then the one that holds the page's shapes.
RtfDocumentWriter::RtfDocumentWriter(std::string path, std::string title)
    : FileDocumentWriter(std::move(path)), title_(std::move(title)) {}

RtfDocumentWriter::~RtfDocumentWriter() {
    std::error_code ec;
    fs::remove(BodyPath(), ec);
}

void RtfDocumentWriter::BeginDocument(const PageSetup& setup) {
    setup_ = setup;
    OpenOrThrow(out_, BodyPath(), path_);
}

void RtfDocumentWriter::AddPage(const Page& page) {
    // Lines of the flow, from the top of the page down; what cannot join
    // them goes into shapes. A line never ends below the paper's edge, or it
    // would push the page's end onto a page of its own.
    std::vector<const TextRun*> texts;
    texts.reserve(page.texts.size());
    for (const TextRun& t : page.texts)
        if (t.text.find_first_not_of(' ') != std::string::npos) texts.push_back(&t);
    std::stable_sort(texts.begin(), texts.end(), [](const TextRun* a, const TextRun* b) {
        return Twips(a->box.top) != Twips(b->box.top) ? Twips(a->box.top) < Twips(b->box.top)
                                                      : a->box.left < b->box.left;
    });
    const long paperBottom = Twips(setup_.paperLength) - 60;
    std::vector<FlowLine> lines;
    std::vector<const TextRun*> shaped;
    for (const TextRun* t : texts) {
        const long top = Twips(t->box.top), bottom = top + LineHeight(*t);
        if (bottom > paperBottom || top < 0) {
            shaped.push_back(t);
        } else if (lines.empty() || top >= lines.back().bottom) {
            lines.push_back({top, bottom, {t}});
        } else if (top - lines.back().top <= kSameLine && FitsBeside(lines.back(), *t)) {
            lines.back().bottom = std::max(lines.back().bottom, bottom);
            lines.back().texts.push_back(t);
        } else {
            shaped.push_back(t);
        }
    }

    std::string o;
    o.reserve(64 * (page.texts.size() + 4));
    // The page's first paragraph: the space above its first line, and on
    // every page but the first the break that starts the page. Then a
    // paragraph as short as a paragraph can be, for the page's shapes.
    constexpr long kMinLine = 20;
    const long firstTop = lines.empty() ? 2 * kMinLine : lines.front().top;
    const long above = std::max(kMinLine, firstTop - kMinLine);
    o += pages_ > 0 ? "\\pard\\plain\\pagebb" : "\\pard\\plain";
    o += "\\fs2\\sl-";
    Num(o, above);
    o += "\\slmult0\\par\n\\pard\\plain\\fs2\\sl-";
    Num(o, kMinLine);
    o += "\\slmult0\n";

    if (pages_ == 0)
        for (const PictureRun& pic : page.pictures)
            if (pic.picture) repeated_.push_back(pic);
    std::vector<bool> shown(repeated_.size(), false);
    bool marked = false;
    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        auto same =
            std::find_if(repeated_.begin(), repeated_.end(), [&](const PictureRun& r) { return SamePicture(r, pic); });
        const std::size_t k = static_cast<std::size_t>(same - repeated_.begin());
        if (same != repeated_.end() && !shown[k]) {
            shown[k] = true;
            if (!marked) {
                o += kPictureMark;
                o += '\n';
                marked = true;
            }
        } else {
            PictureShape(o, pic);
        }
    }
    shownOn_.push_back(std::move(shown));
    WriteTextShapes(o, std::move(shaped), setup_);
    o += "\\par\n";

    // Lines that repeat the paragraph before's settings (a statement's
    // lines) carry none of their own.
    long cursor = above + kMinLine;
    std::string settings, previous;
    for (const FlowLine& line : lines) {
        const std::vector<Piece> pieces = PiecesOf(line);
        if (pieces.empty()) continue;
        std::string stops, body;
        const long indent = pieces.front().align == Align::Left ? Twips(pieces.front().left) : 0;
        LineTexts(pieces, 0, stops, body);  // tab stops count from the margin, not the indent
        settings = "\\pard\\plain\\f0\\fs20";
        if (line.top > cursor) {
            settings += "\\sb";
            Num(settings, line.top - cursor);
        }
        settings += "\\sl-";
        Num(settings, line.bottom - line.top);
        settings += "\\slmult0";
        if (indent > 0) {
            settings += "\\li";
            Num(settings, indent);
        }
        settings += stops;
        if (settings != previous) {
            o += settings;
            o += ' ';
        }
        previous = settings;
        o += body;
        o += "\\par\n";
        cursor = std::max(cursor, line.top) + (line.bottom - line.top);
    }
    out_.write(o.data(), static_cast<std::streamsize>(o.size()));
    ++pages_;
    if (!out_) throw ReportError("The document \"" + path_ + "\" cannot be written (disk full?).");
}

void RtfDocumentWriter::EndDocument(bool ok) {
    if (!out_.is_open()) {
        Finish(false);
        return;
    }
    out_.close();
    if (!ok || out_.fail() || pages_ == 0) {
        Finish(false);
        return;
    }
    // The header carries the pictures every page shows at the same place.
    std::vector<bool> everywhere(repeated_.size(), true);
    for (const auto& shown : shownOn_)
        for (std::size_t k = 0; k < shown.size(); ++k) everywhere[k] = everywhere[k] && shown[k];

    std::ofstream doc;
    OpenOrThrow(doc, TempPath(), path_);
    std::string head;
    head +=
        "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
        "{\\colortbl;\\red0\\green0\\blue0;}\n"
        "\\paperw";
    Num(head, Twips(setup_.paperWidth));
    head += "\\paperh";
    Num(head, Twips(setup_.paperLength));
    head += "\\margl0\\margr0\\margt0\\margb0\\headery0\\footery0";
    if (setup_.paperWidth > setup_.paperLength) head += "\\landscape";
    head += "\\viewkind1\n";
    if (!title_.empty()) {
        head += "{\\info{\\title ";
        RtfEscapeInto(head, title_);
        head += "}}\n";
    }
    if (std::find(everywhere.begin(), everywhere.end(), true) != everywhere.end()) {
        head += "{\\header ";
        for (std::size_t k = 0; k < repeated_.size(); ++k)
            if (everywhere[k]) PictureFrame(head, repeated_[k]);
        head += "\\pard\\plain\\fs2\\sl-20\\slmult0\\par}\n";
    }
    doc.write(head.data(), static_cast<std::streamsize>(head.size()));

    std::ifstream body(BodyPath(), std::ios::binary);
    std::string lineText;
    std::size_t page = 0;
    while (std::getline(body, lineText)) {
        if (lineText == kPictureMark) {
            // Pictures of this page that not every page shows.
            std::string pics;
            const auto& shown = shownOn_[std::min(page, shownOn_.size() - 1)];
            for (std::size_t k = 0; k < shown.size(); ++k)
                if (shown[k] && !everywhere[k]) PictureShape(pics, repeated_[k]);
            doc.write(pics.data(), static_cast<std::streamsize>(pics.size()));
            continue;
        }
        if (lineText.rfind("\\pard\\plain\\pagebb", 0) == 0) ++page;
        doc << lineText << '\n';
    }
    const bool readAll = body.eof() && !body.bad();
    body.close();
    doc << "}\n";
    doc.close();
    std::error_code ec;
    fs::remove(BodyPath(), ec);
    if (!readAll || doc.fail()) {
        Finish(false);
        throw ReportError("The document \"" + path_ + "\" cannot be written (disk full?).");
    }
    Finish(true);
}

// ---- HTML ----

namespace {

std::string HtmlEscape(const std::string& s) {
    std::string o;
    for (char c : s) {
        switch (c) {
            case '&':
                o += "&amp;";
                break;
            case '<':
                o += "&lt;";
                break;
            case '>':
                o += "&gt;";
                break;
            case '"':
                o += "&quot;";
                break;
            default:
                o += c;
        }
    }
    return o;
}

std::string In(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4fin", v);
    return b;
}

}  // namespace

HtmlDocumentWriter::HtmlDocumentWriter(std::string path, std::string title)
    : FileDocumentWriter(std::move(path)), title_(std::move(title)) {}

void HtmlDocumentWriter::BeginDocument(const PageSetup& s) {
    OpenOrThrow(out_, TempPath(), path_);
    out_ << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << HtmlEscape(title_)
         << "</title>\n<style>\n"
         << "@page{size:" << In(s.paperWidth) << " " << In(s.paperLength) << ";margin:0}\n"
         << "body{margin:0;background:#888}\n"
         << ".page{position:relative;overflow:hidden;background:#fff;margin:0 auto 12px auto;width:" << In(s.paperWidth)
         << ";height:" << In(s.paperLength) << ";page-break-after:always}\n"
         << ".t{position:absolute;white-space:pre;font-family:Arial,'Liberation Sans',sans-serif}\n"
         // Only a text wider than its fixed box is cut, and then only at its
         // sides: a browser's line is taller than the box, and a rule drawn
         // with underscores lies in the part below it.
         << ".c{overflow:hidden;padding-bottom:0.5em}\n"
         << "@media print{body{background:none}.page{margin:0}}\n</style></head><body>\n";
}

void HtmlDocumentWriter::AddPage(const Page& page) {
    out_ << "<div class=\"page\" id=\"page" << page.number << "\">\n";
    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        QByteArray b64 = QByteArray(reinterpret_cast<const char*>(pic.picture->bytes.data()),
                                    static_cast<qsizetype>(pic.picture->bytes.size()))
                             .toBase64();
        out_ << "<img alt=\"\" style=\"position:absolute;left:" << In(pic.box.left) << ";top:" << In(pic.box.top)
             << ";width:" << In(pic.box.width) << ";height:" << In(pic.box.height) << "\" src=\"data:image/"
             << (pic.picture->format == "png" ? "png" : "jpeg") << ";base64," << b64.toStdString() << "\">\n";
    }
    for (const TextRun& t : page.texts) {
        out_ << (t.clipped ? "<div class=\"t c\" style=\"left:" : "<div class=\"t\" style=\"left:") << In(t.box.left)
             << ";top:" << In(t.box.top) << ";width:" << In(t.box.width) << ";height:" << In(t.box.height)
             << ";font-size:" << t.font.sizePt << "pt"
             << (t.align == Align::Right    ? ";text-align:right"
                 : t.align == Align::Center ? ";text-align:center"
                                            : "")
             << (t.font.bold ? ";font-weight:bold" : "") << (t.font.italic ? ";font-style:italic" : "")
             << (t.font.underline ? ";text-decoration:underline" : "") << "\">" << HtmlEscape(t.text) << "</div>\n";
    }
    out_ << "</div>\n";
    ++pages_;
    if (!out_) throw ReportError("The document \"" + path_ + "\" cannot be written (disk full?).");
}

void HtmlDocumentWriter::EndDocument(bool ok) {
    if (out_.is_open()) {
        out_ << "</body></html>\n";
        out_.close();
    }
    Finish(ok && !out_.fail());
}

// ---- Text ----

namespace {

// A text made only of rule characters: a line drawn with type, not words.
bool IsRule(const QString& s) {
    if (s.size() < 3) return false;
    for (QChar c : s)
        if (c != '_' && c != '-' && c != '=') return false;
    return true;
}

}  // namespace

std::string PageAsText(const Page& page) {
    constexpr double kCpi = 10.0, kLpi = 6.0;
    // Proportional text does not fit a character grid exactly: a text that
    // would run into the one before it on its line moves right, one blank
    // after it, so no word is overwritten or glued to its neighbour; rules
    // are drawn last, on a free line next to where they belong, or not at all.
    struct Placed {
        int row, col;
        QString s;
        double top;  // where the text stands on the page, before the grid
    };
    std::vector<Placed> texts, rules;
    for (const TextRun& t : page.texts) {
        QString s = QString::fromStdString(t.text);
        if (s.trimmed().isEmpty()) continue;
        int row = std::max(0, static_cast<int>(std::lround(t.box.top * kLpi)));
        int col = 0;
        switch (t.align) {
            case Align::Left:
                col = static_cast<int>(std::lround(t.box.left * kCpi));
                break;
            case Align::Right:
                col = static_cast<int>(std::lround(t.box.right() * kCpi)) - static_cast<int>(s.size());
                break;
            case Align::Center:
                col = static_cast<int>(std::lround((t.box.left + t.box.width / 2) * kCpi)) -
                      static_cast<int>(s.size()) / 2;
                break;
        }
        if (col < 0) {
            if (IsRule(s)) s = s.mid(-col);
            col = 0;  // text is moved, never cut
        }
        (IsRule(s) ? rules : texts).push_back({row, col, std::move(s), t.box.top});
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const Placed& a, const Placed& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });

    std::vector<QString> lines;
    auto line = [&](int row) -> QString& {
        if (static_cast<int>(lines.size()) <= row) lines.resize(static_cast<std::size_t>(row) + 1);
        return lines[static_cast<std::size_t>(row)];
    };
    // Whether `n` columns from `col` of a line, and one either side, are blank.
    auto freeIn = [](const std::vector<QString>& in, int row, int col, int n) {
        if (row < 0) return false;
        if (row >= static_cast<int>(in.size())) return true;
        const QString& l = in[static_cast<std::size_t>(row)];
        for (int c = std::max(0, col - 1); c < std::min<int>(static_cast<int>(l.size()), col + n + 1); ++c)
            if (l[c] != ' ') return false;
        return true;
    };
    std::vector<QString> ruleLines;
    for (const Placed& r : rules) {
        if (static_cast<int>(ruleLines.size()) <= r.row) ruleLines.resize(static_cast<std::size_t>(r.row) + 1);
        QString& l = ruleLines[static_cast<std::size_t>(r.row)];
        if (l.size() < r.col + r.s.size()) l = l.leftJustified(r.col + r.s.size(), ' ');
        l.replace(r.col, r.s.size(), r.s);
    }
    int lastRow = -1, lastEnd = 0;
    double lastTop = 0;
    for (const Placed& p : texts) {
        if (p.row != lastRow) {
            lastRow = p.row;
            lastEnd = 0;
        }
        const int n = static_cast<int>(p.s.size());
        // A text of another line of the page that lands on this one and runs
        // into it (an address beside the title): the line above, when free,
        // keeps both readable. Texts of one row (an invoice number after its
        // date, a heading after the one before) keep their line and move right,
        // so a row still reads as one line. The lines above are complete when a
        // text is placed, and a rule's own line (under a table's headings)
        // counts as taken.
        if (lastEnd > 0 && p.col <= lastEnd && std::abs(p.top - lastTop) > 1e-6 && freeIn(lines, p.row - 1, p.col, n) &&
            freeIn(ruleLines, p.row - 1, p.col, n)) {
            QString& l = line(p.row - 1);
            if (l.size() < p.col + n) l = l.leftJustified(p.col + n, ' ');
            l.replace(p.col, n, p.s);
            continue;
        }
        const int col = lastEnd > 0 ? std::max(p.col, lastEnd + 1) : p.col;
        QString& l = line(p.row);
        if (l.size() < col + n) l = l.leftJustified(col + n, ' ');
        l.replace(col, n, p.s);
        lastEnd = col + n;
        lastTop = p.top;
    }
    // Where words are: rules may run into each other (pieces of one line) but
    // not over a word.
    const std::vector<QString> words = lines;
    for (const Placed& r : rules) {
        for (int row : {r.row, r.row + 1, r.row - 1}) {
            if (!freeIn(words, row, r.col, static_cast<int>(r.s.size()))) continue;
            QString& l = line(row);
            if (l.size() < r.col + r.s.size()) l = l.leftJustified(r.col + r.s.size(), ' ');
            l.replace(r.col, r.s.size(), r.s);
            break;
        }
    }
    std::string out;
    for (const QString& l : lines) {
        QString trimmed = l;
        while (!trimmed.isEmpty() && trimmed.back() == ' ') trimmed.chop(1);
        out += trimmed.toStdString() + "\n";
    }
    return out;
}

void TextDocumentWriter::BeginDocument(const PageSetup&) { OpenOrThrow(out_, TempPath(), path_); }

void TextDocumentWriter::AddPage(const Page& page) {
    if (pages_ > 0) out_ << '\f';
    out_ << PageAsText(page);
    ++pages_;
    if (!out_) throw ReportError("The document \"" + path_ + "\" cannot be written (disk full?).");
}

void TextDocumentWriter::EndDocument(bool ok) {
    if (out_.is_open()) out_.close();
    Finish(ok && !out_.fail());
}

std::unique_ptr<FileDocumentWriter> MakeDocumentWriter(ExportFormat f, const std::string& path,
                                                       const std::string& title) {
    switch (f) {
        case ExportFormat::Pdf:
            return std::make_unique<PdfDocumentWriter>(path, title);
        case ExportFormat::Rtf:
            return std::make_unique<RtfDocumentWriter>(path, title);
        case ExportFormat::Html:
            return std::make_unique<HtmlDocumentWriter>(path, title);
        case ExportFormat::Text:
            return std::make_unique<TextDocumentWriter>(path);
    }
    return nullptr;
}

const char* FormatExtension(ExportFormat f) {
    switch (f) {
        case ExportFormat::Pdf:
            return "pdf";
        case ExportFormat::Rtf:
            return "rtf";
        case ExportFormat::Html:
            return "html";
        case ExportFormat::Text:
            return "txt";
    }
    return "";
}

}  // namespace norvane::report
