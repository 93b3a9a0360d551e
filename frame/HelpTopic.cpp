/*
 * Shows the help page for a context number. HelpTopicPage finds the HTML file in the help folder;
 * ShowHelpTopic then tries the desktop's own viewer and falls back to a small built-in window. Two
 * function-local statics hold the state between calls: the probe that decides whether a viewer
 * exists, and a pointer to the open help window.
 */
#include "norvane/frame/HelpTopic.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "norvane/desktop/desktop.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"

namespace norvane::frame {

namespace {

// A desktop without a program for web pages still "opens" one: the launcher
// starts, finds nothing and only writes to the console. Ask first.
bool DesktopNamesAnHtmlViewer() {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    // False also when the program could not be started, so a desktop without xdg-mime simply
    // counts as having no viewer. The wait blocks the caller for up to three seconds.
    if (!query.waitForFinished(3000)) {
        query.kill();
        // Lets the killed process end before the QProcess is destroyed.
        query.waitForFinished(1000);
        return false;
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

HtmlViewerProbe& Probe() {
    static HtmlViewerProbe probe = DesktopNamesAnHtmlViewer;
    return probe;
}

// The window deletes itself on closing, and the QPointer then turns null, so the next request
// builds a new one instead of using a dead pointer.
QPointer<QDialog>& Window() {
    static QPointer<QDialog> window;
    return window;
}

// Our own help window: the page and the pages it links to, with a Close button.
void ShowInHelpWindow(const std::string& page, int language, QWidget* parent) {
    const bool english = language == 1;
    QPointer<QDialog>& window = Window();
    if (!window) {
        window = new QDialog(parent, Qt::Window);
        window->setObjectName(QStringLiteral("HelpWindow"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        auto* browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        browser->setOpenExternalLinks(false);
        layout->addWidget(browser, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
        buttons->button(QDialogButtonBox::Close)->setText(english ? QStringLiteral("Close") : QStringLiteral("Fermer"));
        QObject::connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
        layout->addWidget(buttons);
        QSize size(720, 640);
        // Keeps the window inside the parent's screen: with 600 pixels of available height, 640
        // becomes 520. Without a parent the size stays 720 by 640.
        if (QScreen* s = parent ? parent->screen() : nullptr)
            size = size.boundedTo(s->availableGeometry().size() - QSize(40, 80));
        window->resize(size);
    }
    auto* browser = window->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    // Set again for each page, so that relative links and pictures are looked for in that page's
    // folder.
    browser->setSearchPaths({QFileInfo(QString::fromStdString(page)).absolutePath()});
    browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page)));
    window->setWindowTitle(english ? QStringLiteral("Help") : QStringLiteral("Aide"));
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

// Returns the former probe so that the caller can put it back. An empty one restores the default,
// so Probe() can always be called.
HtmlViewerProbe SetHtmlViewerProbe(HtmlViewerProbe probe) {
    HtmlViewerProbe previous = std::move(Probe());
    Probe() = probe ? std::move(probe) : HtmlViewerProbe(DesktopNamesAnHtmlViewer);
    return previous;
}

QWidget* HelpWindow() { return Window().data(); }

std::string HelpTopicPage(int context) {
    const std::string folder = App().HelpFile();
    // Without this test the path would start at the root, as in "/12.html".
    if (folder.empty()) return {};
    return desktop::FindFileNoCase(folder + "/" + std::to_string(context) + ".html");
}

void ShowHelpTopic(int context, int language, QWidget* parent) {
    const std::string page = HelpTopicPage(context);
    if (page.empty()) {
        const std::string where = App().HelpFile() + "/" + std::to_string(context) + ".html";
        const std::string text = language == 1 ? "The help page " + where + " cannot be found."
                                               : "La page d'aide " + where + " est introuvable.";
        ui::MessageBox(parent, QString::fromStdString(text), QString::fromStdString(App().Title()),
                       ui::Icon::Information);
        return;
    }
    // The probe comes first because a launcher can report success with nothing to show.
    if (Probe()() && desktop::OpenFile(page)) return;
    ShowInHelpWindow(page, language, parent);
}

}  // namespace norvane::frame
