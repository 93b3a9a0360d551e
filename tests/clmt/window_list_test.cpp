// The window snapshot over this process's windows (offscreen) and, under an
// Xvfb display, over another program's windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "clmt/find_hop_list.h"
#include "clmt/window_list.h"

using namespace norvane::clmt;

namespace {

// Takes DISPLAY away for the in-process cases, so that a developer's own
// desktop never decides a test.
struct NoDisplay {
    // Initialised before the constructor's body runs, so the value is read before the variable is
    // removed.
    QByteArray saved = qgetenv("DISPLAY");
    NoDisplay() { qunsetenv("DISPLAY"); }
    ~NoDisplay() {
        // An empty value counts as not set, and the variable then stays removed.
        if (!saved.isEmpty()) qputenv("DISPLAY", saved);
    }
};

}  // namespace

TEST(WindowList, OwnWindowsCountOnlyWhenVisibleAndTitledExactly) {
    NoDisplay nd;
    QDialog hidden;
    hidden.setWindowTitle("Hop List");
    EXPECT_FALSE(IsHopListOpen());

    QDialog other;
    other.setWindowTitle("hop list");
    other.show();
    EXPECT_FALSE(IsHopListOpen());

    // Two windows share the title and first is never shown, so the answer has to follow second
    // alone as it is shown and hidden.
    QDialog first, second;
    first.setWindowTitle("Liste des clients");
    second.setWindowTitle("Liste des clients");
    second.show();
    EXPECT_TRUE(IsWindowOpen("Liste des clients"));
    second.hide();
    EXPECT_FALSE(IsWindowOpen("Liste des clients"));

    hidden.show();
    EXPECT_TRUE(IsHopListOpen());

    TWindowList list;
    // Hidden windows are expected in the snapshot too: hidden, other, first and second make four.
    // It is a lower bound because the process may own more.
    ASSERT_GE(list.WindowCount(), 4);
    EXPECT_EQ(list.GetItem(0).WindowText, list.Items()[0].WindowText);
    // Valid positions end at WindowCount() - 1, so the count itself must throw.
    EXPECT_THROW(list.GetItem(list.WindowCount()), std::exception);
}

// Runs a private X server and points DISPLAY at it, so that the window snapshot sees windows of
// separate helper processes. The helpers started by Windows live until TearDown.
class XvfbDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb on this machine";
        saved_ = qgetenv("DISPLAY");
        // Xvfb picks a free display number itself and tells it on a pipe.
        xvfb_.setProgram("/usr/bin/Xvfb");
        xvfb_.setArguments({"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        xvfb_.start();
        ASSERT_TRUE(xvfb_.waitForStarted(5000));
        QByteArray number;
        // The number may arrive in pieces, so output is collected until the line end, for at most
        // 100 waits of 100 ms, about 10 seconds.
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            xvfb_.waitForReadyRead(100);
            number += xvfb_.readAllStandardOutput();
        }
        ASSERT_TRUE(number.contains('\n')) << "Xvfb gave no display number";
        qputenv("DISPLAY", ":" + number.trimmed());
    }
    void TearDown() override {
        // Helpers end when their input closes. They go before the server, since each holds a
        // connection to it.
        for (auto* p : helpers_) {
            p->closeWriteChannel();
            p->waitForFinished(2000);
            delete p;
        }
        xvfb_.terminate();
        xvfb_.waitForFinished(3000);
        if (saved_.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", saved_);
    }
    // Takes pairs of title and "0" or "1" for visible. It returns after the helper's "ready", so
    // the windows exist by then, and windows from earlier calls stay.
    void Windows(const QStringList& args) {
        auto* p = new QProcess;
        helpers_.push_back(p);
        p->start(QCoreApplication::applicationDirPath() + "/clmt_test_xwindow", args);
        ASSERT_TRUE(p->waitForStarted(5000));
        ASSERT_TRUE(p->waitForReadyRead(5000));
        ASSERT_EQ(p->readLine().trimmed(), "ready");
    }

    QProcess xvfb_;
    QByteArray saved_;
    std::vector<QProcess*> helpers_;
};

TEST_F(XvfbDisplay, AnotherProgramsWindowsAreSeen) {
    EXPECT_FALSE(IsHopListOpen());
    Windows({"Hop List", "0", "HOP LIST", "1"});
    // Hidden, or in other letter case: not the quick navigation window.
    EXPECT_FALSE(IsHopListOpen());
    Windows({"Liste des clients", "0", "Liste des clients", "1", "Liste Hop", "1"});
    EXPECT_TRUE(IsWindowOpen("Liste des clients"));
    EXPECT_TRUE(IsHopListOpen());

    TWindowList list;
    int found = 0;
    for (const auto& w : list.Items())
        if (w.WindowText == "Liste Hop") {
            ++found;
            EXPECT_TRUE(w.IsVisible);
            // The helper creates its windows 200 wide, so this checks that the rectangle comes
            // from the real window.
            EXPECT_EQ(w.Rect.right - w.Rect.left, 200);
        }
    EXPECT_EQ(found, 1);
}
