/*
 * Tests moving the focus by keyboard, finding the next control that fits, and telling kinds of
 * controls apart. Screen lays out a mixed window whose KeyPreview handler turns Enter and the
 * arrows into focus moves between text entries. The tests press keys on whatever has the focus and
 * check where it lands, so each press starts from the result of the one before.
 */
#include "norvane/edit/form_helpers.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/db_navigator.h"
#include "norvane/edit/mask_edit.h"

namespace norvane {
namespace {

// Enter and Down move to the next text-entry control, Up to the previous one,
// going round; the key is consumed.
struct Screen {
    // The form comes first because the initialisers below already use it, and it is destroyed
    // last, taking its children along. The order of declaration is also the order of the focus
    // walk; its text entries are from, plain and last.
    QWidget form;
    TNorvaneMaskEdit* from = add<TNorvaneMaskEdit>("From_client");
    QCheckBox* check = add<QCheckBox>("CheckBox1");
    QComboBox* combo = add<QComboBox>("ComboBox1");
    QLineEdit* plain = add<QLineEdit>("Edit1");
    QPlainTextEdit* memo = add<QPlainTextEdit>("email_message");
    QPushButton* button = add<QPushButton>("Print_btn");
    TNorvaneMaskEdit* last = add<TNorvaneMaskEdit>("email_subject");
    KeyPreview* preview;
    // Raised for each key the handler is given, whether it acts on it or not, so 0 means that
    // nothing was previewed.
    int seen = 0;

    template <class T>
    T* add(const char* name) {
        auto* w = new T(&form);
        w->setObjectName(name);
        // The first control added creates the layout; the later ones find it there.
        if (!form.layout()) new QVBoxLayout(&form);
        form.layout()->addWidget(w);
        return w;
    }
    Screen() {
        // With several choices, a Down key that reached the list would change its index and be
        // noticed.
        combo->addItems({"All", "Default", "US"});
        preview = new KeyPreview(&form, [this](int& key, Qt::KeyboardModifiers) {
            ++seen;
            // The keypad Enter is not listed, yet pressing it moves the focus in the test below:
            // the preview hands it over as Return.
            if (key == Qt::Key_Return || key == Qt::Key_Down || key == Qt::Key_Up) {
                FocusNextControl(&form, key != Qt::Key_Up, IsTextEntry);
                // Setting the key to 0 consumes it; otherwise the focused control would get it
                // too.
                key = 0;
            }
        });
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        from->setFocus();
        QApplication::processEvents();
    }
    static void press(int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); }
};

TEST(KeyPreview, EnterAndArrowsCycleTheTextEntryControls) {
    Screen s;
    Screen::press(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), s.plain);  // check box and list passed over
    Screen::press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), s.last);  // plain memo and button passed over
    Screen::press(Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), s.from);  // round to the first
    Screen::press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), s.last);
    EXPECT_EQ(s.from->Text(), "");  // the control never saw the keys

    // Tab still reaches the other controls; arrows never change a list's choice.
    s.combo->setFocus();
    QApplication::processEvents();
    // The starting control need not be a text entry itself: from the list the walk goes on to the
    // next one that is.
    Screen::press(Qt::Key_Down);
    EXPECT_EQ(s.combo->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), s.plain);
}

TEST(KeyPreview, SwitchedOffOrOtherWindowsSeeNothing) {
    Screen s;
    QDialog other;
    auto* e = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    e->setFocus();
    // The dialog is a separate window, not a child of the form, so its keys stay out of the
    // preview.
    QTest::keyClick(e, Qt::Key_A);
    EXPECT_EQ(s.seen, 0);
    other.hide();
    s.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.form));
    s.from->setFocus();
    s.preview->setEnabled(false);
    // With the preview off, Return goes to the box itself and the focus stays where it is.
    Screen::press(Qt::Key_Return);
    EXPECT_EQ(s.seen, 0);
    EXPECT_EQ(QApplication::focusWidget(), s.from);
}

TEST(NextControl, SkipsDisabledAndHiddenControlsAndStopsWhenNoneFits) {
    Screen s;
    s.plain->setEnabled(false);
    s.last->hide();
    // The walk goes right round and may end on the control it started from, if that one fits.
    EXPECT_EQ(NextControl(&s.form, s.from, true, IsTextEntry), s.from);  // only itself is left
    // When the filter refuses every control, the walk ends after one round with null, so callers
    // must allow for that.
    EXPECT_EQ(NextControl(&s.form, s.from, true, [](QWidget*) { return false; }), nullptr);
}

// The suite's controls must come out as their own kinds, not as the plain Qt kind they resemble.
// The parent widget deletes them all.
TEST(KindOf, TellsTheSuitesControlsApart) {
    QWidget w;
    EXPECT_EQ(KindOf(new TNorvaneMaskEdit(&w)), ControlKind::MaskEdit);
    EXPECT_EQ(KindOf(new TNorvaneDBEdit(&w)), ControlKind::DBEdit);
    EXPECT_EQ(KindOf(new TDBMemo(&w)), ControlKind::DBMemo);
    EXPECT_EQ(KindOf(new TDBCheckBox(&w)), ControlKind::DBCheckBox);
    EXPECT_EQ(KindOf(new TDBText(&w)), ControlKind::DBText);
    EXPECT_EQ(KindOf(new TDBNavigator(&w)), ControlKind::DBNavigator);
    EXPECT_EQ(KindOf(new QLineEdit(&w)), ControlKind::Edit);
    EXPECT_EQ(KindOf(new QPlainTextEdit(&w)), ControlKind::Memo);
    EXPECT_EQ(KindOf(new QCheckBox(&w)), ControlKind::CheckBox);
    EXPECT_EQ(KindOf(new QComboBox(&w)), ControlKind::ComboBox);
    EXPECT_EQ(KindOf(new QPushButton(&w)), ControlKind::Button);
}

}  // namespace
}  // namespace norvane
