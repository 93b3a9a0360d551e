// Tclmt_frm: construction and layout of the client screen, and the values the
// record hooks read from and write to its controls.
#include "clmt/clmt_frm.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "clmt/clmt_dm.h"
#include "clmt/module_state.h"
#include "clmt/pick_lists.h"
#include "norvane/edit/accessible.h"
#include "norvane/edit/data_source.h"
#include "norvane/edit/db_controls.h"
#include "norvane/edit/db_edit.h"
#include "norvane/edit/form_helpers.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/frame/CurrencyUnit.h"
#include "norvane/frame/GetRegIntl.h"
#include "norvane/frame/StatusBarInitialize.h"
#include "norvane/frame/StdErrorUnit.h"
#include "norvane/frame/linku.h"

namespace norvane::clmt {

using norvane::TDBCheckBox;
using norvane::TNorvaneDBEdit;

namespace {

// Returns the pointer it was given, with its type, so that a control can be made, named and stored
// in its member in one expression.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The text is read as UTF-8 because several captions have accented letters. Without word wrap, a
// long caption widens its column instead of growing in height.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    auto* l = Named(new QLabel(QString::fromUtf8(text), parent), name);
    l->setWordWrap(false);
    return l;
}

// A picker button beside a box: it is reached with the mouse (or F2 in the box),
// never by tabbing, and is one of the "bitmap buttons" the mode switch enables.
QPushButton* MakePickerButton(QWidget* parent, const char* name, const char* hint, bool quiet) {
    auto* b = Named(new QPushButton(QStringLiteral("…"), parent), name);
    b->setToolTip(QString::fromUtf8(hint));
    b->setFocusPolicy(Qt::ClickFocus);
    b->setFixedWidth(24);
    // These properties are how other code recognises the button: the first puts it among those the
    // mode switch enables, the second tells the leave check whether the focus may go to it.
    b->setProperty("bitmapButton", true);
    b->setProperty("tag", quiet ? kQuietTag : 0);
    // A push button in a dialog is auto-default unless told otherwise, and Enter pressed in a box
    // could then open a picker.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The order matters here: the data source exists before the pages that bind to it, the root layout
// before the bottom bar that adds itself to it, and the controls before WireEvents.
Tclmt_frm::Tclmt_frm(Tclmt_dm& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    // From here on the record hooks call this form. The port methods use the controls without
    // testing them, so Table1 must not scroll, insert or post until the pages are built.
    dm_.AttachScreen(this);
    setObjectName(QStringLiteral("clmt_frm"));
    setWindowTitle(QStringLiteral("Maintenance of clients"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setProperty("helpContext", 201);
    norvane::PrepareForAssistiveTools(this);
    Pickers = SuitePickers();

    DataSource1 = Named(new norvane::TDataSource(this), "DataSource1");
    DataSource1->SetDataSet(&dm_.Table1);

    IntlStrings1 = Named(new QPlainTextEdit(this), "IntlStrings1");
    IntlStrings1->setPlainText(QStringLiteral("IntlStrings1"));
    norvane::HideFromAssistiveTools(IntlStrings1);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    QFont bold = PageControl1->tabBar()->font();
    bold.setBold(true);
    PageControl1->tabBar()->setFont(bold);
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 140px; }"));
    // The pages are made without a parent because addTab takes them over; the tab widget then
    // deletes them.
    TabSheet1 = Named(new QWidget, "TabSheet1");
    TabSheet2 = Named(new QWidget, "TabSheet2");
    TabSheet3 = Named(new QWidget, "TabSheet3");
    PageControl1->addTab(TabSheet1, QStringLiteral("General"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Control information"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Commentaires"));

    // Controls are made in the order Tab should walk them, since Qt's default tab order is the
    // order of creation.
    BuildPage1();
    BuildPage2();
    BuildPage3();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 0);
    root->setSpacing(4);
    root->addWidget(PageControl1, 1);
    // Comes between the pages and the status bar because BuildBottomBar appends its row to the
    // root layout, which places it by the order of these calls.
    BuildBottomBar();
    StatusBar1 = norvane::frame::MakeMainStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    root->addWidget(StatusBar1);

    WireEvents();
    // Commit, rollback and a deletion's transaction start wait out another
    // user's lock, with the module's error dialog for anything else. (Saves
    // and deletions as a whole wait out locks too: the navigator's calls.)
    dm_.SetLockRetry([this](const std::function<void()>& call) {
        // Asked for at each call rather than captured once, so the dialog in use is the one that
        // exists when the lock is met.
        norvane::frame::TErrorForm* errors = ErrorForm();
        if (!errors) {
            // Without an error dialog the module still waits out a lock, for the limited time of
            // the default retry, and errors then go to the caller.
            Tclmt_dm::DefaultLockRetry(call);
            return;
        }
        norvane::frame::LockRetryPolicy policy;
        policy.language = norvane::frame::LinkSection().get().Language;
        policy.parent = this;
        policy.waitText = QString::fromStdString(LineOrEmpty(msg::kWaitingForClient));
        norvane::frame::RunWithLockRetry(call, *errors, policy);
    });
    // The designed size is a minimum for each direction by itself: a size hint of 700 by 350 gives
    // a dialog of 700 by 386.
    setFixedSize(sizeHint().expandedTo(QSize(632, 386)));
}

void Tclmt_frm::GrowToContents() {
    // A dialog of fixed size, as large as the largest of its pages wants:
    // translated captions and the lists' items may be longer than the
    // designed ones, and grow it rather than being cut off. Every page asks
    // for the room of the largest (without showing the others, which would
    // move the focus and run the leave checks of the box being left), and
    // the dialog never shrinks, so it keeps its size from page to page.
    QSize page(0, 0);
    // Width and height are taken separately, so the result may match no single page: 600 by 300
    // and 500 by 340 give 600 by 340. The first loop has to finish before the second sets this
    // size on the pages.
    for (int i = 0; i < PageControl1->count(); ++i) page = page.expandedTo(PageControl1->widget(i)->sizeHint());
    for (int i = 0; i < PageControl1->count(); ++i) PageControl1->widget(i)->setMinimumSize(page);
    // Starting from the current size is what keeps the dialog from shrinking. The new size hint
    // already counts the minimum sizes just set.
    const QSize wanted = size().expandedTo(sizeHint());
    if (wanted != size()) setFixedSize(wanted);
}

Tclmt_frm::~Tclmt_frm() { dm_.AttachScreen(nullptr); }

// Lays the page out in four columns, captions in 0 and 2 and boxes in 1 and 3. The code and name
// take rows 0 and 1; below them the address group stands on the left and the telephone and contact
// lines on the right.
void Tclmt_frm::BuildPage1() {
    auto* g = new QGridLayout(TabSheet1);
    g->setVerticalSpacing(3);
    // Makes a box bound to one field of the current client through DataSource1. The parent is
    // passed in because the address boxes belong to the group box and the others to the page.
    auto edit = [this](const char* name, const char* field, QWidget* parent) {
        auto* e = Named(new TNorvaneDBEdit(parent), name);
        e->SetDataSource(DataSource1);
        e->SetDataField(field);
        return e;
    };
    Label1 = MakeLabel(TabSheet1, "Label1", "Client code");
    Edit_account = edit("Edit_account", "Cli_code", TabSheet1);
    Edit_account->setMaximumWidth(110);
    Search_btn = MakePickerButton(TabSheet1, "Search_btn", "List of clients", false);
    // Takes the search button out of the group that MakePickerButton put it in, so the mode switch
    // does not treat it like the other pickers.
    Search_btn->setProperty("bitmapButton", false);
    Label2 = MakeLabel(TabSheet1, "Label2", "Name");
    Edit_desc = edit("Edit_desc", "Cli_name", TabSheet1);

    Label1->setBuddy(Edit_account);
    Label2->setBuddy(Edit_desc);

    // The row's stretch keeps the short code box and its button together at the left, while the
    // name below spans the three remaining columns.
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(Edit_account);
    codeRow->addWidget(Search_btn);
    codeRow->addStretch();
    g->addWidget(Label1, 0, 0);
    g->addLayout(codeRow, 0, 1);
    g->addWidget(Label2, 1, 0);
    g->addWidget(Edit_desc, 1, 1, 1, 3);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Client address"), TabSheet1), "GroupBox1");
    auto* a = new QGridLayout(GroupBox1);
    a->setVerticalSpacing(3);
    Label3 = MakeLabel(GroupBox1, "Label3", "Address line 1");
    NorvaneDBEdit1 = edit("NorvaneDBEdit1", "Cli_adr1", GroupBox1);
    Label4 = MakeLabel(GroupBox1, "Label4", "Address line 2");
    NorvaneDBEdit2 = edit("NorvaneDBEdit2", "Cli_adr2", GroupBox1);
    Label5 = MakeLabel(GroupBox1, "Label5", "City");
    NorvaneDBEdit3 = edit("NorvaneDBEdit3", "Cli_city", GroupBox1);
    Label27 = MakeLabel(GroupBox1, "Label27", "Province/State");
    NorvaneDBEdit4 = edit("NorvaneDBEdit4", "Cli_prov", GroupBox1);
    Label6 = MakeLabel(GroupBox1, "Label6", "Country");
    NorvaneDBEdit5 = edit("NorvaneDBEdit5", "Cli_country", GroupBox1);
    Label29 = MakeLabel(GroupBox1, "Label29", "Postal/Zip code");
    NorvaneDBEdit6 = edit("NorvaneDBEdit6", "Cli_postal_code", GroupBox1);
    int r = 0;
    // Only the first pair spells out its type; the compiler takes the type of the list from it,
    // and the other pairs convert to it. The row number moves on with the box, after the caption
    // has used it.
    for (auto [l, e] : {std::pair<QLabel*, QWidget*>{Label3, NorvaneDBEdit1},
                        {Label4, NorvaneDBEdit2},
                        {Label5, NorvaneDBEdit3},
                        {Label27, NorvaneDBEdit4},
                        {Label6, NorvaneDBEdit5},
                        {Label29, NorvaneDBEdit6}}) {
        l->setBuddy(e);
        a->addWidget(l, r, 0);
        a->addWidget(e, r++, 1);
    }
    // Spans rows 2 to 7 and columns 0 and 1, which leaves columns 2 and 3 of the same rows for the
    // lines made next.
    g->addWidget(GroupBox1, 2, 0, 6, 2);

    Label7 = MakeLabel(TabSheet1, "Label7", "Telephone");
    NorvaneDBEdit7 = edit("NorvaneDBEdit7", "Cli_tel", TabSheet1);
    Label8 = MakeLabel(TabSheet1, "Label8", "Fax number");
    NorvaneDBEdit8 = edit("NorvaneDBEdit8", "Cli_fax", TabSheet1);
    Label9 = MakeLabel(TabSheet1, "Label9", "E-mail address");
    NorvaneDBEdit9 = edit("NorvaneDBEdit9", "Cli_email", TabSheet1);
    Label10 = MakeLabel(TabSheet1, "Label10", "Contact name");
    NorvaneDBEdit30 = edit("NorvaneDBEdit30", "Cli_contact", TabSheet1);
    Label11 = MakeLabel(TabSheet1, "Label11", "Telephone");
    NorvaneDBEdit31 = edit("NorvaneDBEdit31", "Cli_contact_tel", TabSheet1);
    // Starts again at row 2 so that the first telephone stands level with the top of the address
    // group; the five lines end at row 6.
    r = 2;
    for (auto [l, e] : {std::pair<QLabel*, QWidget*>{Label7, NorvaneDBEdit7},
                        {Label8, NorvaneDBEdit8},
                        {Label9, NorvaneDBEdit9},
                        {Label10, NorvaneDBEdit30},
                        {Label11, NorvaneDBEdit31}}) {
        l->setBuddy(e);
        g->addWidget(l, r, 2);
        g->addWidget(e, r++, 3);
    }
    // Row 8 is empty and takes the spare height, which keeps the lines above it together. The two
    // box columns share the spare width equally.
    g->setRowStretch(8, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

namespace {

// Page 2 ("Control information"), line by line in the order the lines are made,
// which is the order Tab walks them. Each line is a caption, its box (a box
// bound to a client field, or one of the unbound lists), the picker button
// beside it, and where it stands: a grid column of the page, or the amounts
// under the check boxes.
enum class ListKind { None, Format, Copies, PriceList, Currency };
enum class Place { Left, Right, Amounts };

// Describes a line through pointers to members of the form, so the tables can be constant and
// shared while BuildPage2 fills in the members of the form being built. Either edit is set,
// together with field, or list names one of the unbound lists. A null picker means that there is
// no button, and its name and hint are then not read.
struct ControlLine {
    QLabel* Tclmt_frm::*label;
    const char* labelName;
    const char* caption;
    TNorvaneDBEdit* Tclmt_frm::*edit;  // a bound box, or
    ListKind list;                     // an unbound list
    const char* boxName;
    const char* field;
    QPushButton* Tclmt_frm::*picker;
    const char* pickerName;
    const char* hint;
    bool quietPicker;  // the leave check lets the focus go to it
    // Left and Right share the grid of the page, so their rows line up with each other. Amounts
    // has a small grid of its own.
    Place place;
    // Counted from 0 in the grid that place selects. Two lines with the same place and row would
    // lie on top of each other.
    int row;
};

using F = Tclmt_frm;
// Marks a line whose box is bound to a field, so the tables can show that no list is wanted.
constexpr ListKind kBound = ListKind::None;

// Lines made before the check boxes.
const ControlLine kControlLinesAbove[] = {
    {&F::Label12, "Label12", "Sales rep.", &F::NorvaneDBEdit19, kBound, "NorvaneDBEdit19", "Cli_salesrep", &F::BitBtn1,
     "BitBtn1", "List of salesmen", false, Place::Left, 0},
    {&F::Label13, "Label13", "Date created", &F::NorvaneDBEdit10, kBound, "NorvaneDBEdit10", "Cli_date_created",
     nullptr, nullptr, nullptr, false, Place::Left, 1},
    {&F::Label14, "Label14", "Date last sale", &F::NorvaneDBEdit11, kBound, "NorvaneDBEdit11", "Cli_date_last_sale",
     nullptr, nullptr, nullptr, false, Place::Left, 2},
    {&F::Label15, "Label15", "Date last payment", &F::NorvaneDBEdit12, kBound, "NorvaneDBEdit12", "Cli_date_last_pmt",
     nullptr, nullptr, nullptr, false, Place::Left, 3},
    {&F::Label16, "Label16", "Product description (1/2)", &F::NorvaneDBEdit13, kBound, "NorvaneDBEdit13",
     "Cli_language", nullptr, nullptr, nullptr, false, Place::Left, 4},
    {&F::Label17, "Label17", "Territory", &F::NorvaneDBEdit14, kBound, "NorvaneDBEdit14", "Cli_terr", &F::BitBtn2,
     "BitBtn2", "List of territories", false, Place::Left, 5},
    {&F::Label18, "Label18", "Terms code", &F::NorvaneDBEdit18, kBound, "NorvaneDBEdit18", "Cli_terms", &F::BitBtn3,
     "BitBtn3", "List of terms", false, Place::Left, 6},
    {&F::Label19, "Label19", "Credit limit", &F::NorvaneDBEdit15, kBound, "NorvaneDBEdit15", "Cli_credit_limit",
     nullptr, nullptr, nullptr, false, Place::Left, 7},
    {&F::Label20, "Label20", "No. due days", &F::NorvaneDBEdit16, kBound, "NorvaneDBEdit16", "Cli_du_days", nullptr,
     nullptr, nullptr, false, Place::Left, 8},
    {&F::Label21, "Label21", "Discount %", &F::NorvaneDBEdit17, kBound, "NorvaneDBEdit17", "Cli_discount", nullptr,
     nullptr, nullptr, false, Place::Left, 9},
    {&F::Label22, "Label22", "Sales account 1", &F::NorvaneDBEdit24, kBound, "NorvaneDBEdit24", "Cli_accnt1",
     &F::BitBtn5, "BitBtn5", "List of clients", true, Place::Right, 0},
    {&F::Label23, "Label23", "Sales account 2", &F::NorvaneDBEdit25, kBound, "NorvaneDBEdit25", "Cli_accnt2",
     &F::BitBtn6, "BitBtn6", "List of clients", true, Place::Right, 1},
    {&F::Label24, "Label24", "Sales account 3", &F::NorvaneDBEdit28, kBound, "NorvaneDBEdit28", "Cli_accnt3",
     &F::BitBtn7, "BitBtn7", "List of clients", true, Place::Right, 2},
    {&F::Label25, "Label25", "Invoice format", nullptr, ListKind::Format, "Format", nullptr, nullptr, nullptr, nullptr,
     false, Place::Right, 4},
    {&F::Label26, "Label26", "# Copies of invoices", nullptr, ListKind::Copies, "SpinEdit1", nullptr, nullptr, nullptr,
     nullptr, false, Place::Right, 5},
    {&F::Label28, "Label28", "Price list", nullptr, ListKind::PriceList, "ComboBox1", nullptr, nullptr, nullptr,
     nullptr, false, Place::Right, 6},
    {&F::Label30, "Label30", "Currency", nullptr, ListKind::Currency, "ComboBox2", nullptr, nullptr, nullptr, nullptr,
     false, Place::Right, 7},
    {&F::Label35, "Label35", "Bill to", &F::NorvaneDBEdit23, kBound, "NorvaneDBEdit23", "Cli_charge_to", &F::BitBtn4,
     "BitBtn4", "Liste des clients", true, Place::Right, 3},
};

// A check box needs no place or row: the boxes are stacked in the order of the table, and the
// caption is the box's own text.
struct ControlCheck {
    TDBCheckBox* Tclmt_frm::*box;
    const char* name;
    const char* field;
    const char* caption;
};

// The order here is both the order on the page and the order in which Tab reaches the boxes.
const ControlCheck kControlChecks[] = {
    {&F::DBCheckBox1, "DBCheckBox1", "Cli_tax_fed", "Charge G.S.T./H.S.T"},
    {&F::DBCheckBox2, "DBCheckBox2", "Cli_tax_pro", "Charger T.V.P."},
    {&F::DBCheckBox3, "DBCheckBox3", "Cli_po_req", "# B.C. requis"},
    {&F::DBCheckBox4, "DBCheckBox4", "Cli_credit_hold", "Retenue sur factures"},
    {&F::DBCheckBox5, "DBCheckBox5", "Cli_block_orders", "Retenue sur commandes"},
    {&F::DBCheckBox6, "DBCheckBox6", "Cli_email_statement", "État de compte par Courriel"},
    {&F::DBCheckBox7, "DBCheckBox7", "Cli_email_invoice", "Factures par Courriel"},
};

// Lines made after the check boxes.
const ControlLine kControlLinesBelow[] = {
    {&F::Label31, "Label31", "Date last NSF cheque", &F::NorvaneDBEdit29, kBound, "NorvaneDBEdit29", "Cli_nsf_date",
     nullptr, nullptr, nullptr, false, Place::Right, 8},
    {&F::Label32, "Label32", "Last invoice", &F::NorvaneDBEdit20, kBound, "NorvaneDBEdit20", "Cli_last_sale", nullptr,
     nullptr, nullptr, false, Place::Amounts, 0},
    {&F::Label33, "Label33", "Sales MTD", &F::NorvaneDBEdit21, kBound, "NorvaneDBEdit21", "Cli_sales_mth", nullptr,
     nullptr, nullptr, false, Place::Amounts, 1},
    {&F::Label34, "Label34", "Sales YTD", &F::NorvaneDBEdit22, kBound, "NorvaneDBEdit22", "Cli_sales_ytd", nullptr,
     nullptr, nullptr, false, Place::Amounts, 2},
};

}  // namespace

// Builds the page from the tables above. The page grid has the left lines in columns 0 to 2, the
// right lines in 3 to 5, and in column 6 the check boxes with the amounts under them. New lines
// belong in a table, at the point where Tab should reach them, whatever row they stand on.
void Tclmt_frm::BuildPage2() {
    auto* g = new QGridLayout(TabSheet2);
    g->setVerticalSpacing(2);
    g->setHorizontalSpacing(6);
    // This layout and the amounts grid have no parent yet. That is harmless for the controls,
    // which are made as children of the page; the layouts are handed over at the end of the
    // method.
    auto* checks = new QVBoxLayout;
    checks->setSpacing(1);
    auto* amounts = new QGridLayout;
    amounts->setVerticalSpacing(2);
    amounts->setHorizontalSpacing(6);

    // The unbound lists: their items are filled after start-up, so they grow
    // with their contents, from at least the designed width.
    auto list = [this](ListKind kind, const char* name) -> QWidget* {
        auto combo = [this, name] {
            auto* c = Named(new QComboBox(TabSheet2), name);
            c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            c->setMinimumWidth(110);
            return c;
        };
        switch (kind) {
            case ListKind::Format:
                return Format = combo();
            case ListKind::PriceList:
                return ComboBox1 = combo();
            case ListKind::Currency:
                ComboBox2 = combo();
                // The default currency has to stay at index 0, because Cli_currency is used
                // directly as the index: 0 selects this entry and 2 the second one added after it.
                ComboBox2->addItem(QString::fromUtf8("Défaut"));
                return ComboBox2;
            case ListKind::Copies:
                SpinEdit1 = Named(new QSpinBox(TabSheet2), name);
                // A spin box limits what is typed or set to its range, so Copies gives a number
                // from 1 to 10.
                SpinEdit1->setRange(1, 10);
                SpinEdit1->setValue(1);
                SpinEdit1->setMinimumWidth(110);
                return SpinEdit1;
            // Bound lines do not come here, as make asks for a list only when the line has no edit
            // member.
            case ListKind::None:
                break;
        }
        return nullptr;
    };
    auto make = [&](const ControlLine& line) {
        // The assignments run from right to left: the new label goes into the form's member and
        // then into the local variable. The box and the picker below are stored in the same way.
        QLabel* label = this->*line.label = MakeLabel(TabSheet2, line.labelName, line.caption);
        QWidget* box = nullptr;
        if (line.edit) {
            auto* e = Named(new TNorvaneDBEdit(TabSheet2), line.boxName);
            e->SetDataSource(DataSource1);
            e->SetDataField(line.field);
            e->setFixedWidth(82);
            box = this->*line.edit = e;
        } else {
            box = list(line.list, line.boxName);
        }
        label->setBuddy(box);
        QPushButton* picker = nullptr;
        // Lines without a picker leave their third column empty, so the boxes stay aligned from
        // line to line.
        if (line.picker)
            picker = this->*line.picker = MakePickerButton(TabSheet2, line.pickerName, line.hint, line.quietPicker);
        QGridLayout* grid = line.place == Place::Amounts ? amounts : g;
        // Places the caption, box and picker in three columns side by side. Territory, on the left
        // at row 5, uses columns 0, 1 and 2; the copies, on the right at row 5, use 3 and 4. Sales
        // MTD goes to row 1 of the amounts grid, in columns 0 and 1.
        const int col = line.place == Place::Right ? 3 : 0;
        grid->addWidget(label, line.row, col);
        grid->addWidget(box, line.row, col + 1);
        if (picker) grid->addWidget(picker, line.row, col + 2);
    };
    // Goes by the table, not by the rows on the page: Bill to stands at row 3 on the right but is
    // last in its table, so Tab comes to it after Currency.
    for (const ControlLine& line : kControlLinesAbove) make(line);
    // The box holds 4 characters although the field is wider; the bound box
    // sets its length from the field, so the limit is the validator's.
    NorvaneDBEdit14->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,4}")), NorvaneDBEdit14));
    // Made between the two tables of lines so that Tab reaches the check boxes after the first and
    // before the second.
    for (const ControlCheck& check : kControlChecks) {
        auto* c = Named(new TDBCheckBox(TabSheet2), check.name);
        c->setText(QString::fromUtf8(check.caption));
        c->SetDataSource(DataSource1);
        c->SetDataField(check.field);
        checks->addWidget(this->*check.box = c);
    }
    // The NSF date stands in the right column at row 8, yet it is made here, so Tab comes to it
    // after the check boxes.
    for (const ControlLine& line : kControlLinesBelow) make(line);

    // Adding the grid here puts the amounts under the last check box, and the stretch holds both
    // at the top.
    checks->addLayout(amounts);
    checks->addStretch();
    // Spans rows 0 to 9, the rows the left lines use, so the taller column does not force a single
    // row to grow. Row 10 takes the spare height.
    g->addLayout(checks, 0, 6, 10, 1);
    g->setRowStretch(10, 1);
}

// Builds the bank lines, the shipping text and the comments. All but the shipping box are bound to
// a field of the current client.
void Tclmt_frm::BuildPage3() {
    auto* g = new QGridLayout(TabSheet3);
    g->setVerticalSpacing(3);
    auto edit = [this](const char* name, const char* field) {
        auto* e = Named(new TNorvaneDBEdit(TabSheet3), name);
        e->SetDataSource(DataSource1);
        e->SetDataField(field);
        return e;
    };
    Label36 = MakeLabel(TabSheet3, "Label36", "Nom de la banque");
    NorvaneDBEdit26 = edit("NorvaneDBEdit26", "Cli_bank");
    Label37 = MakeLabel(TabSheet3, "Label37", "Numéro téléphone banque");
    NorvaneDBEdit27 = edit("NorvaneDBEdit27", "Cli_bank_tel");
    Label38 = MakeLabel(TabSheet3, "Label38", "Exp. via");
    // This box has no data source. The hooks fill it through SetShipViaText when the record
    // changes, and Table1BeforePost reads it back through ShipViaText, so text typed here is not
    // in the record before a save.
    Ship_via = Named(new norvane::TNorvaneMaskEdit(TabSheet3), "Ship_via");
    GroupBox2 = Named(new QGroupBox(QStringLiteral("Commentaires"), TabSheet3), "GroupBox2");
    DBMemo1 = Named(new norvane::TDBMemo(GroupBox2), "DBMemo1");
    DBMemo1->SetDataSource(DataSource1);
    DBMemo1->SetDataField("Cli_comments");
    auto* m = new QVBoxLayout(GroupBox2);
    m->addWidget(DBMemo1);
    Label36->setBuddy(NorvaneDBEdit26);
    Label37->setBuddy(NorvaneDBEdit27);
    Label38->setBuddy(Ship_via);
    g->addWidget(Label36, 0, 0);
    g->addWidget(NorvaneDBEdit26, 0, 1);
    g->addWidget(Label37, 1, 0);
    g->addWidget(NorvaneDBEdit27, 1, 1);
    g->addWidget(Label38, 2, 0);
    g->addWidget(Ship_via, 2, 1);
    // The comments span all three columns and take the spare height, while the boxes above stay in
    // column 1, because column 2 takes the spare width.
    g->addWidget(GroupBox2, 3, 0, 1, 3);
    g->setRowStretch(3, 1);
    g->setColumnStretch(2, 1);
    // This also sets the least width of the whole column, and so of the other boxes in it.
    NorvaneDBEdit26->setMinimumWidth(260);
}

// Builds the navigator, the tool buttons and the two push buttons in one row. The constructor must
// have set the root layout first.
void Tclmt_frm::BuildBottomBar() {
    auto* bar = new QHBoxLayout;
    DBNavigator1 = Named(new norvane::TDBNavigator(this), "DBNavigator1");
    DBNavigator1->SetDataSource(DataSource1);
    DBNavigator1->SetVisibleButtons(
        {norvane::NavigateBtn::nbFirst, norvane::NavigateBtn::nbPrior, norvane::NavigateBtn::nbNext,
         norvane::NavigateBtn::nbLast, norvane::NavigateBtn::nbInsert, norvane::NavigateBtn::nbDelete,
         norvane::NavigateBtn::nbEdit, norvane::NavigateBtn::nbPost, norvane::NavigateBtn::nbCancel});
    // One hint for each of the nine buttons above, in the same order; a button added or removed
    // there needs the same change here.
    DBNavigator1->SetHints({"Début du fichier", "Fiche précédente", "Fiche suivante", "Fin du fichier",
                            "Insérer une fiche", "Supprimer la fiche courante", "Modifier la fiche courante",
                            "Accepter les modifications", "Annuler les modifications"});
    auto tool = [this](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = Named(new QToolButton(this), name);
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(style()->standardIcon(icon));
        // The button takes the focus on a click but is not a stop for Tab, which stays with the
        // boxes.
        b->setFocusPolicy(Qt::ClickFocus);
        return b;
    };
    SpeedButton2 = tool("SpeedButton2", "Courriel", QStyle::SP_DialogYesButton);
    SpeedButton2->setText(QStringLiteral("@"));
    // Shows the @ in place of the standard icon that the helper has just set.
    SpeedButton2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton3 = tool("SpeedButton3", "Liste Hop", QStyle::SP_DirHomeIcon);
    SpeedButton1 = tool("SpeedButton1", "Imprimer l'écran", QStyle::SP_FileDialogDetailedView);
    Exit_btn = Named(new QPushButton(QStringLiteral("Quitter"), this), "Exit_btn");
    Help_btn = Named(new QPushButton(QStringLiteral("Aide"), this), "Help_btn");
    for (QPushButton* b : {Exit_btn, Help_btn}) {
        b->setFocusPolicy(Qt::ClickFocus);
        // With this tag the leave check lets the focus go to the button, so the user can leave or
        // ask for help from a box whose value would not pass.
        b->setProperty("tag", kQuietTag);
        b->setAutoDefault(false);
    }
    bar->addWidget(DBNavigator1);
    bar->addSpacing(12);
    bar->addWidget(SpeedButton2);
    bar->addWidget(SpeedButton3);
    bar->addWidget(SpeedButton1);
    bar->addStretch();
    bar->addWidget(Exit_btn);
    bar->addWidget(Help_btn);
    // The cast holds only as long as the constructor gives the dialog a QVBoxLayout. Adding the
    // row also hands it to that layout, which then owns it.
    static_cast<QVBoxLayout*>(layout())->addLayout(bar);
}

// ---- values the record hooks carry between the screen and the record ----

int Tclmt_frm::PriceListIndex() const { return ComboBox1->currentIndex(); }

// An index outside the list clears the selection instead of keeping the one of the previous
// client. With two price lists, a client stored with list 3 arrives as index 2 and shows none.
void Tclmt_frm::SetPriceListIndex(int index) {
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);
}

int Tclmt_frm::CurrencyIndex() const { return ComboBox2->currentIndex(); }

// The same rule as for price lists. Until the list has been filled it holds only the default
// entry, so any currency but 0 shows as no selection.
void Tclmt_frm::SetCurrencyIndex(int index) {
    ComboBox2->setCurrentIndex(index >= 0 && index < ComboBox2->count() ? index : -1);
}

std::string Tclmt_frm::ShipViaText() const { return Ship_via->Text(); }

void Tclmt_frm::SetShipViaText(const std::string& text) { Ship_via->SetText(text); }

int Tclmt_frm::Copies() const { return SpinEdit1->value(); }

// Table1NewRecord and Table1AfterScroll pass a number already clamped; clamping again here covers
// other callers.
void Tclmt_frm::SetCopies(int copies) { SpinEdit1->setValue(ClampCopies(copies)); }

std::string Tclmt_frm::FormatText() const { return Format->currentText().toStdString(); }

// A name that is not in the list, or differs only in case, gives -1 and clears the selection, so
// the format of the previous client does not stay on screen.
void Tclmt_frm::SelectFormat(const std::string& name) {
    Format->setCurrentIndex(Format->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Maps the boxes named by the rules to controls of the form. A value without a control here gives
// null, which BoxText and FocusControl test for; a new ClientBox needs a case here to take the
// focus.
TNorvaneDBEdit* Tclmt_frm::Control(ClientBox box) const {
    switch (box) {
        case ClientBox::Code:
            return Edit_account;
        case ClientBox::PostalCode:
            return NorvaneDBEdit6;
        case ClientBox::Email:
            return NorvaneDBEdit9;
        case ClientBox::SalesRep:
            return NorvaneDBEdit19;
        case ClientBox::Territory:
            return NorvaneDBEdit14;
        case ClientBox::Terms:
            return NorvaneDBEdit18;
        case ClientBox::BillTo:
            return NorvaneDBEdit23;
        case ClientBox::Account1:
            return NorvaneDBEdit24;
        case ClientBox::Account2:
            return NorvaneDBEdit25;
        case ClientBox::Account3:
            return NorvaneDBEdit28;
        case ClientBox::Language:
            return NorvaneDBEdit13;
        case ClientBox::None:
            break;
    }
    return nullptr;
}

// Gives the text as it stands in the box. Table1BeforePost uses it for the three sales accounts,
// beside the values read from the record.
std::string Tclmt_frm::BoxText(ClientBox box) const {
    auto* e = Control(box);
    return e ? e->Text() : std::string();
}

// Qt also reports a control as disabled when a parent of it is, so disabling the page or the
// dialog gives false too.
bool Tclmt_frm::CodeBoxEnabled() const { return Edit_account->isEnabled(); }

std::string Tclmt_frm::IntlSetting() const { return norvane::frame::ReadIntlSetting(); }

// Page::None leaves the current page in front.
void Tclmt_frm::ShowPage(Page page) {
    switch (page) {
        case Page::General:
            PageControl1->setCurrentWidget(TabSheet1);
            break;
        case Page::Control:
            PageControl1->setCurrentWidget(TabSheet2);
            break;
        case Page::Comments:
            PageControl1->setCurrentWidget(TabSheet3);
            break;
        case Page::None:
            break;
    }
}

// The page holding the box should be shown first, as Reject does, because a control on a hidden
// page cannot take the focus at once.
void Tclmt_frm::FocusControl(ClientBox box) {
    if (auto* w = Control(box)) w->setFocus(Qt::OtherFocusReason);
}

// Used once a change has been completed. The first button may be disabled, for instance when the
// record is the first one, and a disabled button takes no focus; the navigator as a whole then
// gets it.
void Tclmt_frm::FocusNavigator() {
    if (QWidget* b = DBNavigator1->Button(norvane::NavigateBtn::nbFirst)) {
        if (b->isEnabled()) {
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    DBNavigator1->setFocus(Qt::OtherFocusReason);
}

void Tclmt_frm::SelectCodeText() { Edit_account->SelectAll(); }

// Called on each move to a record, with -1 when the client has no currency. A currency of 2 is
// passed on as 2, while 7 becomes -1.
void Tclmt_frm::DisplayCurrencyChanged(int currency) {
    // Only the home currency and the four of the control record have a symbol;
    // anything else shows amounts without one.
    norvane::frame::set_currency_symbol(currency >= 0 && currency <= 4 ? currency : -1);
}

}  // namespace norvane::clmt
