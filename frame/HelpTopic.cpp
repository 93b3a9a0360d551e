#include "norvane/frame/HelpTopic.h"

#include <QString>

#include "norvane/desktop/desktop.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"

namespace norvane::frame {

std::string HelpTopicPage(int context) {
    const std::string folder = App().HelpFile();
    if (folder.empty()) return {};
    return desktop::FindFileNoCase(folder + "/" + std::to_string(context) + ".html");
}

void ShowHelpTopic(int context, int language, QWidget* parent) {
    const std::string page = HelpTopicPage(context);
    if (!page.empty() && desktop::OpenFile(page)) return;
    const bool english = language == 1;
    const std::string where = App().HelpFile() + "/" + std::to_string(context) + ".html";
    const std::string text = page.empty()
        ? (english ? "The help page " + where + " cannot be found."
                   : "La page d'aide " + where + " est introuvable.")
        : (english ? "No program could open the help page " + page + "."
                   : "Aucun programme n'a pu ouvrir la page d'aide " + page + ".");
    ui::MessageBox(parent, QString::fromStdString(text), QString::fromStdString(App().Title()),
                   ui::Icon::Information);
}

}  // namespace norvane::frame
