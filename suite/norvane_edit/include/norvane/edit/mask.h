#pragma once
// The suite's edit-mask notation, as plain logic on strings (UTF-8).
//
// A mask has up to three fields separated by ";": the picture, a flag saying
// whether the value keeps the picture's literal characters ("0" no, anything
// else yes; yes when absent) and the character that marks an empty position
// ("_" when absent). Picture characters:
//   0 digit, required          9 digit, optional        # digit or sign, optional
//   L letter, required         l letter, optional
//   A letter or digit, req.    a letter or digit, opt.
//   C any character, req.      c any character, optional
//   >  upper-case what follows  <  lower-case what follows  <>  leave case alone
//   !  empty optional positions are leading blanks in the value (else trailing)
//   \x the character x as a literal       _ a blank literal
//   anything else is a literal shown as it stands.
// EditText is what the box shows: literals in place, the blank character in every
// empty position. Text is the value: EditText with blanks turned into spaces when
// literals are kept; only the entered characters otherwise, with the empty
// positions trimmed from the end (or from the front under "!").
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "norvane/edit/api.h"

namespace norvane {

struct MaskSlot {
    enum class Kind { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, AnyChar };
    enum class Case { Keep, Upper, Lower };
    Kind kind = Kind::Literal;
    bool required = false;
    char32_t literal = 0;  // for Literal slots
    Case letterCase = Case::Keep;

    bool isInput() const { return kind != Kind::Literal; }
};

class NORVANE_EDIT_API EditMask {
public:
    EditMask() = default;
    explicit EditMask(std::string_view mask);

    const std::string& source() const { return source_; }
    bool isEmpty() const { return slots_.empty(); }
    bool keepsLiterals() const { return keepLiterals_; }
    bool leadingBlanks() const { return leadingBlanks_; }
    char32_t blank() const { return blank_; }
    const std::vector<MaskSlot>& positions() const { return slots_; }
    std::size_t length() const { return slots_.size(); }

    // What the box shows with nothing entered.
    std::string emptyEditText() const;
    // What the box shows for a value; characters that do not fit their position
    // are dropped, literals in the value line up with the picture's.
    std::string editTextFor(std::string_view text) const;
    // The value of what the box shows.
    std::string textOf(std::string_view editText) const;
    // Whether c may stand in input slot i, and the character stored for it
    // (case applied); returns 0 when it does not fit.
    char32_t fit(std::size_t i, char32_t c) const;
    // Every required position holds a character.
    bool isComplete(std::string_view editText) const;
    // The same picture in Qt's input-mask notation, for typing in a QLineEdit.
    std::string qtInputMask() const;

private:
    std::string source_;
    std::vector<MaskSlot> slots_;
    bool keepLiterals_ = true;
    bool leadingBlanks_ = false;
    char32_t blank_ = U'_';
};

// UTF-8 helpers the mask logic and the controls share.
NORVANE_EDIT_API std::u32string Utf8ToU32(std::string_view s);
NORVANE_EDIT_API std::string U32ToUtf8(std::u32string_view s);

}  // namespace norvane
