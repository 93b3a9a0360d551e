/*
 * Shows the reference tables on tab pages and turns the user's keys, clicks and answers into
 * operations on the data module's tables. The pages are built from the table descriptions in
 * RefKind order, and the first activation translates the texts, opens the tables and fills the
 * lists. The lists are copies read through a separate cursor: choosing a row moves the table, and
 * moving the table selects the row, with filling_ breaking the circle. Saving and deleting go
 * through lock waits, and the data module calls back through RefScreenPort with messages, focus
 * requests and changed rows.
 */
#include "reft/reft_frm.h"

#include <QApplication>

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "norvane/edit/accessible.h"
#include "norvane/edit/data_source.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/guard.h"
#include "norvane/edit/message_box.h"
#include "norvane/edit/translate.h"
#include "norvane/frame/HelpTopic.h"
#include "norvane/frame/LockWait.h"
#include "norvane/frame/OpenTable_U.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"
#include "reft/module_state.h"
#include "reft/reft_dm.h"

namespace norvane::reft {

using db::DataSetState;
namespace ui = norvane::ui;

namespace {

bool Changing(DataSetState s) { return s == DataSetState::Insert || s == DataSetState::Edit; }

int Language() { return frame::LinkSection().get().Language; }

template <class W>
W* Named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}

// Built-in texts, shown where the language table has none.
struct PageTexts {
    const char* title;
    const char* code;
    const char* name;
};
// Indexed by RefKind, so the order must follow the enum.
const PageTexts kTexts[kRefKinds] = {
    {"Sales representatives", "Code", "Name"},
    {"Payment terms", "Terms code", "Description"},
    {"Territories", "Territory code", "Description"},
    {"Ledger accounts", "Account", "Description"},
    {"Invoice formats", "Number", "Name"},
};

// Turns a box label into a column heading: "&Code:" loses the ampersand, then the colon, and
// becomes "Code".
QString Plain(const QLabel* label) {
    QString t = label->text();
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QLatin1Char(':'))) t.chop(1);
    return t.trimmed();
}

}  // namespace

// Builds and connects the widgets without opening a table; that waits for FormActivate. The data
// module must outlive the screen, which keeps a reference to it and uses it in the destructor.
Treft_frm::Treft_frm(Treft_dm& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    dm_.AttachScreen(this);
    setObjectName(QStringLiteral("reft_frm"));
    setWindowTitle(QStringLiteral("Reference tables"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setProperty("helpContext", kHelpContext);
    PrepareForAssistiveTools(this);

    // A store for the message lines that Message reads by number, not a control to work with,
    // hence kept from assistive tools.
    IntlStrings1 = Named(new QPlainTextEdit(this), QStringLiteral("IntlStrings1"));
    HideFromAssistiveTools(IntlStrings1);

    PageControl1 = Named(new QTabWidget(this), QStringLiteral("PageControl1"));
    // Tabs are added in RefKind order, so a tab's index is its kind; CurrentKind and the page
    // change handler cast one to the other.
    for (const RefTableInfo& info : AllRefTables()) BuildPage(info.kind);

    Help_btn = Named(new QPushButton(QStringLiteral("Help"), this), QStringLiteral("Help_btn"));
    Exit_btn = Named(new QPushButton(QStringLiteral("Exit"), this), QStringLiteral("Exit_btn"));
    for (QPushButton* b : {Help_btn, Exit_btn}) {
        // Without this, Enter in a box could press one of these buttons, since push buttons in a
        // QDialog are auto-default.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::ClickFocus);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Help_btn);
    bottom->addWidget(Exit_btn);

    StatusBar1 = frame::MakeMainStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 0);
    root->addWidget(PageControl1, 1);
    root->addLayout(bottom);
    root->addWidget(StatusBar1);

    WireEvents();
    // Commit, rollback and a deletion's transaction start wait out another
    // user's lock, with the module's error dialog for anything else.
    dm_.SetLockRetry([this](const std::function<void()>& call) {
        frame::TErrorForm* errors = ErrorForm();
        // The form is looked up at each call, so one set later is used; with none, the call runs
        // once without waiting.
        if (!errors) return call();
        frame::LockRetryPolicy policy;
        policy.language = Language();
        policy.parent = this;
        policy.waitText = QString::fromStdString(Message(msg::kWaitingForRow));
        frame::RunWithLockRetry(call, *errors, policy);
    });
    resize(760, 460);
}

Treft_frm::~Treft_frm() { dm_.AttachScreen(nullptr); }

// Builds one page and ties its boxes and navigator to the table through one data source. Pages
// without a days field keep days and daysLabel null, which later code tests for.
void Treft_frm::BuildPage(RefKind kind) {
    const RefTableInfo& info = InfoOf(kind);
    const int i = static_cast<int>(kind);
    const QString n = QString::number(i + 1);
    Page& p = pages_[static_cast<std::size_t>(i)];

    p.sheet = Named(new QWidget, QStringLiteral("TabSheet") + n);
    PageControl1->addTab(p.sheet, QString::fromUtf8(kTexts[i].title));
    p.source = Named(new TDataSource(this), QStringLiteral("DataSource") + n);
    p.source->SetDataSet(&dm_.TableOf(kind));

    p.grid = Named(new QTableWidget(p.sheet), QStringLiteral("Grid") + n);
    p.grid->setColumnCount(info.daysField ? 3 : 2);
    p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    p.grid->verticalHeader()->hide();
    p.grid->horizontalHeader()->setStretchLastSection(true);
    p.grid->setColumnWidth(0, 110);

    auto* form = new QGridLayout;
    int row = 0;
    // Fills in the page's own pointers through the references and takes the next grid row, so the
    // calls below set the order of the boxes.
    auto add = [&](QLabel*& label, TNorvaneDBEdit*& box, const QString& name, const char* text, const char* field) {
        label = Named(new QLabel(QString::fromUtf8(text), p.sheet), QStringLiteral("Label") + name + n);
        box = Named(new TNorvaneDBEdit(p.sheet), name + n);
        box->SetDataSource(p.source);
        box->SetDataField(field);
        label->setBuddy(box);
        form->addWidget(label, row, 0);
        form->addWidget(box, row, 1);
        ++row;
    };
    add(p.codeLabel, p.code, QStringLiteral("Code"), kTexts[i].code, info.codeField);
    add(p.nameLabel, p.name, QStringLiteral("Name"), kTexts[i].name, info.nameField);
    if (info.daysField) add(p.daysLabel, p.days, QStringLiteral("Days"), "Days to due date", info.daysField);
    p.name->setMinimumWidth(260);
    form->setRowStretch(row, 1);

    p.navigator = Named(new TDBNavigator(p.sheet), QStringLiteral("DBNavigator") + n);
    p.navigator->SetDataSource(p.source);

    auto* top = new QHBoxLayout;
    top->addWidget(p.grid, 1);
    top->addLayout(form);
    auto* layout = new QVBoxLayout(p.sheet);
    layout->addLayout(top, 1);
    layout->addWidget(p.navigator, 0, Qt::AlignLeft);
}

void Treft_frm::WireEvents() {
    keyPreview_ =
        std::make_unique<KeyPreview>(this, [this](int& key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); });
    ui::GuardedConnect(Help_btn, &QAbstractButton::clicked, this, [this](bool) { Help_btnClick(); });
    ui::GuardedConnect(Exit_btn, &QAbstractButton::clicked, this, [this](bool) { Exit_btnClick(); });
    // A page brought to the front lists what other users saved meanwhile.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // Tab changes before start-up are ignored, and -1 means that no tab is shown.
        if (!started_ || index < 0) return;
        const auto kind = static_cast<RefKind>(index);
        // A page with a pending change keeps its list as it is.
        if (dm_.TableOf(kind).State() == DataSetState::Browse) ui::Guard([&] { FillList(kind); });
    });
    for (const RefTableInfo& info : AllRefTables()) {
        const RefKind kind = info.kind;
        Page& p = PageOf(kind);
        // A save or a deletion that meets another user's lock waits for it
        // rather than failing with the clerk's entries.
        p.navigator->RunAction = [this, kind](NavigateBtn b, const std::function<void()>& call) {
            if (b == NavigateBtn::nbPost)
                SaveWaitingOutLocks(kind, call);
            else if (b == NavigateBtn::nbDelete)
                DeleteWaitingOutLocks(kind, call);
            else
                call();
        };
        p.navigator->OnClick = [this, kind](TDBNavigator*, NavigateBtn b) {
            Page& pg = PageOf(kind);
            // An invoice format's code box stays disabled even on insert, so typing starts in the
            // name there.
            if (b == NavigateBtn::nbInsert)
                (pg.code->isEnabled() ? pg.code : pg.name)->setFocus(Qt::OtherFocusReason);
            else if (b == NavigateBtn::nbEdit)
                pg.name->setFocus(Qt::OtherFocusReason);
            else if (b == NavigateBtn::nbPost || b == NavigateBtn::nbCancel || b == NavigateBtn::nbDelete)
                pg.grid->setFocus(Qt::OtherFocusReason);
            else if (b == NavigateBtn::nbRefresh)
                FillList(kind);  // what other users saved meanwhile
        };
        connect(p.source, &TDataSource::stateChanged, this, [this, kind] { FollowState(kind); });
        connect(p.source, &TDataSource::recordChanged, this, [this, kind] { SelectCurrentInList(kind); });
        connect(p.grid, &QTableWidget::currentCellChanged, this,
                [this, kind](int row, int, int, int) { ui::Guard([&] { GoToListRow(kind, row); }); });
    }
}

// ---- start-up ------------------------------------------------------------------

bool Treft_frm::event(QEvent* e) {
    const bool done = QDialog::event(e);
    // Activation is one way to start and the timer in showEvent the other; started_ lets whichever
    // comes first do the work.
    if (e->type() == QEvent::WindowActivate && !started_) App().Guard([this] { FormActivate(); });
    return done;
}

void Treft_frm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A display without a window manager may never activate the screen.
    QTimer::singleShot(0, this, [this] {
        if (!started_) App().Guard([this] { FormActivate(); });
    });
}

void Treft_frm::FormActivate() {
    if (started_) return;
    // Set before the work begins, because a message shown during start-up can activate the window
    // again and would otherwise start it a second time.
    started_ = true;
    auto& link = frame::LinkSection();
    // Texts first: a missing language table stops the start-up here.
    TranslateForm(this, LanguageTableName("reft", LinkSuffix(link.get())));
    // Every navigator gets the hints of the first page's one, read after the translation has run.
    std::vector<std::string> hints;
    for (int b = 0; b < kNavigatorButtons; ++b)
        hints.push_back(PageOf(RefKind::SalesReps).navigator->Hint(NavigateBtn(b)));
    for (Page& p : pages_) p.navigator->SetHints(hints);
    NameControlsForAssistiveTools(this);

    frame::ApplyCompanyDefaults(link);
    frame::InitStatusBar(*StatusBar1, link.get());
    frame::SetHelpFile(link.get());
    OpenTables();
    for (const RefTableInfo& info : AllRefTables()) {
        FillList(info.kind);
        FollowState(info.kind);
    }
    PageControl1->setCurrentIndex(0);
    PageOf(RefKind::SalesReps).grid->setFocus(Qt::OtherFocusReason);
}

void Treft_frm::OpenTables() {
    const auto& link = frame::LinkSection().get();
    // Gives the databases their folders, so it has to precede the opening of the tables.
    dm_.PointAt(LinkStr(link.DataRoot), LinkStr(link.CompanyCode));
    // Each open reports its own failure; the others are still tried.
    for (db::Table* t : dm_.OpenOrder()) frame::OpenTable(*t, link.Language, this);
}

// With no tab current the index is -1, which is taken as 0, the sales representatives.
RefKind Treft_frm::CurrentKind() const { return static_cast<RefKind>(std::max(0, PageControl1->currentIndex())); }

// ---- the lists -------------------------------------------------------------------

void Treft_frm::FillList(RefKind kind) {
    Page& p = PageOf(kind);
    db::Table& t = dm_.TableOf(kind);
    if (!t.Active()) return;
    const RefTableInfo& info = InfoOf(kind);
    // All rows are collected before the list is touched, so a read that fails leaves the old list
    // standing.
    std::vector<QStringList> rows;
    // A cursor of its own: walking the page's table would move the user's current row.
    db::Table list("List");
    list.SetDatabaseName(t.DatabaseName());
    list.SetTableName(t.TableName());
    list.ReadOnly = true;
    list.Open();
    for (list.First(); !list.Eof(); list.Next()) {
        QStringList r{QString::fromStdString(list.FieldByName(info.codeField).AsString()),
                      QString::fromStdString(list.FieldByName(info.nameField).AsString())};
        if (info.daysField) r << QString::fromStdString(list.FieldByName(info.daysField).AsString());
        rows.push_back(r);
    }
    list.Close();

    // Resizing and refilling can change the current cell, and its signal would make GoToListRow
    // move the table.
    filling_ = true;
    QStringList headers{Plain(p.codeLabel), Plain(p.nameLabel)};
    if (p.daysLabel) headers << Plain(p.daysLabel);
    p.grid->setHorizontalHeaderLabels(headers);
    p.grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c) p.grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    filling_ = false;
    SelectCurrentInList(kind);
}

// Finds the table's current row by comparing the code text in the first column. A row being
// inserted is not listed yet, so the selection is left alone; the same holds when no code matches.
void Treft_frm::SelectCurrentInList(RefKind kind) {
    Page& p = PageOf(kind);
    db::Table& t = dm_.TableOf(kind);
    if (filling_ || !t.Active() || t.State() == DataSetState::Insert || t.IsEmpty()) return;
    const QString code = QString::fromStdString(t.FieldByName(InfoOf(kind).codeField).AsString());
    for (int r = 0; r < p.grid->rowCount(); ++r) {
        if (p.grid->item(r, 0) && p.grid->item(r, 0)->text() == code) {
            // Keeps the selection from coming back through currentCellChanged as a request to
            // move.
            filling_ = true;
            p.grid->setCurrentCell(r, 0);
            filling_ = false;
            return;
        }
    }
}

// Moves the table to the row chosen in the list. It does nothing outside Browse, since moving
// would disturb a change under way.
void Treft_frm::GoToListRow(RefKind kind, int row) {
    Page& p = PageOf(kind);
    db::Table& t = dm_.TableOf(kind);
    if (filling_ || row < 0 || !t.Active() || t.State() != DataSetState::Browse || !p.grid->item(row, 0)) return;
    const std::string code = p.grid->item(row, 0)->text().toStdString();
    // The key must have the field's type: from the list text "120" a terms or account code becomes
    // the number 120, while a text code is used as it stands.
    const db::Value key =
        InfoOf(kind).numberCode ? db::Value(static_cast<std::int64_t>(std::stoll(code))) : db::Value(code);
    if (!t.FindKey({key})) FillList(kind);  // another user deleted it meanwhile
}

void Treft_frm::FollowState(RefKind kind) {
    Page& p = PageOf(kind);
    const DataSetState s = dm_.TableOf(kind).State();
    // A row keeps its code: clients point at it. A format's number is the engine's.
    p.code->setEnabled(s == DataSetState::Insert && !InfoOf(kind).codeMadeByEngine);
    // The list moves the cursor: not while a row is being added or changed.
    p.grid->setEnabled(!Changing(s));
}

// ---- keys and closing -------------------------------------------------------------

void Treft_frm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_F1) {
        key = 0;
        Help_btnClick();
        return;
    }
    // The navigator's keys work from any box or list of the page shown.
    if (PageOf(CurrentKind()).navigator->TakeKey(key, shift)) key = 0;
}

void Treft_frm::keyPressEvent(QKeyEvent* e) {
    // Asked first, because QDialog has an answer of its own to Escape.
    if (norvane::TakeScreenClosingKeys(this, e)) return;
    QDialog::keyPressEvent(e);
}

void Treft_frm::closeEvent(QCloseEvent* e) {
    // Stays false when MayClose throws inside the guard, so a save that is refused keeps the
    // window open.
    bool may = false;
    App().Guard([&] { may = MayClose(); });
    if (!may) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Goes through the pages in order and settles each pending change. Pages already settled stay so
// when a later question is answered with Cancel: their rows are saved or dropped by then.
bool Treft_frm::MayClose() {
    if (frame::ClosingOnError(this)) return true;
    for (const RefTableInfo& info : AllRefTables()) {
        Page& p = PageOf(info.kind);
        db::Table& t = dm_.TableOf(info.kind);
        if (!t.Active() || !Changing(t.State())) continue;
        // What is still in a box counts as entered.
        p.source->UpdateRecord();
        // An insert or edit in which nothing was entered is dropped without a question.
        if (!t.Modified()) {
            t.Cancel();
            continue;
        }
        PageControl1->setCurrentWidget(p.sheet);
        const ui::Button answer =
            ui::MessageBox(this, QString::fromStdString(Message(msg::kSaveBeforeClosing)), windowTitle(),
                           ui::Icon::Question, ui::Yes | ui::No | ui::Cancel, ui::Yes);
        if (answer == ui::Cancel) return false;
        if (answer == ui::No) {
            t.Cancel();
            continue;
        }
        // A save the checks refuse keeps the screen open with the entries
        // (the silent abort ends the close here).
        SaveWaitingOutLocks(info.kind, [&t] { t.Post(); });
        // Reached when the save returned without ending the change; the entries are still pending,
        // so the screen stays.
        if (Changing(t.State())) return false;
    }
    return true;
}

// close() leads to closeEvent, which asks MayClose again. By then CloseAll has closed the tables,
// so no question comes up twice.
void Treft_frm::Exit_btnClick() {
    if (!MayClose()) return;
    dm_.CloseAll();
    close();
}

void Treft_frm::Help_btnClick() { frame::ShowHelpTopic(kHelpContext, Language(), this); }

// ---- waits for other users -----------------------------------------------------------

void Treft_frm::WaitOutLocks(const std::function<void()>& call) {
    // Unlike the retry handed to the data module, this one takes no error form; a lock the user
    // stops waiting for comes back as an exception to the callers below.
    frame::LockRetryPolicy policy;
    policy.language = Language();
    policy.parent = this;
    policy.waitText = QString::fromStdString(Message(msg::kWaitingForRow));
    frame::WaitOutLocks(call, policy);
}

// Saves for the navigator and for MayClose. Posting runs the data module's checks, whose EAbort
// passes through here, and the status bar is updated once the table is back in Browse.
void Treft_frm::SaveWaitingOutLocks(RefKind kind, const std::function<void()>& post) {
    db::Table& t = dm_.TableOf(kind);
    try {
        WaitOutLocks([&] {
            // The call may be repeated after a wait; the state test keeps a row that has already
            // been posted from being posted again.
            if (Changing(t.State())) post();
        });
    } catch (const EDBEngineError& e) {
        if (e.last().code != dberr::kRecordLocked) throw;
        // The clerk stopped waiting: nothing was written, every entry stays.
        Say(msg::kSaveWaitStopped);
        throw EAbort();
    }
    if (t.State() == DataSetState::Browse) ShowSaved(kind);
}

void Treft_frm::DeleteWaitingOutLocks(RefKind kind, const std::function<void()>& remove) {
    try {
        WaitOutLocks(remove);
    } catch (const EDBEngineError& e) {
        if (e.last().code != dberr::kRecordLocked) throw;
        db::Database& d = dm_.DatabaseOf(kind);
        // BeforeDelete may have started a transaction before the deletion met the lock, and it
        // must not stay open. While this table is itself being changed, the transaction is left
        // alone.
        if (!Changing(dm_.TableOf(kind).State()) && d.InTransaction()) d.Rollback();
        Say(msg::kDeleteWaitStopped);
        throw EAbort();
    }
}

void Treft_frm::ShowSaved(RefKind kind) {
    if (StatusBar1->PanelCount() < 2) return;
    db::Table& t = dm_.TableOf(kind);
    const std::string code = t.IsEmpty() ? std::string() : t.FieldByName(InfoOf(kind).codeField).AsString();
    const QString line = QString::fromStdString(Message(msg::kRowSaved));
    // The code fills the line's %1; an empty line leaves the panel as it was.
    if (!line.isEmpty()) StatusBar1->Panel(1)->setText(line.arg(QString::fromStdString(code)));
}

// ---- messages and errors ---------------------------------------------------------------

std::string Treft_frm::Message(int n) const {
    try {
        return MessageLine(IntlStrings1, n);
    } catch (const EListError&) {
        return {};
    }
}

void Treft_frm::Say(int line, const std::vector<std::string>& args) {
    QString text = QString::fromStdString(Message(line));
    // Each arg() fills the lowest-numbered marker left: in "%1 is used by %2" the first argument
    // goes to %1 and the second to %2. The order of args therefore has to match the message.
    for (const std::string& a : args) text = text.arg(QString::fromStdString(a));
    ui::MessageBox(this, text, windowTitle(), ui::Icon::Information, ui::Ok);
}

// Brings the page forward first, as the box may lie on one that is not shown. The target can be
// null, for days on a page without them, or disabled, as the code is outside an insert; the focus
// is then not moved to it.
void Treft_frm::FocusBox(RefKind kind, RefBox box) {
    Page& p = PageOf(kind);
    PageControl1->setCurrentWidget(p.sheet);
    TNorvaneDBEdit* target = box == RefBox::Code ? p.code : box == RefBox::Days ? p.days : p.name;
    if (target && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
}

// Called by the data module after a commit, so the fresh cursor in FillList reads the stored
// result.
void Treft_frm::RowsChanged(RefKind kind) { FillList(kind); }

void Treft_frm::OnAppException(std::exception_ptr e) {
    // A lock met outside the waits (another user took the row between our
    // look and our edit) only refuses the change: the screen stays.
    if (frame::IsLockConflict(e)) {
        frame::ExceptionSeen() = true;
        // BeforeEdit starts the transaction before the edit itself asks for the lock, so an edit
        // refused there leaves one open, and it is ended here. All kinds are gone through, because
        // nothing here says which table met the lock.
        for (const RefTableInfo& info : AllRefTables()) {
            db::Database& d = dm_.DatabaseOf(info.kind);
            if (!Changing(dm_.TableOf(info.kind).State()) && d.Connected() && d.InTransaction()) d.Rollback();
        }
        Say(msg::kRowHeld);
        return;
    }
    try {
        // Thrown again to learn its type. Anything but a conversion error falls out of the empty
        // handler and goes on to the error form.
        std::rethrow_exception(e);
    } catch (const EConvertError&) {
        // Letters in a box of numbers: the box keeps the focus until it holds one.
        frame::ExceptionSeen() = true;
        Say(msg::kWholeNumber);
        return;
    } catch (...) {}
    if (frame::TErrorForm* errors = ErrorForm()) {
        frame::OnAppException(e, *errors, this, keyPreview_.get());
        return;
    }
    frame::ExceptionSeen() = true;
}

}  // namespace norvane::reft
