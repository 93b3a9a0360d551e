#pragma once
// The screens' Help buttons: the application's help file names a folder of HTML
// pages, one per help context ("208.html"), opened in the desktop's browser, or
// in a help window of our own when the desktop has no program for web pages.
#include <functional>
#include <string>

class QWidget;

namespace norvane::frame {

// The page of `context` under the application's help folder; "" when missing
// (names are matched without regard to case, since help folders come from a
// case-insensitive world).
std::string HelpTopicPage(int context);

// Opens the page of `context`; tells the user (in `language`) when there is no
// such page.
void ShowHelpTopic(int context, int language, QWidget* parent);

// Whether the desktop names a program for web pages. Replaceable for tests;
// returns the previous probe.
using HtmlViewerProbe = std::function<bool()>;
HtmlViewerProbe SetHtmlViewerProbe(HtmlViewerProbe probe);

// The help window (one at a time, objectName "HelpWindow"); null when closed.
QWidget* HelpWindow();

}  // namespace norvane::frame
