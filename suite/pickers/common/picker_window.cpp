/*
 * Shows one table as a searchable two-column list and hands back the code of the chosen row.
 * RunPicker drives it: the constructor builds the controls, TranslatePicker replaces their texts,
 * OpenTable loads the first rows, and then the modal loop starts. CodeListModel keeps the rows it
 * has read and only appends to them, in chunks, as the view scrolls or a search needs more, so a
 * row number stays valid once given. Typing goes through Search, which tries the codes, then the
 * names, and moves the selection; SelectedCode reads that selection after the dialog is accepted.
 */
#include "picker_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "norvane/db/table.h"
#include "norvane/edit/accessible.h"
#include "norvane/edit/message_box.h"
#include "norvane/edit/translate.h"
#include "norvane/rtl/application.h"

namespace norvane::pickers {

// Rows of the table in code order, read from the cursor on demand.
class CodeListModel : public QAbstractTableModel {
public:
    CodeListModel(const PickerDefinition& def, QObject* parent) : QAbstractTableModel(parent), def_(def) {}
    // The table may be inactive here, when open was not called or failed, hence the test before
    // closing.
    ~CodeListModel() override {
        if (table_.Active()) table_.Close();
    }

    // The first chunk is read at once so that the caller can select row 0 straight away.
    // Exceptions from the table pass through to OpenTable, which reports them.
    void open(const std::string& directory) {
        table_.SetDatabaseName(directory);
        table_.SetTableName(def_.tableName);
        table_.ReadOnly = true;
        table_.Open();
        table_.First();
        fetchChunk();
    }

    // Counts the rows loaded so far, not those of the table. A valid parent is a cell, and cells
    // have no children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const Row& r = rows_[index.row()];
        return index.column() == 0 ? r.code : r.name;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < 2) return headers_[section];
        return QAbstractTableModel::headerData(section, o, role);
    }
    bool setHeaderData(int section, Qt::Orientation o, const QVariant& v, int role) override {
        if (o != Qt::Horizontal || section < 0 || section > 1 || role != Qt::EditRole) return false;
        headers_[section] = v.toString();
        emit headerDataChanged(o, section, section);
        return true;
    }
    // The view asks this when it nears the last loaded row. It turns false once the cursor has
    // reached the end of the table.
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && !atEnd_; }
    void fetchMore(const QModelIndex& parent) override {
        if (!parent.isValid()) fetchChunk();
    }

    // First row whose code is at or after `text` (loading rows until it is
    // there); -1 when every code is before it.
    int find(const QString& text) {
        // The first row that is not before the text is the answer only because rows come in code
        // order. Each round scans just the rows added since the last: if the first 256 are all
        // before the text, searchedUpTo_ becomes 256 and the next scan begins there.
        for (;;) {
            const auto it = std::find_if(rows_.begin() + searchedUpTo_, rows_.end(),
                                         [&](const Row& r) { return !before(r, text); });
            if (it != rows_.end()) return static_cast<int>(it - rows_.begin());
            searchedUpTo_ = rows_.size();
            if (atEnd_) return -1;
            fetchChunk();
        }
    }
    // Needed whenever the text changes, since rows were passed over for the old text only. After a
    // search for "M" that passed 256 rows, one for "B" would otherwise start at row 256.
    void restartSearch() { searchedUpTo_ = 0; }

    // Whether `text` starts the code of `row`: for number codes, whether it
    // is a number at all (numbers are found by value, not by their digits).
    bool isCodeSearch(int row, const QString& text) const {
        if (def_.integerCode) {
            bool ok = false;
            text.trimmed().toLongLong(&ok);
            return ok;
        }
        // A row of -1, from a find that ran out of rows, counts as no match and so sends Search on
        // to the names.
        return row >= 0 && row < rowCount() && rows_[row].code.startsWith(text, Qt::CaseInsensitive);
    }

    // First row whose name starts with `text`, else the first whose name holds
    // it (case aside); -1 when no name has it. Reads the whole table.
    int findName(const QString& text) {
        while (!atEnd_) fetchChunk();
        const QString wanted = text.trimmed();
        // Every name starts with the empty text, so blank input would otherwise match the first
        // row.
        if (wanted.isEmpty()) return -1;
        // The first pass covers all rows before the second begins: for "son", "Sonia" in row 40
        // wins over "Johnson" in row 3.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                const QString& name = rows_[i].name;
                const bool hit = pass == 0 ? name.startsWith(wanted, Qt::CaseInsensitive)
                                           : name.contains(wanted, Qt::CaseInsensitive);
                if (hit) return static_cast<int>(i);
            }
        }
        return -1;
    }

    QString code(int row) const { return row >= 0 && row < rowCount() ? rows_[row].code : QString(); }

private:
    struct Row {
        QString code;
        QString name;
        qint64 number = 0;
    };

    // Number codes compare by value, so 9 is before 10, where text order would put "10" first.
    // When the text is not a number no row is before it, so find stops at the first row and
    // isCodeSearch then turns that answer down.
    bool before(const Row& r, const QString& text) const {
        if (def_.integerCode) {
            bool ok = false;
            const qint64 wanted = text.trimmed().toLongLong(&ok);
            return ok && r.number < wanted;
        }
        return QString::compare(r.code, text, Qt::CaseInsensitive) < 0;
    }

    void fetchChunk() {
        constexpr int kChunk = 256;
        // Rows are gathered aside first because beginInsertRows needs the exact range before the
        // model changes: with 256 rows loaded and 40 more read, it announces 256 to 295.
        std::vector<Row> more;
        db::Field& code = table_.FieldByName(def_.codeField);
        db::Field& name = table_.FieldByName(def_.nameField);
        while (!table_.Eof() && static_cast<int>(more.size()) < kChunk) {
            Row r{QString::fromStdString(code.AsString()), QString::fromStdString(name.AsString()), 0};
            if (def_.integerCode) r.number = code.AsInteger();
            more.push_back(std::move(r));
            table_.Next();
        }
        // Set before the early return, or find would loop without end on an empty table. The
        // return itself is needed because an empty range cannot be announced to the view.
        atEnd_ = table_.Eof();
        if (more.empty()) return;
        beginInsertRows({}, rowCount(), rowCount() + static_cast<int>(more.size()) - 1);
        for (Row& r : more) rows_.push_back(std::move(r));
        endInsertRows();
    }

    PickerDefinition def_;
    db::Table table_{"Table1"};
    std::vector<Row> rows_;
    std::size_t searchedUpTo_ = 0;
    bool atEnd_ = false;
    QString headers_[2];
    friend class PickerWindow;
};

std::string FolderOf(const TLinkSection& link, Folder folder) {
    // No separator is put between the two parts: "data\co" and "01" give "data/co01".
    std::string dir = StrGet(link.DataRoot);
    if (folder == Folder::Company) dir += StrGet(link.CompanyCode);
    std::replace(dir.begin(), dir.end(), '\\', '/');
    return dir;
}

QWidget* PickerParent() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    return static_cast<QWidget*>(App().MainWindow());
}

std::string PickerLanguageTable(const TLinkSection& link) { return LanguageTableName("pick", LinkSuffix(link)); }

void TranslatePicker(QWidget* window, const TLinkSection& link) {
    try {
        TranslateForm(window, PickerLanguageTable(link));
    } catch (const std::exception&) {
        // Without its language table a picker still works, with its built-in texts.
    }
    // Stands after the try block so that it runs whether or not the translation worked.
    NameControlsForAssistiveTools(window);
}

// Builds the controls without touching the table, so that a table that cannot be read is reported
// by OpenTable instead of failing the construction.
PickerWindow::PickerWindow(const PickerDefinition& def, const TLinkSection& link, QWidget* parent)
    : QDialog(parent), def_(def), language_(link.Language), directory_(FolderOf(link, def.folder)) {
    const bool en = language_ == 1;
    setObjectName(QString::fromLatin1(def.formName));
    setWindowTitle(QString::fromUtf8(en ? def.titleEn : def.titleFr));
    // Created without a Qt parent because the unique_ptr owns it; a parent would delete it a
    // second time.
    model_ = std::make_unique<CodeListModel>(def, nullptr);
    // Written directly, with no change signal, because no view is attached yet.
    model_->headers_[0] = QString::fromUtf8(en ? def.codeEn : def.codeFr);
    model_->headers_[1] = QString::fromUtf8(en ? def.nameEn : def.nameFr);

    label_ = new QLabel(en ? QStringLiteral("Search") : QStringLiteral("Recherche"), this);
    label_->setObjectName(QStringLiteral("Label1"));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("Search_edit"));
    label_->setBuddy(search_);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->setModel(model_.get());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 130);
    ok_ = new QPushButton(QStringLiteral("&OK"), this);
    ok_->setObjectName(QStringLiteral("OK_btn"));
    // As the default button, OK is triggered by Enter while the focus is in the search box.
    ok_->setDefault(true);
    cancel_ = new QPushButton(en ? QStringLiteral("&Cancel") : QStringLiteral("&Annuler"), this);
    cancel_->setObjectName(QStringLiteral("Cancel_btn"));

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(label_);
    searchRow->addWidget(search_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(searchRow);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableView::doubleClicked, this, &QDialog::accept);
    // textEdited reports the user's typing only, so setting the text from code does not start a
    // search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& t) { Search(t); });
    search_->installEventFilter(this);
    search_->setFocus();
}

// model_ is destroyed with the members, before the base class deletes the child widgets, so the
// grid must let go of it first.
PickerWindow::~PickerWindow() { grid_->setModel(nullptr); }

bool PickerWindow::OpenTable() {
    try {
        model_->open(directory_);
        // With the first row selected, OK without typing returns its code. On an empty table
        // nothing is selected and the result is "".
        selectRow(0);
        return true;
    } catch (const std::exception& e) {
        const bool en = language_ == 1;
        const QString text =
            (en ? QStringLiteral("The list cannot be read.\n") : QStringLiteral("La liste ne peut pas être lue.\n")) +
            QString::fromStdString(e.what());
        // The message sits over the parent because this window has not been shown yet.
        ui::MessageBox(parentWidget(), text, windowTitle(), ui::Icon::Error, ui::Ok);
        return false;
    }
}

void PickerWindow::Search(const QString& text) {
    model_->restartSearch();
    if (text.isEmpty()) return selectRow(0);
    int row = model_->find(text);
    // What starts no code is looked for in the names ("Riverside" is a
    // client's name, not a code after every other one).
    if (!model_->isCodeSearch(row, text)) {
        // When no name matches either, the row found by code order is kept. With codes A1, B2 and
        // C3, typing "B3" ends on C3.
        const int named = model_->findName(text);
        if (named >= 0) row = named;
    }
    // find gives -1 only after reading the whole table, so this is its last row: "Z" ends on C3 in
    // the same list. An empty table gives -1 again, which selectRow ignores.
    selectRow(row >= 0 ? row : model_->rowCount() - 1);
}

void PickerWindow::selectRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex i = model_->index(row, 0);
    // The current index moves along with the selection, so that the arrow keys passed on by
    // eventFilter continue from the row found.
    grid_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

std::string PickerWindow::SelectedCode() const {
    const QModelIndexList rows = grid_->selectionModel() ? grid_->selectionModel()->selectedRows() : QModelIndexList{};
    return rows.isEmpty() ? std::string() : model_->code(rows.first().row()).toStdString();
}

bool PickerWindow::eventFilter(QObject* watched, QEvent* event) {
    // Up, Down and the page keys in the search box move through the list.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // The grid moves while the focus stays in the search box, so typing can go on.
                // Returning true keeps the box from handling the same key.
                QApplication::sendEvent(grid_, ke);
                return true;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::string RunPicker(const PickerDefinition& def, const TLinkSection& link) {
    // Filled in one place only, after an accepted dialog, so a cancel or a failed open leaves it
    // empty.
    std::string result;
    App().Guard([&] {
        PickerWindow w(def, link, PickerParent());
        // Comes before OpenTable because the error message there takes the window title as its own
        // caption.
        TranslatePicker(&w, link);
        if (!w.OpenTable()) return;
        if (ui::ExecModal(w) == QDialog::Accepted) result = w.SelectedCode();
    });
    return result;
}

}  // namespace norvane::pickers
