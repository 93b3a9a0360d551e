/*
 * Supplies the working parts of the report model: the text of elements, the adding of elements to
 * bands, the start of a paging run, and text sizes estimated without a real font. Generate hands
 * the report, the metrics and the sink to a Paginator and returns what its Run returns. NewPage,
 * CurrentY and PageNumber forward to running_ while it is set; otherwise they do nothing or return
 * 0.
 */
#include "norvane/report/report.h"

#include <cmath>
#include <cstdio>

#include "norvane/report/dataset.h"
#include "norvane/report/font_metrics.h"
#include "norvane/report/page_sink.h"
#include "norvane/report/paginator.h"

namespace norvane::report {

Dataset::~Dataset() = default;
PageSink::~PageSink() = default;
FontMetrics::~FontMetrics() = default;

// Drops what an earlier run left, so one collector can serve several runs.
void PageCollector::BeginDocument(const PageSetup& s) {
    setup = s;
    pages.clear();
    rows.clear();
    finished = completed = false;
}

namespace {

// Formats a number through a display mask of the "#,##0.00" kind: literal text
// before and after the digit pattern is kept ("$#,##0.00", "#,##0.00FF"), a ","
// in the pattern groups thousands, the 0/# after "." give the decimals. A second
// section after ";" is the pattern of negative numbers.
std::string FormatMasked(double v, const std::string& mask) {
    if (mask.empty()) {
        char buf[64];
        // Fifteen digits hide binary noise: 0.1 + 0.2 prints as 0.3.
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return buf;
    }
    std::string section = mask;
    bool negSection = false;
    if (auto semi = mask.find(';'); semi != std::string::npos) {
        if (v < 0 && semi + 1 < mask.size()) {
            section = mask.substr(semi + 1);
            // The negative section brings its own marks, so no minus is added: -5 through
            // "0.00;(0.00)" gives "(5.00)". If nothing follows the ";", the first section is used
            // and the minus stays.
            negSection = true;
        } else {
            section = mask.substr(0, semi);
        }
    }
    auto isPat = [](char c) { return c == '#' || c == '0' || c == ',' || c == '.'; };
    size_t b = 0;
    while (b < section.size() && !isPat(section[b])) ++b;
    size_t e = b;
    while (e < section.size() && isPat(section[e])) ++e;
    std::string prefix = section.substr(0, b), pat = section.substr(b, e - b), suffix = section.substr(e);
    // A section without pattern characters is returned as it stands, without the number.
    if (pat.empty()) return section;
    bool group = pat.find(',') != std::string::npos;
    int decimals = 0;
    if (auto dot = pat.find('.'); dot != std::string::npos) decimals = static_cast<int>(pat.size() - dot - 1);
    double a = std::fabs(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, a);
    std::string num = buf, intPart = num, frac;
    if (auto dot = num.find('.'); dot != std::string::npos) {
        intPart = num.substr(0, dot);
        frac = num.substr(dot);
    }
    if (group) {
        std::string g;
        int n = 0;
        for (auto it = intPart.rbegin(); it != intPart.rend(); ++it, ++n) {
            // Built from the right, a comma before every further three digits: 1234567 becomes
            // 1,234,567.
            if (n && n % 3 == 0) g.insert(g.begin(), ',');
            g.insert(g.begin(), *it);
        }
        intPart = g;
    }
    // Tests the rounded text, so -0.004 with two decimals shows as 0.00 without a minus.
    bool negative = v < 0 && !negSection && std::stod(num) != 0.0;
    return (negative ? "-" : "") + prefix + intPart + frac + suffix;
}

}  // namespace

std::string Element::Text() const {
    switch (kind) {
        case ElementKind::Label:
            return caption;
        case ElementKind::DataText:
            if (!dataset) return {};
            // The index is looked up again only when the dataset or field changes, which spares a
            // search by name for each row. A negative index falls back to the lookup by name.
            if (dataset != indexedIn_ || field != indexedField_) {
                fieldIndex_ = dataset->FieldIndex(field);
                indexedIn_ = dataset;
                indexedField_ = field;
            }
            return fieldIndex_ >= 0 ? dataset->DisplayTextAt(fieldIndex_) : dataset->DisplayText(field);
        case ElementKind::Expression:
            return value ? FormatMasked(value(), displayMask) : std::string();
        case ElementKind::Picture:
            return {};
    }
    return {};
}

Element& Band::Add(ElementKind kind, std::string name) {
    auto e = std::make_unique<Element>();
    e->kind = kind;
    e->name = std::move(name);
    elements_.push_back(std::move(e));
    // The band owns the element through a pointer, so this reference stays valid as more are
    // added.
    return *elements_.back();
}

// Copies name, as n has already been moved from; name has to be declared before definitionName.
Report::Report(std::string n) : name(std::move(n)), definitionName(name) {}
Report::~Report() = default;

int Report::Generate(FontMetrics& metrics, PageSink& sink) {
    Paginator p(*this, metrics, sink);
    return p.Run();
}

void Report::NewPage() {
    if (running_) running_->NewPage();
}

// 254 units to the inch are tenths of a millimetre: 2 inches give 508.
double Report::CurrentY() const { return running_ ? running_->CurrentYInches() * 254.0 : 0.0; }
int Report::PageNumber() const { return running_ ? running_->PageNumber() : 0; }

std::vector<Band*> Report::Bands() { return {&pageHeader, &masterBand, &detailBand, &groupFooter, &pageFooter}; }

std::vector<Element*> Report::Expressions() {
    std::vector<Element*> out;
    for (Band* b : Bands())
        for (auto& e : b->elements())
            if (e->kind == ElementKind::Expression) out.push_back(e.get());
    return out;
}

double SimpleFontMetrics::TextWidth(const Font& font, std::string_view text) {
    size_t chars = 0;
    // Skips UTF-8 continuation bytes, so a two-byte "é" counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++chars;
    // Takes each character as half the font size wide: six characters at 12 points make 0.5 inch.
    return 0.5 * font.sizePt / 72.0 * static_cast<double>(chars);
}

double SimpleFontMetrics::LineHeight(const Font& font) { return 1.15 * font.sizePt / 72.0; }

}  // namespace norvane::report
