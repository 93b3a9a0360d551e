/*
 * Gives a test an open client screen over a temporary company with three clients, and takes it
 * down afterwards. SetUp fills the company and calls Open, which prepares settings and link
 * record, then builds the data module, the error form and the screen, and waits until the screen
 * reports that it has started. Tests drive the screen with Key, Type and Focus and read the
 * outcome through State, Field, FocusName and the picker counters. The pickers are lambdas that
 * answer with fixture members, so a test sets those members before it triggers a pick.
 */
#pragma once
// The real client screen on a fresh company, offscreen: settings file,
// language tables loaded from the project's resources, link record, data
// module, error dialog, scripted message boxes and scripted pickers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "clmt/clmt_dm.h"
#include "clmt/clmt_frm.h"
#include "clmt/module_state.h"
#include "company_fixture.h"
#include "eventually.h"
#include "norvane/edit/message_box.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "screen_link.h"

class ClientScreen : public ::testing::Test {
protected:
    void SetUp() override {
        co.AddClient("C1", "Alpha");
        co.AddClient("C2", "Beta");
        co.AddClient("C3", "Gamma");
        Open(1, "EN", "N");
    }
    void TearDown() override { Close(); }

    // To reopen with other settings, call Close first: frm is a raw pointer that Open overwrites,
    // and a second SetOnException would put this fixture's own handler into previous.
    void Open(int language, const char* suffix, const char* intl) {
        LinkScreenToCompany(co.root, language, suffix, "Intl=" + std::string(intl) + "\nDateFmt=YYYY-MM-DD\n");
        // A recognisable value in the link: the scripted SelCustomer copies what arrives in this
        // slot to pickerOption, so a test can see what the screen passed on.
        norvane::frame::LinkSection().mut().PickerOption[0] = 7;

        dm = std::make_unique<norvane::clmt::Tclmt_dm>();
        errorForm = std::make_unique<norvane::frame::TErrorForm>();
        norvane::clmt::ErrorForm() = errorForm.get();
        frm = new norvane::clmt::Tclmt_frm(*dm);
        frm->Pickers = Scripted();
        // The null check covers the stretch in Close after frm is cleared and before the earlier
        // handler is back.
        previous = norvane::App().SetOnException([this](std::exception_ptr e) {
            if (frm) frm->OnAppException(e);
        });
        frm->show();
        frm->activateWindow();
        // Key and Type send to the application's focus widget, and there is none until a window of
        // this program is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(frm));
        ASSERT_TRUE(norvane::testing_support::Eventually([this] { return frm->Started(); }));
        QApplication::processEvents();
    }

    // Takes down in reverse: the screen was built on *dm, so it goes first, and the global
    // ErrorForm pointer is cleared before the form it points to dies. A test may call this itself;
    // the call from TearDown then finds only null pointers to delete.
    void Close() {
        delete frm;
        frm = nullptr;
        dm.reset();
        norvane::clmt::ErrorForm() = nullptr;
        errorForm.reset();
        norvane::App().SetOnException(previous);
        // This flag is global, so left set it would carry over into the next test.
        norvane::frame::ExceptionSeen() = false;
    }

    // The lambdas capture the fixture and read its members when called, so an answer can still be
    // changed after the screen has opened.
    norvane::clmt::PickerCalls Scripted() {
        norvane::clmt::PickerCalls p;
        p.SelCustomer = [this](norvane::TLinkSection l) {
            pickerOption = l.PickerOption[0];
            ++pickerCalls;
            return customer;
        };
        p.SelZone = [this](norvane::TLinkSection) {
            ++pickerCalls;
            return zone;
        };
        p.SelPayCond = [this](norvane::TLinkSection) {
            ++pickerCalls;
            return terms;
        };
        p.SelRep = [this](norvane::TLinkSection) {
            ++pickerCalls;
            return rep;
        };
        p.SelLedger = [this](norvane::TLinkSection) {
            ++pickerCalls;
            return ledger;
        };
        p.HopList = [this](norvane::TLinkSection) { ++pickerCalls; };
        return p;
    }

    QWidget* Focused() const { return QApplication::focusWidget(); }
    std::string FocusName() const { return Focused() ? Focused()->objectName().toStdString() : ""; }
    // The focus reaches the control of that name (it may move through the event loop).
    ::testing::AssertionResult FocusComesTo(const std::string& name) {
        return norvane::testing_support::EventuallyEq([this] { return FocusName(); }, name);
    }
    // That many message boxes have been shown.
    ::testing::AssertionResult BoxesShown(int count) {
        return norvane::testing_support::EventuallyEq([this] { return boxes.count(); }, count);
    }
    // Press and release of one key on the focused control, as the keyboard sends them.
    void Key(int key) {
        // Only Return and Tab carry a character here; printable characters go through Type.
        QString text;
        if (key == Qt::Key_Return) text = QStringLiteral("\r");
        if (key == Qt::Key_Tab) text = QStringLiteral("\t");
        QWidget* target = Focused();
        ASSERT_NE(target, nullptr);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        // The focus is looked up again because the press may have moved it, as Tab does; the
        // release belongs to the control that has it now.
        if (QWidget* now = Focused()) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(now, &release);
        }
        QApplication::processEvents();
    }
    // Typed characters, accented ones included.
    void Type(const QString& text) {
        for (QChar c : text) {
            // Letters share one key code for both cases: 'a' and 'A' both give 65, and only the
            // event's text differs. An 'é' is above 127, so it goes out as Key_unknown with the
            // character in the text.
            const int key = c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Focused(), &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QApplication::sendEvent(Focused(), &release);
        }
        QApplication::processEvents();
    }
    void Focus(QWidget* w) {
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    norvane::db::DataSetState State() const { return dm->Table1.State(); }
    std::string Field(const char* name) const { return dm->Table1.FieldByName(name).AsString(); }

    // Declared first and so destroyed last, after the objects that work on the company.
    TempCompany co;
    std::unique_ptr<norvane::clmt::Tclmt_dm> dm;
    std::unique_ptr<norvane::frame::TErrorForm> errorForm;
    norvane::clmt::Tclmt_frm* frm = nullptr;
    norvane::ui::ScriptedBoxes boxes;
    norvane::ExceptionHandler previous;
    std::string customer, zone, rep;
    std::int32_t terms = 0, ledger = 0;
    int pickerCalls = 0;
    // Stays -1 until SelCustomer is called.
    int pickerOption = -1;
};
