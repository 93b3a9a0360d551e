// The Help button's page, when the desktop has a program for web pages and
// when it has none.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <fstream>

#include "eventually.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/HelpTopic.h"
#include "norvane/rtl/application.h"

namespace norvane::frame {
namespace {

using norvane::testing_support::Eventually;

TEST(HelpTopic, WithoutADesktopViewerThePageShowsInAHelpWindowOfOurOwn) {
    QTemporaryDir dir;
    std::ofstream(dir.path().toStdString() + "/208.html")
        << "<html><body><h1>États de compte</h1><p>Choisissez les clients.</p></body></html>";
    const std::string previousFile = App().HelpFile();
    App().SetHelpFile(dir.path().toStdString());
    const HtmlViewerProbe previous = SetHtmlViewerProbe([] { return false; });
    ui::ScriptedBoxes boxes;

    ShowHelpTopic(208, 2, nullptr);
    QWidget* window = HelpWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ("Aide", window->windowTitle());
    EXPECT_TRUE(window->findChild<QTextBrowser*>("HelpBrowser")->toPlainText().contains("Choisissez les clients."));
    EXPECT_EQ(0, boxes.count());

    // A page that is not there is said so, in the user's language.
    window->close();
    ASSERT_TRUE(Eventually([] { return HelpWindow() == nullptr; }));
    ShowHelpTopic(201, 1, nullptr);
    EXPECT_EQ(1, boxes.count());
    EXPECT_TRUE(boxes.lastText().contains("cannot be found"));
    EXPECT_EQ(nullptr, HelpWindow());

    SetHtmlViewerProbe(previous);
    App().SetHelpFile(previousFile);
}

}  // namespace
}  // namespace norvane::frame
