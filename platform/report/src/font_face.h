#pragma once
// A TrueType face as the PDF writer and the text measurer see it: glyphs by
// character, advances in font units, and the font's own tables so that the
// glyphs a document uses can be embedded. Faces are loaded once per process
// (family, bold, italic) and never unloaded: a report uses two or three.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QRawFont>

#include "norvane/report/page_model.h"

namespace norvane::report {

class FontFace {
public:
    // The face a report font draws with; throws ReportError when no TrueType
    // face can be found for it (not even Liberation Sans).
    static const FontFace& For(const Font& font);

    // 0 (the missing-glyph box) when the face has none.
    std::uint16_t Glyph(char32_t c) const { return c < latin_.size() ? latin_[c] : OtherGlyph(c); }
    int Advance(std::uint16_t glyph) const {
        return advances_.empty() ? 0 : advances_[glyph < advances_.size() ? glyph : advances_.size() - 1];
    }
    int unitsPerEm() const { return unitsPerEm_; }
    double ascentEm() const { return ascentEm_; }  // as Qt places the baseline under a box's top
    double descentEm() const { return descentEm_; }
    int numGlyphs() const { return static_cast<int>(advances_.size()); }
    const std::string& postScriptName() const { return psName_; }
    bool italic() const { return italic_; }
    bool fixedPitch() const { return fixedPitch_; }
    double italicAngle() const { return italicAngle_; }
    // In font units: bounding box, ascender, descender, cap height, underline.
    int bbox[4] = {0, 0, 0, 0};
    int ascender = 0, descender = 0, capHeight = 0;
    int underlinePosition = -150, underlineThickness = 100;

    // Width of a UTF-8 text in font units, or -1 when some character needs
    // more than one glyph per character to be drawn right (combining marks,
    // scripts that are shaped) or is missing from the face.
    long SimpleWidth(std::string_view utf8) const;

    // A TrueType font file holding the given glyphs (and the glyphs their
    // composites are made of); the others are left empty.
    QByteArray Subset(const std::vector<bool>& used) const;

private:
    FontFace() = default;
    bool Load(const QRawFont& raw);
    std::uint16_t OtherGlyph(char32_t c) const;

    QRawFont raw_;
    std::vector<std::uint16_t> advances_;
    std::vector<std::uint16_t> latin_;  // glyphs of U+0000..U+024F, looked up once
    mutable std::unordered_map<char32_t, std::uint16_t> others_;
    mutable std::mutex othersLock_;
    int unitsPerEm_ = 2048;
    double ascentEm_ = 0.9, descentEm_ = 0.2;
    std::string psName_;
    bool italic_ = false, fixedPitch_ = false;
    double italicAngle_ = 0;
    QByteArray head_, hhea_, maxp_, hmtx_, loca_, glyf_, cvt_, fpgm_, prep_, os2_;
    bool longLoca_ = false;
};

// Decodes UTF-8 one character at a time; bad bytes come out as U+FFFD.
char32_t NextChar(std::string_view s, std::size_t& at);

}  // namespace norvane::report
