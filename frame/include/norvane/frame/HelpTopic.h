#pragma once
// The screens' Help buttons: the application's help file names a folder of HTML
// pages, one per help context ("208.html"), opened in the desktop's browser.
#include <string>

class QWidget;

namespace norvane::frame {

// The page of `context` under the application's help folder; "" when missing
// (names are matched without regard to case, since help folders come from a
// case-insensitive world).
std::string HelpTopicPage(int context);

// Opens the page of `context`; tells the user (in `language`) when there is no
// such page or nothing could open it.
void ShowHelpTopic(int context, int language, QWidget* parent);

}  // namespace norvane::frame
