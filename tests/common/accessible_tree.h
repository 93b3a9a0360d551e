#pragma once
// A window as a screen reader gets it: the accessibility tree Qt hands to
// AT-SPI, walked offscreen. A clerk who cannot see the screen hears each box,
// list and button by its accessible name; it has to be what a sighted clerk
// reads: the label beside a box, the caption of a button, the words of the
// hint of a button that shows only a glyph or an icon.
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace norvane::testing_support {

// One line per control on screen that is named wrongly or not at all, and per
// text kept hidden that is still in the tree ("Edit_desc: named 'Client
// address', reads 'Name' beside it").
std::vector<std::string> AccessProblems(QWidget* window);

// The same on every page of the window's tab controls in turn (each page is
// brought to the front); the window is left on the page it showed.
std::vector<std::string> AccessProblemsOnEveryPage(QWidget* window);

// One line per push button of the window that shows words but has no
// Alt+letter, and per letter that more than one control of the window uses
// (buttons, check boxes, labels with a buddy, tabs).
std::vector<std::string> MnemonicProblems(QWidget* window);

// The name a screen reader says for `control`.
QString AccessibleName(QWidget* control);

// What a sighted clerk reads as the name of a box: the text of the label
// nearest to its left on its row, among the labels of its parent; else the
// title of the group box it stands alone in. Empty when there is neither.
QString LabelBeside(QWidget* box);

}  // namespace norvane::testing_support
