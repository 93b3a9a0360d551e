// The client screen heard through a screen reader and worked by keyboard alone.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

#include "accessible_tree.h"
#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/db_navigator.h"
#include "screen_fixture.h"

namespace {

std::string Lines(const std::vector<std::string>& problems) {
    std::string out;
    for (const std::string& p : problems) out += "\n  " + p;
    return out;
}

}  // namespace

using norvane::db::DataSetState;
using norvane::testing_support::AccessProblemsOnEveryPage;
using norvane::testing_support::MnemonicProblems;

// Every box, list and button on the three pages and the bottom bar is named
// as a sighted clerk reads it, in both languages, browsing and changing (the
// changing mode enables the boxes and the picker buttons); each worded button
// has an Alt+letter of its own.
TEST_F(ClientScreen, EveryControlIsNamedAsTheClerkReadsItAndButtonsHaveAnAltLetter) {
    struct Case {
        int language;
        const char* suffix;
        const char* intl;
    };
    for (const Case& c : {Case{1, "EN", "N"}, Case{2, "FRA", "N"}, Case{1, "EN", "Y"}}) {
        SCOPED_TRACE(std::string(c.suffix) + " intl " + c.intl);
        Close();
        Open(c.language, c.suffix, c.intl);
        EXPECT_EQ("", Lines(AccessProblemsOnEveryPage(frm))) << "browsing";
        EXPECT_EQ("", Lines(MnemonicProblems(frm)));
        frm->DBNavigator1->BtnClick(norvane::NavigateBtn::nbEdit);
        EXPECT_EQ("", Lines(AccessProblemsOnEveryPage(frm))) << "changing";
        frm->DBNavigator1->BtnClick(norvane::NavigateBtn::nbCancel);
    }
}

namespace {

// One key with modifiers, pressed on the focused control.
void Press(int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    if (QWidget* now = QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(now, &release);
    }
    QApplication::processEvents();
}

}  // namespace

// Every navigator action has a key that works from the box the clerk is in,
// and its hint shows it; saving and dropping a change keep the screen open.
TEST_F(ClientScreen, NavigatorActionsWorkByKeyFromTheBoxBeingTyped) {
    using norvane::NavigateBtn;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    ASSERT_TRUE(FocusComesTo("Edit_account"));
    struct Move {
        int key;
        const char* client;
    };
    for (const Move& m :
         {Move{Qt::Key_Down, "C2"}, Move{Qt::Key_End, "C3"}, Move{Qt::Key_Up, "C2"}, Move{Qt::Key_Home, "C1"}}) {
        Press(m.key, ctrl);
        EXPECT_EQ(Field("Cli_code"), m.client) << QKeySequence(m.key).toString().toStdString();
        EXPECT_EQ(frm->Edit_account->Text(), m.client);
    }

    // Change a name, save it from the name box: the screen stays, browsing.
    Press(Qt::Key_E, ctrl);
    ASSERT_EQ(State(), DataSetState::Edit);
    ASSERT_TRUE(FocusComesTo("Edit_desc"));
    frm->Edit_desc->selectAll();
    Type(QStringLiteral("Société Alpha"));
    Press(Qt::Key_S, ctrl);
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_EQ(co.Count("cli.DB", "Cli_name", "Société Alpha"), 1);
    EXPECT_TRUE(frm->isVisible());

    // A change dropped by key is not saved.
    Press(Qt::Key_E, ctrl);
    ASSERT_TRUE(FocusComesTo("Edit_desc"));
    Type(QStringLiteral(" et fils"));
    Press(Qt::Key_R, ctrl);
    EXPECT_EQ(State(), DataSetState::Browse);
    EXPECT_EQ(Field("Cli_name"), "Société Alpha");
    EXPECT_EQ(co.Count("cli.DB", "Cli_name", "Société Alpha et fils"), 0);

    // A new client by key, dropped again.
    Press(Qt::Key_N, ctrl);
    EXPECT_EQ(State(), DataSetState::Insert);
    Press(Qt::Key_R, ctrl);
    EXPECT_EQ(State(), DataSetState::Browse);

    // Each hint shows its key.
    for (NavigateBtn b :
         {NavigateBtn::nbFirst, NavigateBtn::nbPrior, NavigateBtn::nbNext, NavigateBtn::nbLast, NavigateBtn::nbInsert,
          NavigateBtn::nbDelete, NavigateBtn::nbEdit, NavigateBtn::nbPost, NavigateBtn::nbCancel}) {
        const QString hint = frm->DBNavigator1->Button(b)->toolTip();
        EXPECT_TRUE(hint.endsWith("(" + norvane::TDBNavigator::Key(b).toString(QKeySequence::NativeText) + ")"))
            << hint.toStdString();
    }
}

// Delete in the code box deletes a character; the client's deletion is its
// own key, and its question answers No to a Return pressed in haste.
TEST_F(ClientScreen, DeleteKeyDeletesACharacterAndTheRecordsDeletionDefaultsToNo) {
    ASSERT_TRUE(FocusComesTo("Edit_account"));
    frm->Edit_account->setCursorPosition(0);
    Key(Qt::Key_Delete);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(frm->Edit_account->text(), "1");
    frm->DBNavigator1->BtnClick(norvane::NavigateBtn::nbCancel);
    ASSERT_EQ(State(), DataSetState::Browse);
    Focus(frm->Edit_account);

    Press(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_TRUE(BoxesShown(1));
    EXPECT_EQ(boxes.boxes().back().defaultButton, norvane::ui::No);
    EXPECT_EQ(co.Count("cli.DB", "Cli_code", "C1"), 1);
    EXPECT_EQ(Field("Cli_code"), "C1");
}

namespace {

// Contrast of two colours as the accessibility guidelines reckon it, 1 to 21.
double Contrast(QColor a, QColor b) {
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The darkest pixel inside a control's frame (its text) and its commonest
// one (its background).
struct BoxColours {
    QColor text, background;
};
BoxColours ColoursOf(QWidget* control) {
    const QImage image = control->grab().toImage();
    BoxColours c{Qt::white, Qt::white};
    std::map<QRgb, int> seen;
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 3; x < image.width() - 3; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.lightness() < c.text.lightness()) c.text = pixel;
            ++seen[pixel.rgb()];
        }
    }
    int most = 0;
    for (const auto& [rgb, count] : seen) {
        if (count <= most) continue;
        most = count;
        c.background = QColor(rgb);
    }
    return c;
}

// How many pixels of `w` change by 3:1 or more when it takes the focus by Tab.
int FocusMarkPixels(QWidget* w, QWidget* elsewhere) {
    elsewhere->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage without = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage with = w->grab().toImage();
    int marked = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (Contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0) ++marked;
    return marked;
}

}  // namespace

// Browsing, the boxes are read-only: their text reads at 4.5:1 at least and
// they look read-only by their background; the focus of a box or a check box
// is a mark that stands at 3:1 against how the control looks without it.
TEST_F(ClientScreen, ReadOnlyBoxesStayReadableAndTheFocusIsSeen) {
    ASSERT_FALSE(frm->Edit_desc->isEnabled());
    const BoxColours readOnly = ColoursOf(frm->Edit_desc);  // "Alpha"
    EXPECT_GE(Contrast(readOnly.text, readOnly.background), 4.5)
        << readOnly.text.name().toStdString() << " on " << readOnly.background.name().toStdString();
    const QColor editable = ColoursOf(frm->Edit_account).background;
    EXPECT_GE(Contrast(readOnly.background, editable), 1.05) << "a read-only box looks like one that takes typing";
    ASSERT_FALSE(frm->Label3->isEnabled());
    const BoxColours label = ColoursOf(frm->Label3);  // "Address line 1", greyed with its group
    EXPECT_GE(Contrast(label.text, label.background), 4.5);

    frm->DBNavigator1->BtnClick(norvane::NavigateBtn::nbEdit);
    // The frame of a box is a pixel or two round about: a few dozen pixels.
    EXPECT_GE(FocusMarkPixels(frm->NorvaneDBEdit7, frm->Edit_desc), 40);
    frm->PageControl1->setCurrentWidget(frm->TabSheet2);
    QApplication::processEvents();
    EXPECT_GE(FocusMarkPixels(frm->DBCheckBox1, frm->NorvaneDBEdit19), 40);
    frm->DBNavigator1->BtnClick(norvane::NavigateBtn::nbCancel);
}
