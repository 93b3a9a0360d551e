// The preview window driven by keys and buttons, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "accessible_tree.h"
#include "norvane/report/preview_window.h"

using namespace norvane::report;

namespace {

std::vector<Page> ThreePages() {
    std::vector<Page> pages;
    for (int n = 1; n <= 3; ++n) {
        Page p;
        p.number = n;
        p.texts.push_back({"Page " + std::to_string(n), Font{}, {1, 1, 2, 0.2}, Align::Left, "T"});
        pages.push_back(p);
    }
    return pages;
}

QString PageText(PreviewWindow& w) { return w.findChild<QLabel*>("PageLabel")->text(); }

}  // namespace

TEST(PreviewWindow, NavigatesZoomsAndFits) {
    PreviewWindow w(ThreePages(), PrinterSettings{});
    w.resize(800, 900);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(PageText(w), "Page 1 of 3");
    // It opens with the whole page filling the window, not at the size the
    // page area had before the window was laid out.
    QCoreApplication::processEvents();
    EXPECT_GT(w.findChild<QLabel*>("PageCanvas")->pixmap().height(), 700);

    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.currentPage(), 1);
    w.findChild<QToolButton*>("LastPage")->click();
    EXPECT_EQ(PageText(w), "Page 3 of 3");
    QTest::keyClick(&w, Qt::Key_PageDown);  // stays on the last page
    EXPECT_EQ(w.currentPage(), 2);
    w.findChild<QToolButton*>("FirstPage")->click();
    EXPECT_EQ(w.currentPage(), 0);
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.currentPage(), 0);

    // Whole page fits the page in the window; page width is wider than that.
    w.findChild<QToolButton*>("WholePage")->click();
    const int whole = w.findChild<QLabel*>("PageCanvas")->pixmap().height();
    w.findChild<QToolButton*>("PageWidth")->click();
    const int width = w.findChild<QLabel*>("PageCanvas")->pixmap().height();
    EXPECT_GT(width, whole);
    w.setZoom(1.0);
    EXPECT_EQ(w.findChild<QLabel*>("PageCanvas")->pixmap().width(), 816);  // 8.5 in at 96 per inch
    EXPECT_EQ(w.findChild<QComboBox*>("ZoomBox")->currentText(), "100 %");
    w.findChild<QToolButton*>("WholePage")->click();  // the list shows the fitted zoom, not the last chosen
    EXPECT_NE(w.findChild<QComboBox*>("ZoomBox")->currentText(), "100 %");
    w.setZoom(1.0);
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_GT(w.zoom(), 1.0);
}

// Every action works by its key wherever the focus is (the bar takes it by
// Tab too), each button and the zoom list are named for a screen reader, and
// so is the page, a picture, by its number.
TEST(PreviewWindow, ActionsWorkByKeyAndTheBarAndThePageAreNamed) {
    using norvane::testing_support::AccessibleName;
    PreviewWindow w(ThreePages(), PrinterSettings{});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* canvas = w.findChild<QLabel*>("PageCanvas");
    EXPECT_EQ(AccessibleName(canvas), "Page 1 of 3");
    std::string problems;
    for (const std::string& p : norvane::testing_support::AccessProblems(&w)) problems += "\n  " + p;
    EXPECT_EQ("", problems);

    auto* next = w.findChild<QToolButton*>("NextPage");
    next->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(next->hasFocus());
    struct Step {
        QKeyCombination key;
        int page;
    };
    for (const Step& s : {Step{Qt::Key_PageDown, 1}, Step{Qt::CTRL | Qt::Key_End, 2}, Step{Qt::Key_PageUp, 1},
                          Step{Qt::CTRL | Qt::Key_Home, 0}}) {
        QTest::keyClick(QApplication::focusWidget(), s.key.key(), s.key.keyboardModifiers());
        EXPECT_EQ(w.currentPage(), s.page) << QKeySequence(s.key).toString().toStdString();
    }
    EXPECT_EQ(AccessibleName(canvas), "Page 1 of 3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.fit(), PreviewWindow::Fit::PageWidth);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.fit(), PreviewWindow::Fit::WholePage);
    EXPECT_TRUE(w.findChild<QToolButton*>("PrintButton")
                    ->toolTip()
                    .endsWith("(" + QKeySequence(QKeySequence::Print).toString(QKeySequence::NativeText) + ")"));
}

TEST(PreviewWindow, ClosesWithEscapeFromItsModalLoop) {
    PreviewWindow w(ThreePages(), PrinterSettings{});
    QTimer::singleShot(3000, &w, &QDialog::reject);  // safety net
    QTimer::singleShot(100, &w, [&] {
        w.activateWindow();
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    w.exec();
    EXPECT_FALSE(w.isVisible());
}

// The preview opens inside the screen it is on, frame and buttons included,
// with the whole page in view. Run also on a laptop's 1366 x 768 screen
// (NORVANE_TEST_SCREEN names the size the run was given).
TEST(PreviewWindow, OpensInsideItsScreenWithTheWholePageInView) {
    PreviewWindow w(ThreePages(), PrinterSettings{});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QCoreApplication::processEvents();
    const QRect room = w.screen()->availableGeometry();
    if (const QByteArray size = qgetenv("NORVANE_TEST_SCREEN"); !size.isEmpty()) {
        ASSERT_EQ(QString::fromLatin1(size), QStringLiteral("%1x%2").arg(room.width()).arg(room.height()));
    }
    EXPECT_TRUE(room.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
                                                  << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    const QWidget* area = w.findChild<QWidget*>("PageArea");
    const QSize page = w.findChild<QLabel*>("PageCanvas")->pixmap().size();
    EXPECT_LE(page.height(), area->height());
    EXPECT_LE(page.width(), area->width());
    EXPECT_GT(page.height(), area->height() / 2);
}
