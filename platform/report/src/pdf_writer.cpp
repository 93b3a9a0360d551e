// The PDF writer: the page model straight into PDF operators. Statements run
// to tens of thousands of pages, so a page costs what its text costs to
// encode and compress, and nothing more: fonts are embedded once at the end
// (the glyphs the document used), pictures once at their first page, and
// every page shares one resource dictionary.
#ifdef NORVANE_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include <QImage>

#include "font_face.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/report_error.h"

namespace norvane::report {

namespace {

// Fast compression: pages of text shrink nearly as well at 1 as at 6, in a
// third of the time.
constexpr int kDeflateLevel = 1;
// These object numbers are also spelled out as text in the page, catalog and trailer strings ("2 0
// R", "3 0 R", "1 0 R", "4 0 R"), so changing one here means changing it there too.
constexpr int kCatalog = 1, kPages = 2, kResources = 3, kInfo = 4, kFirstFree = 5;

// Positions in hundredths of a point: finer than any printer, and exact in
// integers, so relative moves add up to the same place as absolute ones.
long long Centi(double v) { return static_cast<long long>(v * 100.0 + (v < 0 ? -0.5 : 0.5)); }

// Writes hundredths as a short decimal: -1205 gives "-12.05", 7250 gives "72.5" and 61200 gives
// "612". The sign is taken off first because -5 / 100 is 0 and would lose it; this way -5 comes
// out as "-0.05".
void AppendCenti(std::string& out, long long n) {
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, n / 100);
    out.append(buf, r.ptr);
    const int frac = static_cast<int>(n % 100);
    if (frac) {
        out += '.';
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10) out += static_cast<char>('0' + frac % 10);
    }
}

// Rounds to two decimals, since PDF numbers have no exponent form and a plain double could print
// with one.
void AppendNum(std::string& out, double v) { AppendCenti(out, Centi(v)); }

void AppendInt(std::string& out, long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Only the low 16 bits are written, so a larger character has to be split into surrogates first,
// as AppendUtf16Hex does.
void AppendHex4(std::string& out, unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(v >> 12) & 15];
    out += digits[(v >> 8) & 15];
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
}

// A glyph's two-byte code inside a literal string: half the size of hex, which
// is what the compressor then has to read.
inline void AppendGlyphByte(std::string& out, unsigned char b) {
    // An unescaped parenthesis could end the string early or nest it, and a backslash would
    // swallow the byte after it.
    if (b == '(' || b == ')' || b == '\\') {
        out += '\\';
        out += static_cast<char>(b);
    } else if (b == '\r') {
        out += "\\r";  // a bare carriage return would be read as a line feed
    } else {
        // Zero bytes, line feeds and bytes above 127 stand for themselves in a literal string, so
        // they go out raw.
        out += static_cast<char>(b);
    }
}
// High byte first, the order the Identity-H encoding in WriteFonts reads. Glyph 0x0028 becomes a
// zero byte followed by "\(".
inline void AppendGlyph(std::string& out, std::uint16_t g) {
    AppendGlyphByte(out, static_cast<unsigned char>(g >> 8));
    AppendGlyphByte(out, static_cast<unsigned char>(g & 0xFF));
}

// One character as UTF-16 code units in hex (a surrogate pair past U+FFFF).
void AppendUtf16Hex(std::string& out, char32_t c) {
    // U+1F600 less 0x10000 is 0xF600: the top ten bits give D83D and the low ten DE00.
    if (c > 0xFFFF) {
        c -= 0x10000;
        AppendHex4(out, 0xD800 + (c >> 10));
        AppendHex4(out, 0xDC00 + (c & 0x3FF));
    } else {
        AppendHex4(out, c);
    }
}

// A text string as UTF-16 with its byte order mark, in hex: any character,
// nothing to escape.
std::string PdfTextString(const std::string& utf8) {
    // A title "A" comes out as <FEFF0041>, and an empty one as <FEFF>.
    std::string out = "<FEFF";
    for (std::size_t at = 0; at < utf8.size();) {
        AppendUtf16Hex(out, NextChar(utf8, at));
    }
    return out + ">";
}

}  // namespace

// The state of one document while it is being written. Objects go to the file one after another,
// and the position of each is noted for the cross-reference table; an id can be reserved and
// referred to long before its object is written. Fonts only collect the glyphs they need until
// WriteFonts runs at the end.
struct PdfDocumentWriter::File {
    std::FILE* f = nullptr;
    std::string path, target;
    std::uint64_t pos = 0;
    bool failed = false;
    int savedErrno = 0;
    // Indexed by object id; 0 means the object has not been written. The slots below kFirstFree
    // exist from the start, so Reserve hands out ids from kFirstFree on.
    std::vector<std::uint64_t> offsets = std::vector<std::uint64_t>(kFirstFree, 0);
    // In page order, which becomes the reading order through /Kids.
    std::vector<int> pageIds;

    struct FontUse {
        const FontFace* face = nullptr;
        int id = 0;  // the Type0 font; its parts are written at the end
        // Indexed by glyph number, as is unicode; both are sized to the face's glyph count in
        // FontFor.
        std::vector<bool> used;
        std::vector<char32_t> unicode;  // the character each used glyph stands for
    };
    // A font's position here is its number in the pages' /F names, so entries must not be
    // reordered or removed once a page has used them.
    std::vector<FontUse> fonts;
    std::map<const FontFace*, int> fontIndex;

    struct ImageUse {
        // Tells a picture from a later one that was allocated at the same address after the first
        // was freed: the old owner no longer locks.
        std::weak_ptr<const PictureData> owner;
        int id = 0, index = 0;
    };
    std::map<const PictureData*, ImageUse> images;
    // Position k is the picture named /Im k. An entry stays even when its key in images is taken
    // over, because pages already written still name it.
    std::vector<int> imageIds;

    // The faces of the fonts met so far, so a page switching between plain
    // and bold text does not look the face up for every text.
    struct FontSlot {
        Font font;
        const FontFace* face;
        int index;
    };
    // Several slots may carry the same index, as different report fonts can resolve to one face.
    std::vector<FontSlot> fontSlots;

    // Both buffers keep their capacity from page to page. What packed holds is good only until the
    // next Deflate.
    std::string content, packed;
    // One compressor for the whole document: setting one up costs more than
    // compressing a page of text with it.
#ifdef NORVANE_HAVE_LIBDEFLATE
    libdeflate_compressor* deflater = nullptr;
#else
    // Zeroed, so that deflateInit finds null allocator hooks and uses zlib's own.
    z_stream z{};
    bool zReady = false;
#endif

    ~File() {
#ifdef NORVANE_HAVE_LIBDEFLATE
        if (deflater) libdeflate_free_compressor(deflater);
#else
        if (zReady) deflateEnd(&z);
#endif
        if (f) std::fclose(f);
    }

    // The data in zlib format (what FlateDecode reads) into packed.
    bool Deflate(const char* data, std::size_t size, std::size_t& outSize) {
#ifdef NORVANE_HAVE_LIBDEFLATE
        // The compressor is made on first use; if that fails, Stream stores the data as it is.
        if (!deflater && !(deflater = libdeflate_alloc_compressor(kDeflateLevel))) return false;
        const std::size_t bound = libdeflate_zlib_compress_bound(deflater, size);
        // The buffer only grows, and its size is at least the worst case for this input, so one
        // call takes the whole output.
        if (packed.size() < bound) packed.resize(bound);
        outSize = libdeflate_zlib_compress(deflater, data, size, packed.data(), packed.size());
        return outSize != 0;
#else
        if (!zReady) {
            if (deflateInit(&z, kDeflateLevel) != Z_OK) return false;
            // Set only after deflateInit succeeds, so the destructor ends a stream that really was
            // begun.
            zReady = true;
        } else if (deflateReset(&z) != Z_OK) {
            return false;
        }
        const uLong bound = deflateBound(&z, static_cast<uLong>(size));
        if (packed.size() < bound) packed.resize(bound);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = static_cast<uInt>(size);
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        // All input and enough output room are given at once, so anything but Z_STREAM_END is a
        // failure. The next call starts clean through deflateReset.
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
        outSize = packed.size() - z.avail_out;
        return true;
#endif
    }

    void Write(const char* data, std::size_t n) {
        // After the first failure nothing more is written, and savedErrno keeps the cause of that
        // failure. AddPage and EndDocument look at the flag and throw.
        if (failed || n == 0) return;
        if (std::fwrite(data, 1, n, f) != n) {
            failed = true;
            savedErrno = errno;
        }
        // Counted here rather than asked of the file, so object offsets cost no system call.
        // Everything must go through Write or the offsets go wrong.
        pos += n;
    }
    void Write(const std::string& s) { Write(s.data(), s.size()); }

    // The id is the index of the new slot: with five slots in place the first call returns 5.
    int Reserve() {
        offsets.push_back(0);
        return static_cast<int>(offsets.size()) - 1;
    }
    void BeginObject(int id) {
        // Must run just before the object's first byte. Objects do not nest, so the one before has
        // to be ended first.
        offsets[static_cast<std::size_t>(id)] = pos;
        std::string h;
        AppendInt(h, id);
        h += " 0 obj\n";
        Write(h);
    }
    void EndObject() { Write("endobj\n", 7); }

    // A stream object; dict holds the entries other than Length and Filter.
    void Stream(int id, const std::string& dict, const char* data, std::size_t size) {
        // data must not point into packed, which Deflate overwrites.
        const char* body = data;
        std::size_t length = size;
        bool deflated = false;
        // Short data gains little from compression, and the upper limit keeps the size within the
        // 32-bit count zlib takes.
        if (size > 64 && size < 0xFFFFFFFFu && Deflate(data, size, length)) {
            body = packed.data();
            deflated = true;
        } else {
            // A failed Deflate may have changed length, so it is set back to match the raw data.
            length = size;
        }
        // The object begins only after compression, when the final length is known and can stand
        // directly in the dictionary.
        BeginObject(id);
        std::string h = "<<";
        h += dict;
        h += "/Length ";
        AppendInt(h, static_cast<long long>(length));
        if (deflated) h += "/Filter/FlateDecode";
        h += ">>\nstream\n";
        Write(h);
        Write(body, length);
        // The line feed before endstream is not part of the data and is not counted in Length.
        Write("\nendstream\n", 11);
        EndObject();
    }

    int FontFor(const FontFace& face) {
        auto it = fontIndex.find(&face);
        if (it != fontIndex.end()) return it->second;
        FontUse u;
        u.face = &face;
        // Reserved now so the id is fixed; the object itself is written by WriteFonts, once the
        // set of used glyphs is complete.
        u.id = Reserve();
        u.used.assign(static_cast<std::size_t>(face.numGlyphs()), false);
        u.unicode.assign(static_cast<std::size_t>(face.numGlyphs()), 0);
        fonts.push_back(std::move(u));
        const int index = static_cast<int>(fonts.size()) - 1;
        fontIndex.emplace(&face, index);
        return index;
    }

    // The picture's image object, written the first time a page shows it.
    // -1: the bytes are not an image this machine can read (nothing drawn).
    int ImageFor(const std::shared_ptr<const PictureData>& pic) {
        // May write objects to the file straight away. AddPage can call it in the middle of a page
        // because the page's own operators are still only in memory.
        auto it = images.find(pic.get());
        if (it != images.end() && it->second.owner.lock() == pic) return it->second.index;
        QImage img;
        img.loadFromData(pic->bytes.data(), static_cast<int>(pic->bytes.size()));
        if (img.isNull()) return -1;
        const bool alpha = img.hasAlphaChannel();
        // Settles the byte order for the loops below. RGBA8888 holds colours not multiplied by
        // alpha, which is what an image with a separate soft mask needs.
        img = img.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        const int w = img.width(), h = img.height();
        std::string rgb, mask;
        rgb.reserve(static_cast<std::size_t>(w) * h * 3);
        if (alpha) mask.reserve(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            const uchar* line = img.constScanLine(y);
            if (!alpha) {
                // Copied line by line because QImage pads lines to four bytes: a picture 5 pixels
                // wide has 15 bytes of colour in a 16-byte line.
                rgb.append(reinterpret_cast<const char*>(line), static_cast<std::size_t>(w) * 3);
                continue;
            }
            for (int x = 0; x < w; ++x) {
                rgb.append(reinterpret_cast<const char*>(line + x * 4), 3);
                mask += static_cast<char>(line[x * 4 + 3]);
            }
        }
        std::string size = "/Width ";
        AppendInt(size, w);
        size += "/Height ";
        AppendInt(size, h);
        size += "/BitsPerComponent 8";
        int maskId = 0;
        if (alpha) {
            // PDF keeps transparency in a grey image of its own, written first and named from the
            // colour image by /SMask.
            maskId = Reserve();
            Stream(maskId, "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceGray", mask.data(), mask.size());
        }
        const int id = Reserve();
        std::string dict = "/Type/XObject/Subtype/Image" + size + "/ColorSpace/DeviceRGB";
        if (maskId) {
            dict += "/SMask ";
            AppendInt(dict, maskId);
            dict += " 0 R";
        }
        Stream(id, dict, rgb.data(), rgb.size());
        imageIds.push_back(id);
        ImageUse use{pic, id, static_cast<int>(imageIds.size()) - 1};
        images.insert_or_assign(pic.get(), use);
        return use.index;
    }

    // Writes five objects for each font: the font file, descriptor, glyph widths, character map
    // and, under the id reserved in FontFor, the Type0 font that ties them together. Must run
    // after the last page and before the cross-reference table.
    void WriteFonts() {
        for (std::size_t k = 0; k < fonts.size(); ++k) {
            FontUse& u = fonts[k];
            const FontFace& face = *u.face;
            // PDF wants font measures in thousandths of an em: with 2048 units per em, an advance
            // of 1024 becomes 500.
            const double scale = 1000.0 / face.unitsPerEm();
            // Six capital letters that name this subset, as readers expect.
            std::string tag;
            // The tag depends on the font's index and its used glyphs, so two subsets in one
            // document start from different values.
            unsigned long v = 2166136261u + k * 16777619u;
            for (std::size_t g = 0; g < u.used.size(); ++g)
                if (u.used[g]) v = (v ^ g) * 16777619u;
            // The hash is read off as base-26 digits, lowest first.
            for (int i = 0; i < 6; ++i, v /= 26) tag += static_cast<char>('A' + v % 26);
            const std::string name = tag + "+" + face.postScriptName();

            const QByteArray file = face.Subset(u.used);
            const int fileId = Reserve();
            std::string ffDict = "/Length1 ";
            // Length1 is the size of the font file before compression; Stream adds the compressed
            // Length itself.
            AppendInt(ffDict, file.size());
            Stream(fileId, ffDict, file.constData(), static_cast<std::size_t>(file.size()));

            const int descId = Reserve();
            BeginObject(descId);
            std::string d = "<</Type/FontDescriptor/FontName/" + name + "/Flags ";
            // In PDF's flag bits 32 is nonsymbolic, 1 fixed pitch and 64 italic; a fixed-pitch
            // italic gives 97.
            AppendInt(d, 32 | (face.fixedPitch() ? 1 : 0) | (face.italic() ? 64 : 0));
            d += "/FontBBox[";
            for (int i = 0; i < 4; ++i) {
                AppendNum(d, face.bbox[i] * scale);
                d += i < 3 ? " " : "]";
            }
            d += "/ItalicAngle ";
            AppendNum(d, face.italicAngle());
            d += "/Ascent ";
            AppendNum(d, face.ascender * scale);
            d += "/Descent ";
            AppendNum(d, face.descender * scale);
            d += "/CapHeight ";
            AppendNum(d, face.capHeight * scale);
            d += "/StemV 80/FontFile2 ";
            AppendInt(d, fileId);
            d += " 0 R>>\n";
            Write(d);
            EndObject();

            const int cidId = Reserve();
            BeginObject(cidId);
            std::string c = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name +
                            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
            AppendInt(c, descId);
            // Identity here and Identity-H below make the two-byte code in a page the glyph number
            // itself, so the subset must keep the face's glyph numbering.
            c += " 0 R/CIDToGIDMap/Identity/W[";
            // Widths go out in runs of neighbouring used glyphs: with 3, 4 and 7 used the array is
            // 3[w3 w4]7[w7].
            for (std::size_t g = 0; g < u.used.size();) {
                if (!u.used[g]) {
                    ++g;
                    continue;
                }
                AppendInt(c, static_cast<long long>(g));
                c += '[';
                for (bool first = true; g < u.used.size() && u.used[g]; ++g, first = false) {
                    if (!first) c += ' ';
                    // The same advances AddPage measures with, so a reader's text ends where the
                    // alignment put it.
                    AppendNum(c, face.Advance(static_cast<std::uint16_t>(g)) * scale);
                }
                c += ']';
            }
            c += "]>>\n";
            Write(c);
            EndObject();

            std::string cmap =
                "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                "/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/Supplement 0>>def\n"
                "/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n"
                "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
            std::vector<std::size_t> mapped;
            // Glyph 0 is left out: it is the missing-glyph box and stands for no one character.
            for (std::size_t g = 1; g < u.used.size(); ++g)
                if (u.used[g] && u.unicode[g]) mapped.push_back(g);
            // A bfchar block may hold at most 100 entries, so 250 glyphs are written as 100, 100
            // and 50.
            for (std::size_t i = 0; i < mapped.size(); i += 100) {
                const std::size_t n = std::min<std::size_t>(100, mapped.size() - i);
                AppendInt(cmap, static_cast<long long>(n));
                cmap += " beginbfchar\n";
                for (std::size_t j = i; j < i + n; ++j) {
                    cmap += '<';
                    AppendHex4(cmap, static_cast<unsigned>(mapped[j]));
                    cmap += "><";
                    AppendUtf16Hex(cmap, u.unicode[mapped[j]]);
                    cmap += ">\n";
                }
                cmap += "endbfchar\n";
            }
            cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
            const int cmapId = Reserve();
            Stream(cmapId, "", cmap.data(), cmap.size());

            BeginObject(u.id);
            std::string t = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding/Identity-H/DescendantFonts[";
            AppendInt(t, cidId);
            t += " 0 R]/ToUnicode ";
            AppendInt(t, cmapId);
            t += " 0 R>>\n";
            Write(t);
            EndObject();
        }
    }
};

PdfDocumentWriter::PdfDocumentWriter(std::string path, std::string title)
    : FileDocumentWriter(std::move(path)), title_(std::move(title)) {}

// Defined here because File is incomplete in the header, and the unique_ptr needs the whole type
// to delete it.
PdfDocumentWriter::~PdfDocumentWriter() = default;

// The file is opened with the first page instead, so a document without pages creates none.
void PdfDocumentWriter::BeginDocument(const PageSetup&) {}

// Builds the page's operators in memory, pictures before texts so that text lies on top, then
// writes the content stream and the page object. Lengths in the page model are inches from the top
// left; PDF counts points from the bottom left, hence the factor 72 and the subtractions from
// paperH.
void PdfDocumentWriter::AddPage(const Page& page) {
    if (!file_) {
        auto file = std::make_unique<File>();
        file->path = TempPath();
        file->f = std::fopen(file->path.c_str(), "wb");
        if (!file->f) throw ReportError("The document \"" + path_ + "\" cannot be created in its folder.");
        // Has to come before the first write to the stream.
        std::setvbuf(file->f, nullptr, _IOFBF, 1 << 20);
        // The four bytes above 127 in the comment line mark the file as binary to tools that would
        // otherwise treat it as text.
        file->Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        // Handed over only once the file is open, so a failed fopen leaves file_ empty for
        // EndDocument.
        file_ = std::move(file);
    }
    File& f = *file_;
    const double paperW = page.setup.paperWidth * 72.0, paperH = page.setup.paperLength * 72.0;
    std::string& s = f.content;
    s.clear();

    for (const PictureRun& pic : page.pictures) {
        if (!pic.picture) continue;
        const int index = f.ImageFor(pic.picture);
        if (index < 0) continue;
        // An image fills the unit square, which this matrix stretches and moves. A 2 x 1 inch box
        // at left 1, top 1 on 11-inch paper gives "144 0 0 72 72 648 cm".
        s += "q ";
        AppendNum(s, pic.box.width * 72.0);
        s += " 0 0 ";
        AppendNum(s, pic.box.height * 72.0);
        s += ' ';
        AppendNum(s, pic.box.left * 72.0);
        s += ' ';
        AppendNum(s, paperH - pic.box.bottom() * 72.0);
        s += " cm/Im";
        AppendInt(s, index);
        s += " Do Q\n";
    }

    bool inText = false;
    long long lineX = 0, lineY = 0;  // where the text line starts, in hundredths of a point
    int currentFont = -1;
    double currentSize = -1;
    // Points into this page's texts, so it must not outlive the call; fontSlots keeps its own
    // copies.
    const Font* lastFont = nullptr;
    const FontFace* face = nullptr;
    int fontIndex = 0;
    std::string glyphs;
    for (const TextRun& t : page.texts) {
        if (t.text.empty()) continue;
        if (!lastFont || !(*lastFont == t.font)) {
            auto slot = std::find_if(f.fontSlots.begin(), f.fontSlots.end(),
                                     [&](const File::FontSlot& k) { return k.font == t.font; });
            if (slot == f.fontSlots.end()) {
                const FontFace& found = FontFace::For(t.font);
                f.fontSlots.push_back({t.font, &found, f.FontFor(found)});
                slot = f.fontSlots.end() - 1;
            }
            face = slot->face;
            fontIndex = slot->index;
            lastFont = &t.font;
        }
        // Taken afresh for each text because FontFor may have grown the vector and moved its
        // entries.
        File::FontUse& use = f.fonts[static_cast<std::size_t>(fontIndex)];
        const double size = t.font.sizePt > 0 ? t.font.sizePt : 10.0;
        long units = 0;
        glyphs.clear();
        for (std::size_t at = 0; at < t.text.size();) {
            const char32_t c = NextChar(t.text, at);
            const std::uint16_t g = face->Glyph(c);
            // When several characters share a glyph, the first one met is what the character map
            // will give back.
            if (!use.used[g]) {
                use.used[g] = true;
                use.unicode[g] = c;
            }
            units += face->Advance(g);
            AppendGlyph(glyphs, g);
        }
        // 1024 units at 10 points in a face of 2048 units per em are 5 points.
        const double width = units * size / face->unitsPerEm();  // points
        double x = t.box.left * 72.0;
        if (t.align == Align::Right)
            x = t.box.right() * 72.0 - width;
        else if (t.align == Align::Center)
            x = (t.box.left + t.box.width / 2) * 72.0 - width / 2;
        // On 792-point paper a box 1 inch down, in a 10-point font with ascent 0.9, gets its
        // baseline at 792 - 72 - 9 = 711.
        const double baseline = paperH - t.box.top * 72.0 - face->ascentEm() * size;

        if (t.clipped) {
            // Wider than its fixed box: cut at the box, as the printed form does.
            if (inText) s += "ET\n";
            // q, re and W are not allowed between BT and ET, so an open text object is closed
            // first.
            inText = false;
            s += "q ";
            AppendNum(s, t.box.left * 72.0);
            s += ' ';
            // The rectangle starts at the box's top and reaches two box heights down, so the cut
            // is made at the sides and descenders stay whole.
            AppendNum(s, paperH - (t.box.top + 2 * t.box.height) * 72.0);
            s += ' ';
            AppendNum(s, t.box.width * 72.0);
            s += ' ';
            AppendNum(s, 2 * t.box.height * 72.0);
            s += " re W n\n";
            currentFont = -1;  // the font set inside is forgotten at Q
        }
        if (!inText) {
            s += "BT\n";
            inText = true;
            // BT puts the line start back to the page's origin, so the next Td has to carry the
            // full position.
            lineX = lineY = 0;
        }
        if (currentFont != fontIndex || currentSize != size) {
            s += "/F";
            AppendInt(s, fontIndex);
            s += ' ';
            AppendNum(s, size);
            s += " Tf\n";
            // The font outlives ET, so texts after an underline need no new Tf; only Q takes it
            // away.
            currentFont = fontIndex;
            currentSize = size;
        }
        // Each text moves from the start of the one before (Td): shorter than
        // placing it from scratch, and the page compresses faster.
        const long long cx = Centi(x), cy = Centi(baseline);
        // Both positions are rounded before subtracting. After a text at (72, 711), one at (72,
        // 699) is written "0 -12 Td".
        AppendCenti(s, cx - lineX);
        s += ' ';
        AppendCenti(s, cy - lineY);
        s += " Td(";
        lineX = cx;
        lineY = cy;
        s += glyphs;
        s += ")Tj\n";
        if (t.font.underline) {
            // A rectangle cannot be drawn inside a text object either; the next text opens a new
            // one.
            s += "ET\n";
            inText = false;
            const double th = face->underlineThickness * size / face->unitsPerEm();
            AppendNum(s, x);
            s += ' ';
            // underlinePosition is taken as the middle of the line, so half the thickness is
            // subtracted to get the lower edge.
            AppendNum(s, baseline + face->underlinePosition * size / face->unitsPerEm() - th / 2);
            s += ' ';
            AppendNum(s, width);
            s += ' ';
            // Keeps the line at least a quarter point thick, so it does not vanish at small sizes.
            AppendNum(s, std::max(th, 0.25));
            s += " re f\n";
        }
        if (t.clipped) {
            // Already closed when the text was underlined; a second ET would be an error.
            if (inText) s += "ET\n";
            inText = false;
            s += "Q\n";
            currentFont = -1;
        }
    }
    if (inText) s += "ET\n";

    const int contentId = f.Reserve();
    f.Stream(contentId, "", s.data(), s.size());
    const int pageId = f.Reserve();
    f.BeginObject(pageId);
    // The parent and the resources are written only in EndDocument. Forward references are fine,
    // as readers find objects through the cross-reference table.
    std::string p = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 ";
    AppendNum(p, paperW);
    p += ' ';
    AppendNum(p, paperH);
    p += "]/Resources 3 0 R/Contents ";
    AppendInt(p, contentId);
    p += " 0 R>>\n";
    f.Write(p);
    f.EndObject();
    f.pageIds.push_back(pageId);
    ++pages_;
    // Checked once a page. Output is buffered, so a full disk may show up some pages later, or
    // only in EndDocument.
    if (f.failed)
        throw ReportError("The document \"" + path_ + "\" cannot be written: " + std::strerror(f.savedErrno) + ".");
}

void PdfDocumentWriter::EndDocument(bool ok) {
    // Taken out of the member first, so file_ is empty even if something below throws. A caller
    // that answers the exception with EndDocument(false), as Paginator::Run does, then just
    // reaches Finish(false).
    std::unique_ptr<File> file = std::move(file_);
    if (!file || !ok) {
        // Closes the file before Finish is called.
        file.reset();
        Finish(false);
        return;
    }
    File& f = *file;
    // Comes before the resource dictionary and the table so that the offsets of all font objects
    // are known when the table is written.
    f.WriteFonts();

    // Every page's resources: /F0.. the fonts, /Im0.. the pictures.
    auto names = [](std::string& out, const char* prefix, const std::vector<int>& ids) {
        // The number in a name is the position in ids, the same index AddPage wrote: ids 5 and 9
        // give "/F0 5 0 R/F1 9 0 R".
        for (std::size_t k = 0; k < ids.size(); ++k) {
            out += prefix;
            AppendInt(out, static_cast<long long>(k));
            out += ' ';
            AppendInt(out, ids[k]);
            out += " 0 R";
        }
    };
    std::vector<int> fontIds;
    for (const File::FontUse& u : f.fonts) fontIds.push_back(u.id);
    f.BeginObject(kResources);
    std::string r = "<</ProcSet[/PDF/Text/ImageC]/Font<<";
    names(r, "/F", fontIds);
    r += ">>/XObject<<";
    names(r, "/Im", f.imageIds);
    r += ">>>>\n";
    f.Write(r);
    f.EndObject();

    f.BeginObject(kPages);
    std::string pages = "<</Type/Pages/Count ";
    AppendInt(pages, static_cast<long long>(f.pageIds.size()));
    pages += "/Kids[";
    for (std::size_t i = 0; i < f.pageIds.size(); ++i) {
        // A line break before each sixteenth further entry keeps the lines short in long
        // documents.
        if (i) pages += (i % 16) ? " " : "\n";
        AppendInt(pages, f.pageIds[i]);
        pages += " 0 R";
    }
    pages += "]>>\n";
    f.Write(pages);
    f.EndObject();

    f.BeginObject(kCatalog);
    f.Write("<</Type/Catalog/Pages 2 0 R>>\n");
    f.EndObject();

    f.BeginObject(kInfo);
    char date[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // UTC, to match the Z at the end of the date.
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &tm);
    std::string info = "<</Producer(Norvane)/Creator(Norvane)/CreationDate(" + std::string(date) + ")";
    if (!title_.empty()) info += "/Title" + PdfTextString(title_);
    info += ">>\n";
    f.Write(info);
    f.EndObject();

    // Must be read before the table is written, since startxref has to point at its first byte.
    const std::uint64_t xref = f.pos;
    std::string x = "xref\n0 ";
    // Counts slot 0 too, the head of the free list, which is written along with the heading.
    AppendInt(x, static_cast<long long>(f.offsets.size()));
    x += "\n0000000000 65535 f \n";
    f.Write(x);
    char line[48];
    for (std::size_t id = 1; id < f.offsets.size(); ++id) {
        // The file begins with its header, so no object can sit at offset 0, and 0 can mean
        // unwritten. Such an id is listed as free.
        if (f.offsets[id])
            std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(f.offsets[id]));
        else
            std::snprintf(line, sizeof line, "0000000000 65535 f \n");
        // The format fixes each entry at 20 bytes, line end included, so that readers can jump
        // straight to any id.
        f.Write(line, 20);
    }
    std::string trailer = "trailer\n<</Size ";
    AppendInt(trailer, static_cast<long long>(f.offsets.size()));
    trailer += "/Root 1 0 R/Info 4 0 R>>\nstartxref\n";
    AppendInt(trailer, static_cast<long long>(xref));
    trailer += "\n%%EOF\n";
    f.Write(trailer);

    // Flushing brings out errors that were still hidden in the buffer.
    bool written = !f.failed && std::fflush(f.f) == 0;
    // Read before fclose, which may change errno.
    int err = f.failed ? f.savedErrno : errno;
    if (std::fclose(f.f) != 0 && written) {
        written = false;
        err = errno;
    }
    // Closed already, whatever fclose returned; clearing it keeps the destructor from closing it
    // again.
    f.f = nullptr;
    file.reset();
    if (!written) {
        Finish(false);
        throw ReportError("The document \"" + path_ + "\" cannot be written: " + std::strerror(err) + ".");
    }
    // Reached only when all bytes were written and the file was closed without error.
    Finish(true);
}

}  // namespace norvane::report
