#pragma once
// What assistive tools (a screen reader, through AT-SPI) hear of a screen.
//
// A box is named by the label a sighted clerk reads beside it: the screen makes
// that label the box's buddy where it lays the two out, and the name follows
// the label's text, translated or not. A button that shows only a glyph ("…",
// "|◀", "@") or an icon is named by the words of its hint.
#include <QString>

#include "norvane/edit/api.h"

class QWidget;

namespace norvane {

// Names the glyph and icon buttons of `window` by their hints. Call it once
// the window's texts are in place (after its language table); calling it
// again follows changed hints.
NORVANE_EDIT_API void NameControlsForAssistiveTools(QWidget* window);

// Takes a control that is never shown (a message list kept for its lines,
// settings held for a run) out of what assistive tools see. It keeps its
// parent, its name and its texts, so translation and lookups still find it.
NORVANE_EDIT_API void HideFromAssistiveTools(QWidget* control);

// The words of a hint without the key shown after them:
// "Next record (Ctrl+Page Down)" -> "Next record".
NORVANE_EDIT_API QString HintWords(const QString& hint);

// A caption without its mnemonic marks: "&Print" -> "Print", "R&&D" -> "R&D".
NORVANE_EDIT_API QString PlainCaption(const QString& caption);

// Whether a caption says something in words (a letter or a digit), as opposed
// to a glyph.
NORVANE_EDIT_API bool HasWords(const QString& caption);

}  // namespace norvane

namespace norvane {

// Called first thing when a screen is built, before its lists are filled
// (Qt keeps the first description it makes of a control):
// - combo boxes are named by their labels from then on (Qt's own name them
//   by the item shown, which a screen reader then says as the box's name);
// - colours a clerk can read on `screen` and its children: a box that is off
//   (read-only while browsing) keeps dark text on its grey background instead
//   of greyed text, and the focus is marked in a blue dark enough to stand
//   out against the frames around it.
NORVANE_EDIT_API void PrepareForAssistiveTools(QWidget* screen);

}  // namespace norvane
