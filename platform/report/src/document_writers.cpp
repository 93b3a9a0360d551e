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

void RtfDocumentWriter::BeginDocument(const PageSetup& setup) {
    setup_ = setup;
    OpenOrThrow(out_, TempPath(), path_);
    out_ << "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n"
            "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
            "{\\colortbl;\\red0\\green0\\blue0;}\n"
         << "\\paperw" << Twips(setup.paperWidth) << "\\paperh" << Twips(setup.paperLength)
         << "\\margl0\\margr0\\margt0\\margb0" << (setup.paperWidth > setup.paperLength ? "\\landscape" : "")
         << "\\viewkind1\n";
}

void RtfDocumentWriter::AddPage(const Page& page) {
    // Each page is one anchor paragraph (the pages after the first start with a
    // page break) holding a shape per text and picture, placed on the page and
    // lying in front of the text, so shapes may overlap as the layout has them.
    // The page is put together in memory and written at once.
    std::string o;
    o.reserve(512 * (page.texts.size() + 1));
    auto num = [&o](long v) {
        char b[24];
        o.append(b, std::to_chars(b, b + sizeof b, v).ptr);
    };
    o += "\\pard\\plain";
    if (pages_ > 0) o += "\\pagebb";
    o += "\\fs2 ";
    auto shape = [&](const Rect& b, const char* kind) {
        o += "{\\shp{\\*\\shpinst\\shpleft";
        num(Twips(b.left));
        o += "\\shptop";
        num(Twips(b.top));
        o += "\\shpright";
        num(Twips(b.right()));
        o += "\\shpbottom";
        num(Twips(b.bottom()));
        o += "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage\\shpbyignore\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0"
             "{\\sp{\\sn shapeType}{\\sv ";
        o += kind;
        o += "}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn fFilled}{\\sv 0}}"
             "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}"
             "{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}";
    };
    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        shape(pic.box, "75");
        o += "{\\sp{\\sn pib}{\\sv {\\pict";
        o += pic.picture->format == "png" ? "\\pngblip" : "\\jpegblip";
        o += "\\picw";
        num(pic.picture->pixelWidth);
        o += "\\pich";
        num(pic.picture->pixelHeight);
        o += "\\picwgoal";
        num(Twips(pic.box.width));
        o += "\\pichgoal";
        num(Twips(pic.box.height));
        o += "\n";
        o += Hex(pic.picture->bytes);
        o += "}}}}}\n";
    }
    for (const TextRun& t : page.texts) {
        // A word processor measures text a little differently: the box gets room
        // on the side the text grows towards, so nothing wraps or is cut.
        Rect b = t.box;
        const double slack = 0.2 * b.width + 0.3;
        switch (t.align) {
        case Align::Left: b.width = std::min(b.width + slack, std::max(b.width, setup_.paperWidth - b.left)); break;
        case Align::Right: {
            double grow = std::min(slack, std::max(0.0, b.left));
            b.left -= grow;
            b.width += grow;
            break;
        }
        case Align::Center: {
            double grow = std::min(slack / 2, std::max(0.0, b.left));
            b.left -= grow;
            b.width += 2 * grow;
            break;
        }
        }
        b.height *= 1.2;
        shape(b, "202");
        o += "{\\shptxt\\pard\\plain";
        o += t.align == Align::Right ? "\\qr" : t.align == Align::Center ? "\\qc" : "\\ql";
        o += "\\f0\\fs";
        num(std::lround(t.font.sizePt * 2));
        if (t.font.bold) o += "\\b";
        if (t.font.italic) o += "\\i";
        if (t.font.underline) o += "\\ul";
        o += ' ';
        RtfEscapeInto(o, t.text);
        o += "\\par}}}\n";
    }
    o += "\\par\n";
    out_.write(o.data(), static_cast<std::streamsize>(o.size()));
    ++pages_;
    if (!out_) throw ReportError("The document \"" + path_ + "\" cannot be written (disk full?).");
}

void RtfDocumentWriter::EndDocument(bool ok) {
    if (out_.is_open()) {
        out_ << "}\n";
        out_.close();
    }
    Finish(ok && !out_.fail());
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
         << ".t{position:absolute;white-space:pre;overflow:hidden;font-family:Arial,'Liberation Sans',sans-serif}\n"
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
        out_ << "<div class=\"t\" style=\"left:" << In(t.box.left) << ";top:" << In(t.box.top)
             << ";width:" << In(t.box.width) << ";height:" << In(t.box.height) << ";font-size:" << t.font.sizePt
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
        (IsRule(s) ? rules : texts).push_back({row, col, std::move(s)});
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const Placed& a, const Placed& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });

    std::vector<QString> lines;
    auto line = [&](int row) -> QString& {
        if (static_cast<int>(lines.size()) <= row) lines.resize(static_cast<std::size_t>(row) + 1);
        return lines[static_cast<std::size_t>(row)];
    };
    int lastRow = -1, lastEnd = 0;
    for (const Placed& p : texts) {
        if (p.row != lastRow) {
            lastRow = p.row;
            lastEnd = 0;
        }
        const int col = lastEnd > 0 ? std::max(p.col, lastEnd + 1) : p.col;
        QString& l = line(p.row);
        if (l.size() < col + p.s.size()) l = l.leftJustified(col + p.s.size(), ' ');
        l.replace(col, p.s.size(), p.s);
        lastEnd = col + static_cast<int>(p.s.size());
    }
    // Where words are: rules may run into each other (pieces of one line) but
    // not over a word.
    const std::vector<QString> words = lines;
    auto freeAt = [&](int row, int col, int n) {
        if (row < 0) return false;
        if (row >= static_cast<int>(words.size())) return true;
        const QString& l = words[static_cast<std::size_t>(row)];
        for (int c = std::max(0, col - 1); c < std::min<int>(static_cast<int>(l.size()), col + n + 1); ++c)
            if (l[c] != ' ') return false;
        return true;
    };
    for (const Placed& r : rules) {
        for (int row : {r.row, r.row + 1, r.row - 1}) {
            if (!freeAt(row, r.col, static_cast<int>(r.s.size()))) continue;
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
    case ExportFormat::Rtf: return std::make_unique<RtfDocumentWriter>(path);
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
