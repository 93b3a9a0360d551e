/*
 * Tests the masked edit box on a live window, and the layer through which message boxes and
 * dialogs are shown. Window gives two boxes with the focus in the first; the tests set masks or
 * handlers, type, and compare the text. Exception handlers and the box language are shared by the
 * whole process, so a test that changes one sets it back. ScriptedBoxes answers boxes and dialogs
 * without a user.
 */
#include "norvane/edit/mask_edit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <memory>
#include <stdexcept>

#include "norvane/edit/guard.h"
#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"

namespace norvane {
namespace {

struct Window {
    // Owns both boxes as their parent, so it must be declared before them.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    TNorvaneMaskEdit* edit = new TNorvaneMaskEdit(form.get());
    TNorvaneMaskEdit* other = new TNorvaneMaskEdit(form.get());
    Window() {
        edit->setObjectName("Print_date");
        other->move(0, 40);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        edit->setFocus();
        QApplication::processEvents();
    }
};

TEST(TNorvaneMaskEdit, DateMaskShowsBlanksAndKeepsLiterals) {
    Window w;
    // The mask has three fields: the pattern, 1 to keep the literals in the value, and a space as
    // the blank. Empty, it shows ten characters with just the two slashes filled.
    w.edit->SetEditMask("!99/99/9999;1; ");
    EXPECT_EQ(w.edit->EditText(), "  /  /    ");
    w.edit->SetText("15/03/2026");
    EXPECT_EQ(w.edit->EditText(), "15/03/2026");
    EXPECT_EQ(w.edit->Text(), "15/03/2026");

    // Typing goes over the blanks and past the literals.
    w.edit->SetText("");
    w.edit->setCursorPosition(0);
    // Eight digits fill ten positions, as the cursor steps over the slashes.
    QTest::keyClicks(QApplication::focusWidget(), "01022027");
    EXPECT_EQ(w.edit->EditText(), "01/02/2027");
    EXPECT_EQ(w.edit->Text(), "01/02/2027");

    // Letters never get in.
    w.edit->SetText("");
    w.edit->setCursorPosition(0);
    // The letters are dropped without moving the cursor, so 1 and 2 land in the first two
    // positions.
    QTest::keyClicks(QApplication::focusWidget(), "ab12");
    EXPECT_EQ(w.edit->Text(), "12/  /    ");
}

TEST(TNorvaneMaskEdit, ChangingTheMaskKeepsTheValue) {
    Window w;
    w.edit->SetText("2026-03-15");
    // The value already has its dashes where this mask puts them, so it fits unchanged; taking the
    // mask away again leaves the same text.
    w.edit->SetEditMask("!9999-99-99;1; ");
    EXPECT_EQ(w.edit->Text(), "2026-03-15");
    w.edit->SetEditMask("");
    EXPECT_EQ(w.edit->Text(), "2026-03-15");
}

TEST(TNorvaneMaskEdit, MaxLengthWithoutMask) {
    Window w;
    w.edit->SetMaxLength(4);
    w.edit->SetText("");
    QTest::keyClicks(QApplication::focusWidget(), "123456");
    EXPECT_EQ(w.edit->Text(), "1234");
    // 0 lifts the limit. The new digits follow the "1234" that was let in before.
    w.edit->SetMaxLength(0);
    QTest::keyClicks(QApplication::focusWidget(), "56");
    EXPECT_EQ(w.edit->Text(), "123456");
}

TEST(TNorvaneMaskEdit, KeyDownMayConsumeAKey) {
    Window w;
    std::vector<int> seen;
    w.edit->OnKeyDown = [&](QWidget*, int& key, Qt::KeyboardModifiers) {
        seen.push_back(key);
        // The handler sees the key first and may set it to 0, and then the box never inserts it:
        // "a" is in the list of seen keys but not in the text.
        if (key == Qt::Key_A) key = 0;
    };
    QTest::keyClicks(QApplication::focusWidget(), "xay");
    // Reported to the handler as Key_Return, so handlers need to test for one Enter only.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);  // keypad Enter
    EXPECT_EQ(w.edit->Text(), "xy");
    EXPECT_EQ(seen, (std::vector<int>{Qt::Key_X, Qt::Key_A, Qt::Key_Y, Qt::Key_Return}));
}

TEST(TNorvaneMaskEdit, ExitFiresOnFocusMovesNotOnWindowSwitches) {
    Window w;
    int exits = 0, enters = 0;
    w.edit->OnExit = [&](QWidget*) { ++exits; };
    w.other->OnEnter = [&](QWidget*) { ++enters; };
    // Another window taking the activation (a message box) is no exit.
    QDialog box;
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.hide();
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    EXPECT_EQ(exits, 0);
    // A move within the same window, by contrast, gives one exit here and one enter there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(QApplication::focusWidget(), w.other);
}

TEST(TNorvaneMaskEdit, HandlerExceptionsReachTheRouter) {
    Window w;
    std::string routed;
    // The router gets the exception as a pointer and has to rethrow it to read its message.
    auto previous = App().SetOnException([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            routed = ex.what();
        }
    });
    // Qt does not support exceptions passing through its event delivery, so the box must catch
    // this one before it leaves the handler.
    w.edit->OnKeyDown = [](QWidget*, int&, Qt::KeyboardModifiers) { throw std::runtime_error("boom"); };
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    // The lambda refers to a local string, so it must not stay installed after the test.
    App().SetOnException(previous);
    EXPECT_EQ(routed, "boom");
}

TEST(MessageBoxSeam, RecordsAndAnswersBoxesAndDialogs) {
    ui::ScriptedBoxes boxes;
    // Serves the first box only; the two boxes after it find no scripted answer left.
    boxes.answer(ui::No);
    EXPECT_EQ(ui::MessageBox(nullptr, QString("Delete?"), QString("Confirm"), ui::Icon::Question, ui::Yes | ui::No),
              ui::No);
    // Without a scripted answer: the default button, else the first one.
    EXPECT_EQ(ui::MessageBox(nullptr, std::string("Saved"), std::string("Info")), ui::Ok);
    // Yes comes first, but No is named as the default, and the default wins.
    EXPECT_EQ(ui::MessageBox(nullptr, QString("Again?"), QString(), ui::Icon::Question, ui::Yes | ui::No, ui::No),
              ui::No);
    ASSERT_EQ(boxes.count(), 3);
    EXPECT_EQ(boxes.boxes()[0].text, "Delete?");
    EXPECT_EQ(boxes.boxes()[0].caption, "Confirm");
    EXPECT_EQ(boxes.boxes()[0].icon, ui::Icon::Question);

    QDialog d;
    d.setObjectName("ErrorForm");
    EXPECT_EQ(ui::ExecModal(d), QDialog::Rejected);  // forgotten dialogs never hang
    // The value returned here becomes the result of the dialog.
    boxes.onDialog = [](QDialog&) { return std::optional<int>(QDialog::Accepted); };
    EXPECT_EQ(ui::ExecModal(d), QDialog::Accepted);
    // Dialogs are recorded by object name, whether the callback or the fallback ended them.
    EXPECT_EQ(boxes.dialogs(), (std::vector<QString>{"ErrorForm", "ErrorForm"}));
}

TEST(MessageBoxSeam, ButtonTextsFollowTheLanguage) {
    ui::SetBoxLanguage(2);
    EXPECT_EQ(ui::ButtonText(ui::Cancel), "Annuler");
    EXPECT_EQ(ui::ButtonText(ui::Retry), "&Réessayer");
    // The language is a global setting, so the test leaves it at 1 for those that follow.
    ui::SetBoxLanguage(1);
    EXPECT_EQ(ui::ButtonText(ui::Cancel), "Cancel");
    // With no Cancel button among them, No is what Escape means; a lone Ok is its own way out.
    EXPECT_EQ(ui::EscapeButton(ui::Yes | ui::No), ui::No);
    EXPECT_EQ(ui::EscapeButton(ui::Ok), ui::Ok);
}

}  // namespace
}  // namespace norvane
