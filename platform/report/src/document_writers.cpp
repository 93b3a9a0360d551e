#include "norvane/report/document_writers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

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

// A paragraph in a frame placed on the page; word processors keep frames
// where they are told, and a frame's paragraph takes no room in the page's
// flow, so a page of frames never runs onto the next one.
// In twips; an exact height of 0 lets the frame be as tall as its content.
void FrameStart(std::string& o, long left, long top, long width, long exactHeight) {
    o += "\\pard\\plain\\pvpg\\phpg\\posx";
    Num(o, left);
    o += "\\posy";
    Num(o, top);
    o += "\\absw";
    Num(o, std::max(1L, width));
    if (exactHeight > 0) {
        o += "\\absh-";  // exact: a line never grows into the next one
        Num(o, exactHeight);
    }
    o += "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0\\f0\\fs20";
}

void PictureFrame(std::string& o, const PictureRun& pic) {
    FrameStart(o, Twips(pic.box.left), Twips(pic.box.top), Twips(pic.box.width), 0);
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
    o += "}\\par\n";
}

bool SamePicture(const PictureRun& a, const PictureRun& b) {
    return a.picture == b.picture && Twips(a.box.left) == Twips(b.box.left) && Twips(a.box.top) == Twips(b.box.top) &&
           Twips(a.box.width) == Twips(b.box.width) && Twips(a.box.height) == Twips(b.box.height);
}

// Where a text's tab stop stands and which way the text runs from it.
double StopOf(const TextRun& t) {
    switch (t.align) {
    case Align::Left: return t.box.left;
    case Align::Right: return t.box.right();
    case Align::Center: return t.box.left + t.box.width / 2;
    }
    return t.box.left;
}

// A run of texts of one line that share a frame, in twips.
struct LineFrame {
    long left = 0, top = 0, width = 0, height = 0;
    std::string stops;  // the tab stops
    std::string texts;  // the texts with their tabs and fonts
};

// One line of a page: texts at one height, none running into the next. A
// text that would (boxes closer than a word processor's measuring may differ)
// starts a frame of its own at the same height.
std::vector<LineFrame> FramesOfLine(std::vector<const TextRun*>& line, const PageSetup& setup) {
    std::sort(line.begin(), line.end(), [](const TextRun* a, const TextRun* b) { return a->box.left < b->box.left; });
    constexpr double kGap = 0.04;  // inches between one text's box and the next
    std::vector<LineFrame> frames;
    std::size_t first = 0;
    while (first < line.size()) {
        std::size_t last = first + 1;
        while (last < line.size() && line[last]->box.left >= line[last - 1]->box.right() + kGap) ++last;
        const double left = line[first]->box.left;
        double right = left, height = 0;
        for (std::size_t i = first; i < last; ++i) {
            right = std::max(right, line[i]->box.right());
            height = std::max(height, line[i]->box.height);
        }
        // Room on the right for a last text a word processor measures a
        // little wider than we did, so that it does not wrap and vanish.
        const TextRun& end = *line[last - 1];
        if (end.align != Align::Right) right = std::max(right, std::min(setup.paperWidth, right + 0.2 * end.box.width + 0.3));
        LineFrame f;
        f.left = Twips(left);
        f.top = Twips(line[first]->box.top);
        f.width = std::max(1L, Twips(right - left));
        f.height = std::max(1L, Twips(height + 0.01));
        // Tab stops, in the order the texts stand; the first text at the
        // frame's left edge needs none.
        for (std::size_t i = first; i < last; ++i) {
            const TextRun& t = *line[i];
            if (i == first && t.align == Align::Left) continue;
            if (t.align == Align::Right) f.stops += "\\tqr";
            if (t.align == Align::Center) f.stops += "\\tqc";
            f.stops += "\\tx";
            Num(f.stops, Twips(StopOf(t) - left));
        }
        for (std::size_t i = first; i < last; ++i) {
            const TextRun& t = *line[i];
            if (!(i == first && t.align == Align::Left)) f.texts += "\\tab";
            f.texts += "{\\fs";
            Num(f.texts, std::lround(t.font.sizePt * 2));
            if (t.font.bold) f.texts += "\\b";
            if (t.font.italic) f.texts += "\\i";
            if (t.font.underline) f.texts += "\\ul";
            f.texts += ' ';
            RtfEscapeInto(f.texts, t.text);
            f.texts += '}';
        }
        frames.push_back(std::move(f));
        first = last;
    }
    return frames;
}

// Lines one under the other with the same place and tab stops (a statement's
// lines) share one frame, a paragraph each at an exact height: far fewer
// frames for a word processor to lay out.
bool ContinuesBlock(const LineFrame& last, const LineFrame& next) {
    return next.left == last.left && next.width == last.width && next.stops == last.stops &&
           next.height == last.height && next.top >= last.top + last.height;
}

void WriteBlock(std::string& o, const std::vector<LineFrame>& block) {
    if (block.empty()) return;
    const LineFrame& first = block.front();
    FrameStart(o, first.left, first.top, first.width, block.back().top + block.back().height - first.top);
    o += first.stops;
    long lineHeight = -1;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const long h = i + 1 < block.size() ? block[i + 1].top - block[i].top : block[i].height;
        if (h != lineHeight) {
            o += "\\sl-";
            Num(o, h);
            o += "\\slmult0";
            lineHeight = h;
        }
        o += ' ';
        o += block[i].texts;
        o += "\\par\n";
    }
}

}  // namespace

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
    std::string o;
    o.reserve(64 * (page.texts.size() + 4));
    // The page before ends here: its last (empty) paragraph carries the break,
    // so the frames of that page stay on it in every word processor.
    if (pages_ > 0) o += "\\pard\\plain\\fs2\\page\\par\n";

    if (pages_ == 0)
        for (const PictureRun& pic : page.pictures)
            if (pic.picture) repeated_.push_back(pic);
    std::vector<bool> shown(repeated_.size(), false);
    bool marked = false;
    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        auto same = std::find_if(repeated_.begin(), repeated_.end(), [&](const PictureRun& r) { return SamePicture(r, pic); });
        const std::size_t k = static_cast<std::size_t>(same - repeated_.begin());
        if (same != repeated_.end() && !shown[k]) {
            shown[k] = true;
            if (!marked) {
                o += kPictureMark;
                o += '\n';
                marked = true;
            }
        } else {
            PictureFrame(o, pic);
        }
    }
    shownOn_.push_back(std::move(shown));

    // Lines: texts whose tops agree to the twip, from the top of the page down.
    std::vector<const TextRun*> texts;
    texts.reserve(page.texts.size());
    for (const TextRun& t : page.texts)
        if (t.text.find_first_not_of(' ') != std::string::npos) texts.push_back(&t);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const TextRun* a, const TextRun* b) { return Twips(a->box.top) < Twips(b->box.top); });
    std::vector<const TextRun*> line;
    std::vector<LineFrame> block;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        line.push_back(texts[i]);
        if (i + 1 < texts.size() && Twips(texts[i + 1]->box.top) == Twips(texts[i]->box.top)) continue;
        std::vector<LineFrame> frames = FramesOfLine(line, setup_);
        line.clear();
        if (frames.size() == 1 && (block.empty() || ContinuesBlock(block.back(), frames[0]))) {
            block.push_back(std::move(frames[0]));
            continue;
        }
        WriteBlock(o, block);
        block.clear();
        if (frames.size() == 1) {
            block.push_back(std::move(frames[0]));
            continue;
        }
        for (const LineFrame& f : frames) WriteBlock(o, {f});
    }
    WriteBlock(o, block);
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
    head += "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n"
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
        head += "\\pard\\plain\\fs2\\par}\n";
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
                if (shown[k] && !everywhere[k]) PictureFrame(pics, repeated_[k]);
            doc.write(pics.data(), static_cast<std::streamsize>(pics.size()));
            continue;
        }
        if (lineText == "\\pard\\plain\\fs2\\page\\par") ++page;
        doc << lineText << '\n';
    }
    const bool readAll = body.eof() && !body.bad();
    body.close();
    doc << "\\pard\\plain\\fs2\\par\n}\n";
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
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        default: o += c;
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
         << ".page{position:relative;overflow:hidden;background:#fff;margin:0 auto 12px auto;width:"
         << In(s.paperWidth) << ";height:" << In(s.paperLength) << ";page-break-after:always}\n"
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
             << ";font-size:" << t.font.sizePt
             << "pt" << (t.align == Align::Right ? ";text-align:right" : t.align == Align::Center ? ";text-align:center" : "")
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
        case Align::Left: col = static_cast<int>(std::lround(t.box.left * kCpi)); break;
        case Align::Right: col = static_cast<int>(std::lround(t.box.right() * kCpi)) - static_cast<int>(s.size()); break;
        case Align::Center:
            col = static_cast<int>(std::lround((t.box.left + t.box.width / 2) * kCpi)) - static_cast<int>(s.size()) / 2;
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
        if (lastEnd > 0 && p.col <= lastEnd && std::abs(p.top - lastTop) > 1e-6 &&
            freeIn(lines, p.row - 1, p.col, n) && freeIn(ruleLines, p.row - 1, p.col, n)) {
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
    case ExportFormat::Pdf: return std::make_unique<PdfDocumentWriter>(path, title);
    case ExportFormat::Rtf: return std::make_unique<RtfDocumentWriter>(path, title);
    case ExportFormat::Html: return std::make_unique<HtmlDocumentWriter>(path, title);
    case ExportFormat::Text: return std::make_unique<TextDocumentWriter>(path);
    }
    return nullptr;
}

const char* FormatExtension(ExportFormat f) {
    switch (f) {
    case ExportFormat::Pdf: return "pdf";
    case ExportFormat::Rtf: return "rtf";
    case ExportFormat::Html: return "html";
    case ExportFormat::Text: return "txt";
    }
    return "";
}

}  // namespace norvane::report
