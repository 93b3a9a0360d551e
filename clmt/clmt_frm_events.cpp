// Tclmt_frm: start-up, the switch between browsing and changing, the client
// code box, the keys, the bottom bar, and the leave checks and pickers of the
// coded boxes.
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cstring>

#include "clmt/clmt_dm.h"
#include "clmt/clmt_frm.h"
#include "clmt/field_checks.h"
#include "clmt/find_hop_list.h"
#include "clmt/module_state.h"
#include "clmt/pick_lists.h"
#include "norvane/data/connections.h"
#include "norvane/edit/accessible.h"
#include "norvane/edit/data_source.h"
#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/guard.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/edit/message_box.h"
#include "norvane/edit/translate.h"
#include "norvane/frame/CurrencyUnit.h"
#include "norvane/frame/GetRegIntl.h"
#include "norvane/frame/LockWait.h"
#include "norvane/frame/OpenTable_U.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/date.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/smtp/mail_address.h"

namespace norvane::clmt {

using norvane::NavigateBtn;
using norvane::TNorvaneDBEdit;
using norvane::db::DataSetState;
namespace ui = norvane::ui;
namespace frame = norvane::frame;

namespace {

// True only in the two states where the table holds an unsaved record. The leave checks, the Enter
// key and the bill-to picker all test it first, because a field may only be written while a record
// is being added or changed.
bool Changing(DataSetState s) { return s == DataSetState::Insert || s == DataSetState::Edit; }

// 1 means English. ShowNotice and ApplyIntlLabels treat every other value as French.
int Language() { return frame::LinkSection().get().Language; }

// The controls Enter, Up and Down move between while a client is changed: the
// boxes one types into and the bound check boxes; plain lists and the copies
// box are left to the mouse and Tab.
bool TakesEnterFocus(QWidget* w) {
    using K = norvane::ControlKind;
    switch (norvane::KindOf(w)) {
        case K::Edit:
        case K::DBEdit:
        case K::DBComboBox:
        case K::DBCheckBox:
        case K::DBListBox:
        case K::DBLookupListBox:
        case K::DBLookupComboBox:
        case K::MaskEdit:
        case K::DBMemo:
            // The text part of a spin box is itself an edit, so the parent test keeps it out;
            // without that test Enter would stop inside the copies box.
            return w->parentWidget() && !qobject_cast<QAbstractSpinBox*>(w->parentWidget());
        default:
            return false;
    }
}

// Link record for a picker call: the module's copy, whole.
norvane::TLinkSection Link() { return frame::LinkSection().get(); }

}  // namespace

// Hooks the handlers to the controls. Boxes that share a handler rely on the sender argument to
// tell them apart, and F2 in a coded box opens the same picker as the button beside it.
void Tclmt_frm::WireEvents() {
    keyPreview_ = std::make_unique<norvane::KeyPreview>(
        this, [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });

    // Kept in a member as well as on the box, because DBNavigator1Click takes the handler off for
    // a moment and must be able to put the same one back.
    editAccountExit_ = [this](QWidget*) { Edit_accountExit(); };
    Edit_account->OnExit = editAccountExit_;
    Edit_account->OnDblClick = [this](QWidget*) { Edit_accountDblClick(); };
    NorvaneDBEdit10->OnEnter = [this](QWidget*) { NorvaneDBEdit10Enter(); };

    NorvaneDBEdit19->OnExit = [this](QWidget*) { NorvaneDBEdit19Exit(); };
    NorvaneDBEdit14->OnExit = [this](QWidget*) { NorvaneDBEdit14Exit(); };
    NorvaneDBEdit18->OnExit = [this](QWidget*) { NorvaneDBEdit18Exit(); };
    NorvaneDBEdit23->OnExit = [this](QWidget*) { NorvaneDBEdit23Exit(); };
    NorvaneDBEdit13->OnExit = [this](QWidget*) { NorvaneDBEdit13Exit(); };
    // The three ledger account boxes share one leave check and one key handler; the sender's
    // DataField later tells which account is meant.
    for (TNorvaneDBEdit* e : {NorvaneDBEdit24, NorvaneDBEdit25, NorvaneDBEdit28}) {
        e->OnExit = [this](QWidget* s) { NorvaneDBEdit24Exit(s); };
        e->OnKeyDown = [this](QWidget* s, int& key, Qt::KeyboardModifiers) { NorvaneDBEdit24KeyDown(s, key); };
    }
    // Builds a key handler around a picker. The picker is captured by value because the handler
    // lives on in the box long after this local lambda is gone.
    auto f2 = [](std::function<void()> picker) {
        return [picker](QWidget*, int& key, Qt::KeyboardModifiers) {
            if (key == Qt::Key_F2) picker();
        };
    };
    NorvaneDBEdit19->OnKeyDown = f2([this] { BitBtn1Click(); });
    NorvaneDBEdit14->OnKeyDown = f2([this] { BitBtn2Click(); });
    NorvaneDBEdit18->OnKeyDown = f2([this] { BitBtn3Click(); });
    NorvaneDBEdit23->OnKeyDown = f2([this] { BitBtn4Click(); });

    // The function is copied into the connection, so the temporary lambdas passed below may safely
    // go out of scope.
    auto click = [this](QAbstractButton* b, std::function<void()> fn) {
        ui::GuardedConnect(b, &QAbstractButton::clicked, this, [fn](bool) { fn(); });
    };
    click(Search_btn, [this] { Search_btnClick(); });
    click(BitBtn1, [this] { BitBtn1Click(); });
    click(BitBtn2, [this] { BitBtn2Click(); });
    click(BitBtn3, [this] { BitBtn3Click(); });
    click(BitBtn4, [this] { BitBtn4Click(); });
    // The button is captured by value: b changes on every turn of the loop and is gone when the
    // click comes.
    for (QPushButton* b : {BitBtn5, BitBtn6, BitBtn7}) click(b, [this, b] { BitBtnLedgerClick(b); });
    click(SpeedButton1, [this] { SpeedButton1Click(); });
    click(SpeedButton2, [this] { SpeedButton2Click(); });
    click(SpeedButton3, [this] { SpeedButton3Click(); });
    click(Help_btn, [this] { Help_btnClick(); });
    click(Exit_btn, [this] { Exit_btnClick(); });
    DBNavigator1->OnClick = [this](norvane::TDBNavigator*, NavigateBtn b) { DBNavigator1Click(b); };
    // A save or a deletion that meets another user's lock waits for it rather
    // than failing with the clerk's entries.
    DBNavigator1->RunAction = [this](NavigateBtn b, const std::function<void()>& call) {
        // The navigator hands over its action as a call. Posting and deleting are the two that
        // write, so only they go through the waiting versions; moving, adding, editing and
        // cancelling run directly.
        if (b == NavigateBtn::nbPost)
            SaveWaitingOutLocks(call);
        else if (b == NavigateBtn::nbDelete)
            DeleteWaitingOutLocks(call);
        else
            call();
    };
    // Lets eventFilter see the terms box lose focus before the box itself does. When it returns
    // true the box never receives the event, so letters are answered there instead of reaching the
    // number field.
    NorvaneDBEdit18->installEventFilter(this);
}

// ---- start-up ----------------------------------------------------------------

bool Tclmt_frm::event(QEvent* e) {
    // The base class handles the event first and its answer is what is returned; the work below is
    // an addition and never swallows an event.
    const bool done = QDialog::event(e);
    // Activation comes again each time the clerk returns to the window, so started_ limits the
    // start-up to the first one.
    if (e->type() == QEvent::WindowActivate && !started_) norvane::App().Guard([this] { FormActivate(); });
    // A caption or a list changed what the page needs: room for it.
    if (e->type() == QEvent::LayoutRequest && started_) {
        // Grows only when the contents need more than the window has in at least one direction.
        // With a hint of 820 by 600 and a window of 800 by 640 the width calls for it; a window
        // that is already large enough is left at the size the clerk gave it.
        const QSize wanted = sizeHint();
        if (wanted.width() > width() || wanted.height() > height()) GrowToContents();
    }
    return done;
}

void Tclmt_frm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window manager may never hand the screen the activation (a display
    // without one, say); start up once the window is on screen either way.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop after the show event has returned. If the activation came
        // first, started_ is already true and nothing happens here.
        if (!started_) norvane::App().Guard([this] { FormActivate(); });
    });
}

// Runs the start-up once, whether the activation or the timer of showEvent gets here first. The
// order counts: captions, then company defaults, then tables, then the lists filled from those
// tables, and last the window size.
void Tclmt_frm::FormActivate() {
    if (started_) return;
    // Set before the work starts, because a message box shown during start-up can activate the
    // window again and would otherwise begin a second start-up inside the first.
    started_ = true;
    auto& link = frame::LinkSection();

    // Texts first: a missing language table stops the start-up here.
    norvane::TranslateForm(this, norvane::LanguageTableName("clmt", norvane::LinkSuffix(link.get())));
    ApplyIntlLabels();
    // Comes after the captions are in place, since it appends its star to the text a label has at
    // that moment; a caption set later would wipe the star out.
    MarkRequiredBoxes();
    norvane::NameControlsForAssistiveTools(this);

    // Takes the link record in its changeable form, so it has to run before the status bar, the
    // help file and the tables, which all read that record.
    frame::ApplyCompanyDefaults(link);
    frame::InitStatusBar(*StatusBar1, link.get());
    frame::SetHelpFile(link.get());

    OpenTables();

    // The names are read once into the list and the table is closed straight away. If the table
    // could not be opened, the list simply stays empty.
    Format->clear();
    if (dm_.fafrm1.Active()) {
        for (dm_.fafrm1.First(); !dm_.fafrm1.Eof(); dm_.fafrm1.Next())
            Format->addItem(QString::fromStdString(dm_.fafrm1.FieldByName("Name").AsString()));
        dm_.fafrm1.Close();
    }
    // Qt selects the first entry by itself when items are added to an empty combo box; -1 puts it
    // back to nothing chosen.
    Format->setCurrentIndex(-1);

    FocusNavigator();
    // The code box is left out of this switch, so it stays usable and can take the focus on the
    // next line.
    Set_Fields_State(false);
    Edit_account->setFocus(Qt::OtherFocusReason);
    Edit_desc->setEnabled(false);

    FillLists();
    // A hop list that is already on screen must not be opened a second time from here.
    if (IsHopListOpen()) SpeedButton3->setEnabled(false);
    // The bill-to button stays off with the other boxes' buttons: it only
    // acts while a client is added or changed.
    Search_btn->setEnabled(!ClientPickerOpen());
    // The move hook ran while the lists were still empty; show this client's values now.
    if (dm_.Table1.Active() && !dm_.Table1.IsEmpty()) dm_.Table1AfterScroll(dm_.Table1);
    // Last, when captions, marks and lists have their final texts and the size they need is known.
    GrowToContents();
}

// Acts only on Y or y, the counterpart of the N or n for which MarkRequiredBoxes marks the postal
// code. Any other setting leaves the captions alone and the postal code unmarked. In French only
// the two tax boxes change; the remaining labels keep their translated text.
void Tclmt_frm::ApplyIntlLabels() {
    const std::string intl = norvane::frame::ReadIntlSetting();
    if (intl != "y" && intl != "Y") return;
    if (Language() == 1) {
        Label27->setText(QStringLiteral("State"));
        Label29->setText(QStringLiteral("Zip code"));
        DBCheckBox1->setText(QStringLiteral("Charge tax 1"));
        DBCheckBox2->setText(QStringLiteral("Charge tax 2"));
        Label31->setText(QStringLiteral("Date last NSF check"));
    } else {
        DBCheckBox1->setText(QStringLiteral("Charger taxe 1"));
        DBCheckBox2->setText(QStringLiteral("Charger taxe 2"));
    }
}

void Tclmt_frm::OpenTables() {
    const auto& link = frame::LinkSection().get();
    // The database and the directories must be set before the loop below, as the tables are opened
    // from the places named here.
    norvane::data::SetupClmtDatabase(dm_.Database1, link);
    dm_.PointAt(norvane::data::CompanyDirectory(link), norvane::data::SharedDirectory(link));
    // Each open reports its own failure; the others are still tried.
    auto* mainWindow = static_cast<QWidget*>(norvane::App().MainWindow());
    for (norvane::db::Table* t : dm_.OpenOrder()) frame::OpenTable(*t, link.Language, mainWindow);
}

// Fills the price list and currency boxes from the control tables, then shows the current client's
// choices in them. Both lists are cut back first, so a second call does not double the entries.
void Tclmt_frm::FillLists() {
    ComboBox1->clear();
    std::vector<std::string> names;
    // Price list names are spread over two tables: 1 to 5 come from Table4 and 6 to 9 from Table3.
    for (int i = 1; i <= 5; ++i) names.push_back(dm_.ControlText(dm_.Table4, "Ctrl_pl_name" + std::to_string(i)));
    for (int i = 6; i <= 9; ++i) names.push_back(dm_.ControlText(dm_.Table3, "Ivctrl_pl_name" + std::to_string(i)));
    for (const auto& n : NonEmptyNames(names)) ComboBox1->addItem(QString::fromStdString(n));

    while (ComboBox2->count() > 1) ComboBox2->removeItem(ComboBox2->count() - 1);
    // One sign for each currency number, held at number minus one.
    std::string signs[4];
    for (int i = 1; i <= 4; ++i) {
        const std::string n = "Ctrl_curr" + std::to_string(i);
        const std::string name = dm_.ControlText(dm_.Table4, n + "_name");
        if (!name.empty()) ComboBox2->addItem(QString::fromStdString(name));
        // Stored even when the name is empty and no entry was added, so each sign stays with its
        // own number: with no name for currency 2, its sign still lands in signs[1] and the sign
        // of currency 3 in signs[2].
        signs[i - 1] = dm_.ControlText(dm_.Table4, n + "_sign");
    }
    // Only now, because an index can be selected only once its entry exists.
    SelectListsOfCurrent();
    frame::read_currency_settings(signs[0], signs[1], signs[2], signs[3]);
    // A closed table, a missing field, an empty table and a client without a currency all end up
    // as currency 0.
    auto* cur = dm_.Table1.Active() ? dm_.Table1.FindField("Cli_currency") : nullptr;
    DisplayCurrencyChanged(cur && !dm_.Table1.IsEmpty() && !cur->IsNull() ? cur->AsInteger() : 0);
}

// Sets both lists to the values stored for the client on screen, or to nothing chosen when there
// is no client. Call it after a move and after the lists have been refilled.
void Tclmt_frm::SelectListsOfCurrent() {
    auto& t = dm_.Table1;
    if (!t.Active() || t.IsEmpty()) {
        SetPriceListIndex(-1);
        SetCurrencyIndex(-1);
        return;
    }
    const auto& pl = t.FieldByName("Cli_price_list");
    const auto& cu = t.FieldByName("Cli_currency");
    // Price lists are numbered from 1 and list entries from 0, so price list 3 selects index 2.
    // Currencies are numbered from 0 and need no shift: currency 2 selects index 2, entry 0 being
    // the one FillLists never removes.
    SetPriceListIndex(pl.IsNull() ? -1 : pl.AsInteger() - 1);
    SetCurrencyIndex(cu.IsNull() ? -1 : cu.AsInteger());
}

// Recognises an open client picker by its window title. The Search and bill-to buttons are enabled
// from this answer, so that a second picker is not started beside the first.
bool Tclmt_frm::ClientPickerOpen() const {
    try {
        return IsWindowOpen(Message(msg::kClientPickerTitle));
    } catch (const norvane::EListError&) {
        // Without the picker's title no open picker can be recognised.
        return false;
    }
}

// A line that is not there is reported as EListError. LineOrEmpty and ClientPickerOpen catch it;
// ShowMessage lets it through to its caller.
std::string Tclmt_frm::Message(int n) const { return norvane::MessageLine(IntlStrings1, n); }

// ---- modes -----------------------------------------------------------------

void Tclmt_frm::Set_Fields_State(bool enabled) {
    using K = norvane::ControlKind;
    // Walks the controls at every depth. The code box is skipped because its state does not follow
    // the others: it is open while browsing and adding, and closed while changing. Callers
    // therefore set it themselves.
    for (QWidget* w : findChildren<QWidget*>()) {
        // Only the designed components: a list's or spin box's inner parts follow it.
        if (w->objectName().isEmpty() || w == Edit_account || w == IntlStrings1) continue;
        bool take = false;
        switch (norvane::KindOf(w)) {
            case K::DBEdit:
            case K::MaskEdit:
            case K::DBText:
            case K::DBMemo:
            case K::DBCheckBox:
            case K::DBListBox:
            case K::DBComboBox:
            case K::Edit:
            case K::Memo:
            case K::CheckBox:
            case K::RadioButton:
            case K::ListBox:
            case K::ComboBox:
            case K::GroupBox:
            case K::SpinEdit:
                take = true;
                break;
            case K::Button:
                // Of the buttons only those carrying the bitmapButton property follow the boxes;
                // the others keep working in both modes.
                take = w->property("bitmapButton").toBool();
                break;
            default:
                break;
        }
        if (take) w->setEnabled(enabled);
    }
}

// Brings the screen in line with the navigator button. Editing locks the code and starts in the
// description, adding starts in the code box, and every other button, moves included, returns to
// the browsing layout.
void Tclmt_frm::DBNavigator1Click(NavigateBtn button) {
    switch (button) {
        case NavigateBtn::nbEdit:
            // Disabling the code box below pushes the focus out of it, which would run
            // Edit_accountExit. With the table in Edit, that handler takes the code for a client
            // to go to, cancels the edit just begun and starts another, so it is taken off until
            // the focus has settled.
            Edit_account->OnExit = nullptr;
            Set_Fields_State(true);
            Edit_account->setEnabled(false);
            Search_btn->setEnabled(false);
            ShowPage(Page::General);
            Edit_desc->setFocus(Qt::OtherFocusReason);
            Edit_account->OnExit = editAccountExit_;
            // Must follow Set_Fields_State, which switches the boxes' buttons on together; done
            // earlier, it would be overridden while a client picker is open.
            BitBtn4->setEnabled(!ClientPickerOpen());
            break;
        case NavigateBtn::nbInsert:
            Edit_account->setEnabled(true);
            Search_btn->setEnabled(false);
            Set_Fields_State(true);
            ShowPage(Page::General);
            // Here the exit handler stays on: leaving the code box is the step that checks the new
            // code and moves on to the description.
            Edit_account->setFocus(Qt::OtherFocusReason);
            BitBtn4->setEnabled(!ClientPickerOpen());
            break;
        default:
            Set_Fields_State(false);
            Edit_account->setEnabled(true);
            Edit_account->setFocus(Qt::OtherFocusReason);
            Search_btn->setEnabled(!ClientPickerOpen());
            break;
    }
}

// ---- the client code box -------------------------------------------------------

void Tclmt_frm::Edit_accountExit() {
    // The table's state decides what the code means: in Edit it names a client to go to, in Insert
    // it is the code of the new client. While browsing, leaving the box does nothing.
    auto& t = dm_.Table1;
    if (t.State() == DataSetState::Edit) {
        // The user typed a code while browsing, which started an edit of the
        // client on screen: the code names the client to go to, not a new code.
        const std::string code = Edit_account->Text();
        if (dm_.Refs().ClientExists(code)) {
            // Drops the edit that typing had started before moving, so the typed code is not saved
            // as a change to the client that was on screen. The code was copied beforehand because
            // the box may show the old one again after this.
            t.Cancel();
            t.FindKey({norvane::db::Value(code)});
            SelectListsOfCurrent();
            try {
                t.Edit();
            } catch (const norvane::EAbort&) {
                // Another user is changing that client: it stays on screen, browsed.
                Edit_account->setFocus(Qt::OtherFocusReason);
                Edit_account->SelectAll();
                // Passing the abort on also skips the lines below, so the boxes stay closed for a
                // client that could not be taken.
                throw;
            }
            Edit_account->setEnabled(false);
            Search_btn->setEnabled(false);
            Set_Fields_State(true);
            Edit_desc->setFocus(Qt::OtherFocusReason);
        } else {
            InfoMessage(msg::kCodeBoxOpen);
            // Back to browsing the client that was on screen; the clerk can type another code at
            // once.
            t.Cancel();
            Edit_account->setFocus(Qt::OtherFocusReason);
        }
    } else if (t.State() == DataSetState::Insert) {
        // Writes the box into the record first, because the code is read back from the field
        // below.
        Edit_account->UpdateData();
        // A new client starts with both taxes charged. If the code turns out to belong to an
        // existing client, the Cancel below throws these two values away with the rest of the
        // insert.
        t.FieldByName("Cli_tax_fed").SetAsBoolean(true);
        t.FieldByName("Cli_tax_pro").SetAsBoolean(true);
        const std::string code = t.FieldByName("Cli_code").AsString();
        // An empty code is not looked up; the clerk can go on and the save checks deal with it.
        if (!code.empty() && dm_.Refs().ClientExists(code)) {
            // An existing client: change it rather than make a duplicate.
            t.Cancel();
            t.FindKey({norvane::db::Value(code)});
            SelectListsOfCurrent();
            t.Edit();
            Edit_account->setEnabled(false);
            Search_btn->setEnabled(false);
        }
        Set_Fields_State(true);
        BitBtn4->setEnabled(!ClientPickerOpen());
        Edit_desc->setFocus(Qt::OtherFocusReason);
    }
}

// Going to another client ends a pending change the way any move does: saved
// (through the save checks) when something was changed, dropped otherwise.
void Tclmt_frm::EndPendingChange() {
    auto& t = dm_.Table1;
    if (!Changing(t.State())) return;
    // What is still in the focused box reaches the record here, so that Modified takes it into
    // account. A text the field refuses raises an error and the caller's move does not happen.
    DataSource1->UpdateRecord();
    if (t.Modified())
        SaveWaitingOutLocks([&t] { t.Post(); });
    else
        t.Cancel();
}

// Moves to another client once any pending change has been settled. A refused or abandoned save
// leaves by exception before the move, so the clerk stays on the record with its entries.
void Tclmt_frm::GoToClient(const std::string& code) {
    auto& t = dm_.Table1;
    EndPendingChange();
    // Keeps the bound controls still during the search. It has to be paired with EnableControls on
    // both ways out, or the screen would stop following the table.
    t.DisableControls();
    try {
        t.FindKey({norvane::db::Value(code)});
    } catch (...) {
        t.EnableControls();
        throw;
    }
    t.EnableControls();
}

void Tclmt_frm::Edit_accountDblClick() {
    // An empty code means nothing was chosen. Unlike Search_btnClick, this passes the picker
    // options of the link record on as they stand.
    const std::string code = Pickers.SelCustomer(Link());
    if (!code.empty()) GoToClient(code);
}

void Tclmt_frm::Search_btnClick() {
    auto& link = frame::LinkSection();
    std::uint8_t saved[4];
    std::memcpy(saved, link.get().PickerOption, 4);
    // Cleared before Link() copies the record for the picker; cleared later, the copy would still
    // carry the old options.
    std::memset(link.mut().PickerOption, 0, 4);
    // Puts the four option bytes back when the method ends, also when the picker or the move to
    // the client throws.
    struct Restore {
        norvane::LinkSectionCopy& link;
        std::uint8_t* saved;
        ~Restore() { std::memcpy(link.mut().PickerOption, saved, 4); }
    } restore{link, saved};

    // While a client is being added no other may be fetched, and only the focus goes back to the
    // code box.
    if (dm_.Table1.State() != DataSetState::Insert) {
        const std::string code = Pickers.SelCustomer(Link());
        if (!code.empty()) {
            GoToClient(code);
            // Runs the work for the new record now that the controls are enabled again, then
            // brings the two unbound lists up to date.
            dm_.Table1AfterScroll(dm_.Table1);
            SelectListsOfCurrent();
        }
    }
    Edit_account->setFocus(Qt::OtherFocusReason);
}

void Tclmt_frm::NorvaneDBEdit10Enter() {
    auto& t = dm_.Table1;
    auto& f = t.FieldByName("Cli_date_created");
    // Offers today's date only when the field is empty or holds date 0, so the date of an existing
    // client is never replaced.
    if (Changing(t.State()) && (f.IsNull() || f.AsDate() == 0)) f.SetAsDate(norvane::Today());
}

// ---- keys ----------------------------------------------------------------------

void Tclmt_frm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    // F1 is the Help button's key in every mode and every box.
    if (key == Qt::Key_F1) {
        // A key set to 0 counts as used and goes no further.
        key = 0;
        Help_btnClick();
        return;
    }
    // The navigator's keys work from any box, as its buttons take no focus.
    if (DBNavigator1->TakeKey(key, shift)) {
        key = 0;
        return;
    }
    auto& t = dm_.Table1;
    // While browsing, the arrow and page keys walk through the clients, so Up and PageUp do the
    // same thing. Other keys are left unchanged for the box that has the focus.
    if (t.Active() && t.State() == DataSetState::Browse) {
        switch (key) {
            case Qt::Key_F2:
                Search_btnClick();
                break;
            case Qt::Key_Up:
            case Qt::Key_PageUp:
                DBNavigator1->BtnClick(NavigateBtn::nbPrior);
                break;
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                DBNavigator1->BtnClick(NavigateBtn::nbNext);
                break;
            case Qt::Key_Home:
                DBNavigator1->BtnClick(NavigateBtn::nbFirst);
                break;
            case Qt::Key_End:
                DBNavigator1->BtnClick(NavigateBtn::nbLast);
                break;
            case Qt::Key_Insert:
                DBNavigator1->BtnClick(NavigateBtn::nbInsert);
                break;
            default:
                break;
        }
        return;
    }
    if (Changing(t.State()) && dm_.Database1.InTransaction()) {
        // A reference to the shared flag, not a copy, since it is cleared below. OnAppException
        // sets it: if Enter follows an error, that key press does not move the focus but clears
        // the flag, and the next Enter moves again.
        bool& seen = frame::ExceptionSeen();
        const bool moves = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down || key == Qt::Key_Up;
        // In the memo Enter starts a new line and the arrows move between lines, so there they
        // keep their usual work.
        if (!seen && moves && QApplication::focusWidget() != DBMemo1) {
            norvane::FocusNextControl(this, key != Qt::Key_Up, &TakesEnterFocus);
            key = 0;
        }
        seen = false;
    }
}

// Receives the errors nothing else handled. Lock conflicts get a plain message, the rest go to the
// error form, and without an error form only the flag for FormKeyDown is set.
void Tclmt_frm::OnAppException(std::exception_ptr e) {
    // A lock met outside the waits (another user took the client between our
    // look and our edit) only refuses the edit: the screen stays, browsing.
    if (frame::IsLockConflict(e)) {
        auto& t = dm_.Table1;
        // Only a transaction with no unsaved record behind it is rolled back; one that belongs to
        // a pending change stays open for its save or cancel.
        if (t.Active() && !Changing(t.State()) && dm_.Database1.InTransaction()) dm_.Database1.Rollback();
        frame::ExceptionSeen() = true;
        ShowMessage(msg::kClientHeld, Box::Information);
        return;
    }
    if (frame::TErrorForm* errors = ErrorForm()) {
        frame::OnAppException(e, *errors, this, keyPreview_.get());
        return;
    }
    frame::ExceptionSeen() = true;
}

// ---- bottom bar ------------------------------------------------------------------

void Tclmt_frm::SpeedButton1Click() {
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
        ShowNotice("No printer is installed: the screen cannot be printed.",
                   "Aucune imprimante n'est installée : l'écran ne peut pas être imprimé.");
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    const QPixmap picture = grab();
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowNotice("The printer cannot be opened.", "L'imprimante ne peut pas être ouverte.");
        return;
    }
    const QRect page = painter.viewport();
    QSize size = picture.size();
    // Fits the picture to the page without distorting it. A picture of 800 by 600 on a page of
    // 4800 by 6400 is enlarged 6 times, the width being the tighter limit, and prints as 4800 by
    // 3600 from the top left corner.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), picture);
    painter.end();
}

void Tclmt_frm::SpeedButton2Click() {
    // Every address of the box, without the names (a link holds addresses only);
    // a box that is not a list of addresses goes as typed.
    const std::string email = dm_.Table1.Active() ? dm_.Table1.FieldByName("Cli_email").AsString() : "";
    // With the table closed the address is empty and the mail program opens without a recipient.
    // Tolerant mode lets QUrl mend stray characters instead of rejecting the link.
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("mailto:") + smtp::MailtoRecipients(QString::fromStdString(email)), QUrl::TolerantMode));
}

void Tclmt_frm::SpeedButton3Click() {
    Pickers.HopList(Link());
    // The navigation window may have installed its own handler while it ran.
    norvane::App().SetOnException([this](std::exception_ptr e) { OnAppException(e); });
}

void Tclmt_frm::Help_btnClick() {
    // The help of a screen is a folder of pages named after their topics.
    const QString base = QString::fromStdString(norvane::App().HelpFile());
    QString page;
    // The first file that exists wins, the screen's own page before the general ones. For a base
    // of help/clmt the order is help/clmt/201.html, help/clmt/201.htm, help/clmt.html and
    // help/clmt/index.html.
    for (const QString& candidate : {base + QStringLiteral("/201.html"), base + QStringLiteral("/201.htm"),
                                     base + QStringLiteral(".html"), base + QStringLiteral("/index.html")}) {
        if (QFileInfo::exists(candidate)) {
            page = candidate;
            break;
        }
    }
    if (page.isEmpty()) {
        ShowNotice("The help file " + base.toStdString() + " cannot be found.",
                   "Le fichier d'aide " + base.toStdString() + " est introuvable.");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void Tclmt_frm::Exit_btnClick() {
    // Exit is a way of closing like any other: a client with entries is saved
    // or dropped as the clerk answers, or the screen stays.
    if (!MayClose()) return;
    // Taken off before the Cancel below, so the after-cancel work does not run on a screen that is
    // going away.
    dm_.DetachAfterCancel();
    // MayClose can agree while a change is still pending, namely when the screen closes because of
    // an error; that change is dropped here.
    if (Changing(dm_.Table1.State())) dm_.Table1.Cancel();
    dm_.CloseAll();
    // This passes through closeEvent and so asks MayClose again. The table is closed by then,
    // which it accepts at once, so the clerk is not asked twice.
    close();
}

// ---- messages --------------------------------------------------------------------

void Tclmt_frm::ShowMessage(int line, Box how) {
    ui::MessageBox(this, QString::fromStdString(Message(line)), QString::fromStdString(norvane::App().Title()),
                   how == Box::Information ? ui::Icon::Information : ui::Icon::None, ui::Ok);
}

void Tclmt_frm::InfoMessage(int line) { ShowMessage(line, Box::Information); }

// Both texts come from the caller and not from the language table, so these notices do not depend
// on a message line being there.
void Tclmt_frm::ShowNotice(const std::string& english, const std::string& french) {
    ui::MessageBox(this, QString::fromStdString(Language() == 1 ? english : french),
                   QString::fromStdString(norvane::App().Title()), ui::Icon::Warning, ui::Ok);
}

// ---- leave checks of the coded boxes ---------------------------------------------

norvane::db::Field& Tclmt_frm::FieldOf(const char* name) const { return dm_.Table1.FieldByName(name); }

// Decides whether a coded box may be left unchecked. It relies on the focus having already moved:
// the focused widget is the one the clerk is going to, and its own picker, the exit button or a
// control with the quiet tag can each excuse the box.
bool Tclmt_frm::LeaveSkipped(int which) const {
    const QWidget* next = QApplication::focusWidget();
    if (!Changing(dm_.Table1.State())) return true;
    const auto box = static_cast<CodedBox>(which);
    const QWidget* ownPicker = box == CodedBox::SalesRep    ? BitBtn1
                               : box == CodedBox::Territory ? BitBtn2
                               : box == CodedBox::Terms     ? BitBtn3
                                                            : nullptr;
    NextControl to;
    // The test for a null next matters: bill-to and account boxes have no picker here, so with no
    // focused widget two null pointers would compare equal and pass for a picker.
    to.ownPicker = next && next == ownPicker;
    to.exit = next && next == Exit_btn;
    to.quiet = next && next->property("tag").toInt() == kQuietTag;
    return LeaveCheckSkipped(box, to);
}

namespace {

// A leave check runs when the focus is already on its way to the next control.
// Taking it back must not run that control's own leave check: the user never
// reached it, and two boxes that both fail would hand the focus to each other
// without end.
void TakeFocusBack(QWidget* box) {
    // Has to live until setFocus has returned, as the other control loses the focus during that
    // call.
    norvane::FocusBounce bounce;
    box->setFocus(Qt::OtherFocusReason);
}

// Carries out the verdict of a leave check. A negative line means no message. The message comes
// before the focus change, so the box gets the focus after the dialog has closed.
void Apply(Tclmt_frm& frm, const LeaveVerdict& v, QWidget* box) {
    if (v.messageLine >= 0)
        norvane::ui::MessageBox(&frm, QString::fromStdString(frm.Message(v.messageLine)),
                                QString::fromStdString(norvane::App().Title()), norvane::ui::Icon::Information,
                                norvane::ui::Ok);
    if (v.refocus) TakeFocusBack(box);
}

}  // namespace

// Opens the local TakeFocusBack to the form's other methods, such as TermsLeftWithLetters, which
// cannot reach a function in an unnamed namespace.
void Tclmt_frm::Refocus(QWidget* box) { TakeFocusBack(box); }

void Tclmt_frm::NorvaneDBEdit19Exit() {
    if (LeaveSkipped(static_cast<int>(CodedBox::SalesRep))) return;
    Apply(*this, CheckSalesRepLeave(NorvaneDBEdit19->Text(), FieldOf("Cli_salesrep").AsString(), dm_.Refs()),
          NorvaneDBEdit19);
}

void Tclmt_frm::NorvaneDBEdit14Exit() {
    if (LeaveSkipped(static_cast<int>(CodedBox::Territory))) return;
    Apply(*this, CheckTerritoryLeave(NorvaneDBEdit14->Text(), FieldOf("Cli_terr").AsString(), dm_.Refs()),
          NorvaneDBEdit14);
}

void Tclmt_frm::NorvaneDBEdit18Exit() {
    if (LeaveSkipped(static_cast<int>(CodedBox::Terms))) return;
    const LeaveVerdict v = CheckTermsLeave(NorvaneDBEdit18->Text(), dm_.Refs());
    // The due days follow the terms. A verdict that asks for them but brings no number empties the
    // field, so the days of the previous terms do not linger.
    if (v.setDueDays) {
        auto& f = FieldOf("Cli_du_days");
        if (v.dueDays)
            f.SetAsInteger(*v.dueDays);
        else
            f.Clear();
    }
    Apply(*this, v, NorvaneDBEdit18);
}

void Tclmt_frm::NorvaneDBEdit23Exit() {
    if (LeaveSkipped(static_cast<int>(CodedBox::BillTo))) return;
    Apply(*this, CheckBillToLeave(NorvaneDBEdit23->Text(), FieldOf("Cli_charge_to").AsString(), dm_.Refs()),
          NorvaneDBEdit23);
}

void Tclmt_frm::NorvaneDBEdit24Exit(QWidget* sender) {
    if (LeaveSkipped(static_cast<int>(CodedBox::Account))) return;
    auto* box = static_cast<TNorvaneDBEdit*>(sender);
    const auto& f = dm_.Table1.FieldByName(box->DataField());
    // Keeps an empty field apart from account number 0, so the check can tell the two cases.
    const std::optional<int> value = f.IsNull() ? std::nullopt : std::optional<int>(f.AsInteger());
    Apply(*this, CheckAccountLeave(box->Text(), value, dm_.Refs()), box);
}

void Tclmt_frm::NorvaneDBEdit13Exit() {
    // Only the table's state is tested, not LeaveSkipped, so the language is checked even on the
    // way to the exit button.
    if (!Changing(dm_.Table1.State())) return;
    Apply(*this, CheckLanguageLeave(FieldOf("Cli_language").AsString()), NorvaneDBEdit13);
}

// ---- pickers -------------------------------------------------------------------

void Tclmt_frm::BitBtn1Click() {
    const std::string code = Pickers.SelRep(Link());
    // An empty code means nothing was picked, and the representative already entered stays.
    if (!code.empty()) FieldOf("Cli_salesrep").SetAsString(code);
    // The focus goes back to the box, so the picked code passes the leave check when the clerk
    // moves on.
    NorvaneDBEdit19->setFocus(Qt::OtherFocusReason);
}

void Tclmt_frm::BitBtn2Click() {
    FieldOf("Cli_terr").SetAsString(Pickers.SelZone(Link()));
    NorvaneDBEdit14->setFocus(Qt::OtherFocusReason);
}

void Tclmt_frm::BitBtn3Click() {
    FieldOf("Cli_terms").SetAsInteger(Pickers.SelPayCond(Link()));
    NorvaneDBEdit18->setFocus(Qt::OtherFocusReason);
}

void Tclmt_frm::BitBtn4Click() {
    // A bill-to client is part of a change: while browsing there is none to take it.
    if (!Changing(dm_.Table1.State())) return;
    auto& link = frame::LinkSection();
    std::uint8_t saved[4];
    std::memcpy(saved, link.get().PickerOption, 4);
    std::memset(link.mut().PickerOption, 0, 4);
    std::string code;
    // The options are put back on both ways out, and before the code is stored, so an error from
    // the field cannot leave them cleared.
    try {
        code = Pickers.SelCustomer(Link());
    } catch (...) {
        std::memcpy(link.mut().PickerOption, saved, 4);
        throw;
    }
    std::memcpy(link.mut().PickerOption, saved, 4);
    if (!code.empty()) FieldOf("Cli_charge_to").SetAsString(code);
    NorvaneDBEdit23->setFocus(Qt::OtherFocusReason);
}

void Tclmt_frm::BitBtnLedgerClick(QWidget* sender) {
    // Each ledger button belongs to one box: BitBtn5 to NorvaneDBEdit24, BitBtn6 to
    // NorvaneDBEdit25 and the remaining one to NorvaneDBEdit28.
    TNorvaneDBEdit* box = sender == BitBtn5 ? NorvaneDBEdit24 : sender == BitBtn6 ? NorvaneDBEdit25 : NorvaneDBEdit28;
    const std::int32_t account = Pickers.SelLedger(Link());
    // Account 0 stands for no choice and leaves the field as it was.
    if (account != 0) dm_.Table1.FieldByName(box->DataField()).SetAsInteger(account);
    box->setFocus(Qt::OtherFocusReason);
}

// F2 does what the ledger button does for the box it is pressed in; the focus is already there and
// need not be set.
void Tclmt_frm::NorvaneDBEdit24KeyDown(QWidget* sender, int& key) {
    if (key != Qt::Key_F2) return;
    auto* box = static_cast<TNorvaneDBEdit*>(sender);
    const std::int32_t account = Pickers.SelLedger(Link());
    if (account != 0) dm_.Table1.FieldByName(box->DataField()).SetAsInteger(account);
}

}  // namespace norvane::clmt
