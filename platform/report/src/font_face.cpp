/*
 * Loads TrueType faces through Qt, measures plain text with them and cuts them down to the glyphs
 * a document uses, ready for embedding. For finds or creates a face and calls Load, which reads
 * the font's tables once and keeps both them and the figures taken from them. SimpleWidth then
 * decodes UTF-8 with NextChar and adds up advances, while Subset builds a smaller font file from
 * the stored tables. Faces are cached and shared, so after Load the only state changed here is the
 * glyph cache in OtherGlyph, which has its own lock.
 */
#include "font_face.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include <QFont>

#include "norvane/report/qt_font_metrics.h"
#include "norvane/report/report_error.h"

namespace norvane::report {

namespace {

// Faces are loaded at this many pixels to the em, so Qt's vertical metrics
// come out in (nearly) font units with no rounding worth the name.
constexpr int kLoadPixels = 2048;

// Font tables are big-endian: bytes 08 00 give 2048. A position outside the table reads as 0, so
// parsing a short table yields zeros rather than stray memory.
std::uint16_t U16(const QByteArray& t, int at) {
    if (at < 0 || at + 2 > t.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(t.constData()) + at;
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::int16_t S16(const QByteArray& t, int at) { return static_cast<std::int16_t>(U16(t, at)); }
std::uint32_t U32(const QByteArray& t, int at) { return static_cast<std::uint32_t>(U16(t, at)) << 16 | U16(t, at + 2); }

// Has no range check of its own; Subset sizes each array before writing into it.
void Put16(QByteArray& t, int at, std::uint16_t v) {
    t[at] = static_cast<char>(v >> 8);
    t[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(QByteArray& t, int at, std::uint32_t v) {
    Put16(t, at, static_cast<std::uint16_t>(v >> 16));
    Put16(t, at + 2, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Walks the 12-byte records after the 6-byte header for name id 6 and returns the first that gives
// any text. An empty result makes Load build a name from family and style.
std::string PostScriptName(const QByteArray& name) {
    const int count = U16(name, 2), strings = U16(name, 4);
    std::string best;
    for (int i = 0; i < count; ++i) {
        const int r = 6 + i * 12;
        const int platform = U16(name, r), id = U16(name, r + 6), len = U16(name, r + 8), off = U16(name, r + 10);
        // The assign below copies straight from the buffer without U16's range check, so the whole
        // string must lie inside the table.
        if (id != 6 || strings + off + len > name.size()) continue;
        std::string s;
        if (platform == 1) {
            s.assign(name.constData() + strings + off, static_cast<std::size_t>(len));
        } else if (platform == 3 || platform == 0) {
            // These platforms store UTF-16, two bytes a unit; only printable ASCII without the
            // space is kept.
            for (int k = 0; k + 1 < len; k += 2) {
                const std::uint16_t c = U16(name, strings + off + k);
                if (c > 32 && c < 127) s += static_cast<char>(c);
            }
        }
        if (!s.empty()) return s;
    }
    return best;
}

// Characters drawn one glyph each, left to right, with no shaping: the width
// of a text is then the sum of its glyphs' advances.
bool Simple(char32_t c) {
    if (c < 0x20) return false;
    if (c < 0x0300) return true;
    if (c <= 0x036F) return false;  // combining marks
    if (c < 0x0483) return true;    // Greek, Cyrillic
    if (c <= 0x0489) return false;
    if (c < 0x0590) return true;
    if (c >= 0x1E00 && c <= 0x1EFF) return true;  // Latin extended additional
    // The gaps around this range and the next leave out zero-width characters, line separators and
    // direction controls.
    if (c >= 0x2010 && c <= 0x2027) return true;  // dashes, quotes, bullets, ellipsis
    if (c >= 0x2030 && c <= 0x205E) return true;
    if (c >= 0x20A0 && c <= 0x20CF) return true;  // currency signs
    if (c >= 0x2100 && c <= 0x214F) return true;  // letterlike symbols
    return false;
}

}  // namespace

// Needs at < s.size() and always moves at forward, so loops over a text end. Malformed input gives
// U+FFFD, and a byte that breaks a sequence is left to start the next character. E2 82 AC goes 2,
// 0x82, 0x20AC, the euro sign.
char32_t NextChar(std::string_view s, std::size_t& at) {
    const auto b0 = static_cast<unsigned char>(s[at++]);
    if (b0 < 0x80) return b0;
    int extra = b0 >= 0xF0 && b0 < 0xF8 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : -1;
    // Bytes from 0xF8 up took the three-byte branch above, hence the second test.
    if (extra < 0 || b0 >= 0xF8) return 0xFFFD;
    char32_t c = b0 & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (static_cast<unsigned char>(s[at++]) & 0x3F);
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
    return c;
}

// The lock is held through loading, so two threads asking for the same font load it once. Entries
// are never erased and the map holds pointers, so the returned reference stays good as other faces
// are added.
const FontFace& FontFace::For(const Font& font) {
    static std::mutex lock;
    static std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<FontFace>> faces;
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_tuple(font.family, font.bold, font.italic);
    auto it = faces.find(key);
    if (it != faces.end()) return *it->second;

    auto load = [&](const QString& family) -> std::unique_ptr<FontFace> {
        QFont q(family);
        q.setPixelSize(kLoadPixels);
        q.setBold(font.bold);
        q.setItalic(font.italic);
        q.setHintingPreference(QFont::PreferNoHinting);
        auto face = std::unique_ptr<FontFace>(new FontFace);
        if (!face->Load(QRawFont::fromFont(q))) return nullptr;
        return face;
    };
    // A face without TrueType outlines cannot be embedded the way the PDF
    // writer does it; Liberation Sans (installed with the suite) stands in.
    std::unique_ptr<FontFace> face = load(ResolvedFamily(font.family));
    if (!face) face = load(QStringLiteral("Liberation Sans"));
    // Nothing is cached on failure, so a later call tries again.
    if (!face)
        throw ReportError("No TrueType font is installed for the report font \"" + font.family +
                          "\": install the Liberation fonts (fonts-liberation2).");
    return *faces.emplace(key, std::move(face)).first->second;
}

// May return false with members half filled; For then drops the object.
bool FontFace::Load(const QRawFont& raw) {
    if (!raw.isValid()) return false;
    raw_ = raw;
    head_ = raw.fontTable("head");
    hhea_ = raw.fontTable("hhea");
    maxp_ = raw.fontTable("maxp");
    hmtx_ = raw.fontTable("hmtx");
    loca_ = raw.fontTable("loca");
    glyf_ = raw.fontTable("glyf");
    // The minimum sizes cover the fixed offsets read below, such as hhea's metric count at 34.
    // Fonts with PostScript outlines have no glyf or loca and are refused here.
    if (head_.size() < 54 || hhea_.size() < 36 || maxp_.size() < 6 || glyf_.isEmpty() || loca_.isEmpty()) return false;
    cvt_ = raw.fontTable("cvt ");
    fpgm_ = raw.fontTable("fpgm");
    prep_ = raw.fontTable("prep");
    os2_ = raw.fontTable("OS/2");
    const QByteArray post = raw.fontTable("post");

    unitsPerEm_ = std::max<int>(16, U16(head_, 18));
    bbox[0] = S16(head_, 36);
    bbox[1] = S16(head_, 38);
    bbox[2] = S16(head_, 40);
    bbox[3] = S16(head_, 42);
    longLoca_ = S16(head_, 50) == 1;
    ascender = S16(hhea_, 4);
    descender = S16(hhea_, 6);
    // OS/2 carries a cap height only from version 2 on.
    capHeight = os2_.size() >= 90 && U16(os2_, 0) >= 2 ? S16(os2_, 88) : ascender;
    if (post.size() >= 16) {
        // The angle is 16.16 fixed point: 0xFFF40000 is -12 degrees.
        italicAngle_ = static_cast<std::int32_t>(U32(post, 4)) / 65536.0;
        underlinePosition = S16(post, 8);
        underlineThickness = std::max<int>(1, S16(post, 10));
        fixedPitch_ = U32(post, 12) != 0;
    }
    italic_ = italicAngle_ != 0 || (head_.size() >= 46 && (U16(head_, 44) & 2));

    const int glyphs = U16(maxp_, 4);
    const int metrics = std::max<int>(1, U16(hhea_, 34));
    // One entry more than there are glyphs, since a glyph ends where the next begins: 100 glyphs
    // with short offsets need 202 bytes.
    const int locaNeeded = (glyphs + 1) * (longLoca_ ? 4 : 2);
    if (glyphs == 0 || loca_.size() < locaNeeded || hmtx_.size() < metrics * 4) return false;
    advances_.resize(static_cast<std::size_t>(glyphs));
    // Glyphs past the last full metric share its advance, as in fixed-pitch fonts: with 3 metrics,
    // glyph 10 reads entry 2.
    for (int g = 0; g < glyphs; ++g) advances_[g] = U16(hmtx_, std::min(g, metrics - 1) * 4);

    ascentEm_ = raw.ascent() / kLoadPixels;
    descentEm_ = raw.descent() / kLoadPixels;
    psName_ = PostScriptName(raw.fontTable("name"));
    if (psName_.empty()) {
        for (QChar c : raw.familyName() + "-" + raw.styleName())
            if (c.unicode() > 32 && c.unicode() < 127 && c != '(' && c != ')' && c != '/') psName_ += char(c.unicode());
    }

    // Filled before For hands the face out, so these characters can be read without a lock.
    latin_.resize(0x250);
    for (char32_t c = 0; c < latin_.size(); ++c) {
        QChar ch(static_cast<char16_t>(c));
        quint32 g = 0;
        int n = 1;
        raw_.glyphIndexesForChars(&ch, 1, &g, &n);
        latin_[c] = g < advances_.size() ? static_cast<std::uint16_t>(g) : 0;
    }
    return true;
}

// Const but caching, and faces are shared between threads, hence the lock. Characters the font
// lacks are remembered too, as glyph 0.
std::uint16_t FontFace::OtherGlyph(char32_t c) const {
    std::lock_guard<std::mutex> guard(othersLock_);
    auto it = others_.find(c);
    if (it != others_.end()) return it->second;
    QChar units[2];
    int count = 1;
    if (c > 0xFFFF) {
        units[0] = QChar::highSurrogate(c);
        units[1] = QChar::lowSurrogate(c);
        count = 2;
    } else {
        units[0] = QChar(static_cast<char16_t>(c));
    }
    quint32 g[2] = {0, 0};
    int n = 2;
    raw_.glyphIndexesForChars(units, count, g, &n);
    const std::uint16_t glyph = g[0] < advances_.size() ? static_cast<std::uint16_t>(g[0]) : 0;
    others_.emplace(c, glyph);
    return glyph;
}

// Gives the width in font units, 0 for empty text, or -1 when some character needs shaping or has
// no glyph, so that adding advances would be wrong.
long FontFace::SimpleWidth(std::string_view utf8) const {
    long w = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const char32_t c = NextChar(utf8, at);
        if (!Simple(c)) return -1;
        const std::uint16_t g = Glyph(c);
        if (g == 0) return -1;
        w += Advance(g);
    }
    return w;
}

// Glyph numbers are kept: unused glyphs become empty entries, so hmtx, maxp and composite
// references still fit. The result has no cmap, so text must address glyphs by number.
QByteArray FontFace::Subset(const std::vector<bool>& usedIn) const {
    const int glyphs = numGlyphs();
    auto loca = [&](int g) -> std::uint32_t {
        // Short offsets are stored halved: 300 means byte 600.
        return longLoca_ ? U32(loca_, g * 4) : static_cast<std::uint32_t>(U16(loca_, g * 2)) * 2;
    };
    std::vector<bool> used(static_cast<std::size_t>(glyphs), false);
    used[0] = true;
    std::vector<int> todo;
    for (int g = 0; g < glyphs && g < static_cast<int>(usedIn.size()); ++g)
        if (usedIn[g]) todo.push_back(g);
    // Composite glyphs (accented letters, mostly) are drawn from other glyphs,
    // which must travel with them.
    while (!todo.empty()) {
        const int g = todo.back();
        todo.pop_back();
        if (g < 0 || g >= glyphs) continue;
        used[g] = true;
        const std::uint32_t start = loca(g), end = loca(g + 1);
        // Blank glyphs such as the space have no data, and the first ten bytes are only the
        // contour count and bounding box.
        if (end <= start + 10 || end > static_cast<std::uint32_t>(glyf_.size())) continue;
        // A negative contour count marks a composite.
        if (S16(glyf_, static_cast<int>(start)) >= 0) continue;
        int at = static_cast<int>(start) + 10;
        for (;;) {
            if (at + 4 > static_cast<int>(end)) break;
            const std::uint16_t flags = U16(glyf_, at), component = U16(glyf_, at + 2);
            // Skipping glyphs already marked also ends the walk if composites refer to each other
            // in a circle.
            if (component < glyphs && !used[component]) todo.push_back(component);
            // Flags and glyph number take 4 bytes, the arguments 2 or 4, and an optional scale 2,
            // 4 or 8. Flags 0x0023 advance by 8 and announce another component.
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020)) break;
        }
    }

    QByteArray glyf, loca2;
    loca2.resize((glyphs + 1) * 4);
    for (int g = 0; g < glyphs; ++g) {
        // Written for unused glyphs as well: if glyph 0 takes 20 bytes and only glyph 3 follows,
        // the offsets run 0, 20, 20, 20.
        Put32(loca2, g * 4, static_cast<std::uint32_t>(glyf.size()));
        if (!used[g]) continue;
        const std::uint32_t start = loca(g), end = loca(g + 1);
        if (end > start && end <= static_cast<std::uint32_t>(glyf_.size())) {
            glyf.append(glyf_.constData() + start, static_cast<qsizetype>(end - start));
            while (glyf.size() % 4) glyf.append('\0');
        }
    }
    Put32(loca2, glyphs * 4, static_cast<std::uint32_t>(glyf.size()));

    QByteArray head = head_;
    Put32(head, 8, 0);   // checksum adjustment: not checked by PDF readers
    Put16(head, 50, 1);  // long offsets in loca
    struct Table {
        const char* tag;
        const QByteArray* data;
    };
    // The directory must be sorted by tag, capitals before small letters. Optional tables the font
    // lacks are dropped next.
    std::vector<Table> tables = {{"OS/2", &os2_},  {"cvt ", &cvt_},  {"fpgm", &fpgm_}, {"glyf", &glyf},
                                 {"head", &head},  {"hhea", &hhea_}, {"hmtx", &hmtx_}, {"loca", &loca2},
                                 {"maxp", &maxp_}, {"prep", &prep_}};
    tables.erase(std::remove_if(tables.begin(), tables.end(), [](const Table& t) { return t.data->isEmpty(); }),
                 tables.end());
    const int n = static_cast<int>(tables.size());
    // The header holds search hints based on the largest power of two not above n: 10 tables give
    // 128, 3 and 32.
    int pow2 = 1, log2 = 0;
    while (pow2 * 2 <= n) pow2 *= 2, ++log2;
    QByteArray out(12 + 16 * n, '\0');
    Put32(out, 0, 0x00010000);
    Put16(out, 4, static_cast<std::uint16_t>(n));
    Put16(out, 6, static_cast<std::uint16_t>(pow2 * 16));
    Put16(out, 8, static_cast<std::uint16_t>(log2));
    Put16(out, 10, static_cast<std::uint16_t>(n * 16 - pow2 * 16));
    for (int i = 0; i < n; ++i) {
        const QByteArray& d = *tables[i].data;
        std::uint32_t sum = 0;
        // The checksum adds big-endian 32-bit words, wrapping on overflow, with a short last word
        // padded by zeros.
        for (int k = 0; k < d.size(); k += 4) {
            std::uint32_t word = 0;
            for (int b = 0; b < 4; ++b)
                word = word << 8 | (k + b < d.size() ? static_cast<unsigned char>(d[k + b]) : 0u);
            sum += word;
        }
        const int rec = 12 + 16 * i;
        for (int b = 0; b < 4; ++b) out[rec + b] = tables[i].tag[b];
        Put32(out, rec + 4, sum);
        // Must be taken before the append, while out still ends where this table will start. The
        // recorded length leaves out the padding that aligns the next table.
        Put32(out, rec + 8, static_cast<std::uint32_t>(out.size()));
        Put32(out, rec + 12, static_cast<std::uint32_t>(d.size()));
        out.append(d);
        while (out.size() % 4) out.append('\0');
    }
    return out;
}

}  // namespace norvane::report
