/*
 * Puts the captions, hints and lists of a language table onto a form. TranslateForm opens the
 * table and wraps it in a TableSource; ApplyLanguage then looks up each named component by form
 * name and component name and passes the record to applyRecord. There the record's flags are tried
 * first and the component's type afterwards. Object names are the lookup keys, so renaming a form
 * or component cuts it off from its texts.
 */
#include "norvane/edit/translate.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVariant>

#include "norvane/db/table.h"
#include "norvane/edit/db_navigator.h"
#include "norvane/edit/mask_edit.h"
#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/settings.h"

namespace norvane {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList qLines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const auto& l : lines) out << q(l);
    return out;
}

// Takes CR LF, a lone CR and a lone LF each as one line break. Empty lines in between are kept, as
// later lines are matched by position: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.push_back(cur);
            cur.clear();
        } else if (text[i] == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    // A text ending in a line break has no empty last line.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

bool applyMemo(QObject* c, const LanguageRecord& r) {
    const QString text = qLines(r.lines).join(QLatin1Char('\n'));
    if (auto* m = qobject_cast<QPlainTextEdit*>(c))
        m->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(c))
        t->setPlainText(text);
    return true;  // the rule is taken even when the component is no memo
}

void applyGrid(QObject* c, const LanguageRecord& r) {
    auto* view = qobject_cast<QAbstractItemView*>(c);
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return;
    // Stops at the shorter side: with five columns and three lines, the last two columns keep
    // their headers.
    const int n = std::min<int>(model->columnCount(), static_cast<int>(r.lines.size()));
    for (int col = 0; col < n; ++col) {
        if (auto* tw = qobject_cast<QTableWidget*>(c)) {
            // A table widget may have no header item for a column yet; setHorizontalHeaderItem
            // takes ownership of the new one.
            if (!tw->horizontalHeaderItem(col)) tw->setHorizontalHeaderItem(col, new QTableWidgetItem);
            tw->horizontalHeaderItem(col)->setText(q(r.lines[col]));
        } else if (auto* tr = qobject_cast<QTreeWidget*>(c)) {
            tr->headerItem()->setText(col, q(r.lines[col]));
        } else {
            model->setHeaderData(col, Qt::Horizontal, q(r.lines[col]));
        }
    }
}

void applyRadioGroup(QObject* c, const LanguageRecord& r) {
    auto* g = qobject_cast<QGroupBox*>(c);
    if (!g) return;
    g->setTitle(q(r.caption));
    // Line k goes to the k-th radio button in child order, so the order of the buttons in the form
    // has to match the lines in the table.
    const QList<QRadioButton*> items = g->findChildren<QRadioButton*>();
    for (int k = 0; k < items.size() && k < static_cast<int>(r.lines.size()); ++k) items[k]->setText(q(r.lines[k]));
}

void applyCombo(QObject* c, const LanguageRecord& r) {
    if (auto* cb = qobject_cast<QComboBox*>(c)) {
        // The items are replaced rather than renamed, so the selection and any data attached to
        // the items are lost.
        cb->clear();
        cb->addItems(qLines(r.lines));
    } else if (auto* lw = qobject_cast<QListWidget*>(c)) {
        lw->clear();
        lw->addItems(qLines(r.lines));
    }
}

void applyCheckList(QObject* c, const LanguageRecord& r) {
    auto* lw = qobject_cast<QListWidget*>(c);
    if (!lw) return;
    lw->clear();
    for (const auto& l : r.lines) {
        // Passing lw to the constructor also appends the item to the list, which then owns it.
        // Every item starts unchecked, whatever was checked before.
        auto* item = new QListWidgetItem(q(l), lw);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The caption (or text) of an ordinary control.
void setCaption(QWidget* w, const QString& text) {
    // Must come before the QLineEdit test, which a mask edit would pass too; SetText then runs the
    // text through the mask.
    if (auto* me = qobject_cast<TNorvaneCustomMaskEdit*>(w))
        me->SetText(text.toStdString());
    else if (auto* le = qobject_cast<QLineEdit*>(w))
        le->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w))
        t->setPlainText(text);
    else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // A fixed list has no free text to set, so its caption is ignored.
        if (cb->isEditable()) cb->setEditText(text);
    } else if (w->isWindow())
        w->setWindowTitle(text);
    // A page of a tab control shows its caption on its tab.
    if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) {
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
        // grandparent.
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            const int i = tabs->indexOf(w);
            if (i >= 0) tabs->setTabText(i, text);
        }
    }
}

// Each flag ends the dispatch even when the component is of another type, so a wrongly flagged
// record changes nothing instead of falling back to the caption.
void applyRecord(QObject* c, const LanguageRecord& r) {
    if (r.isMemo) return void(applyMemo(c, r));
    if (r.isDBGrid) return applyGrid(c, r);
    if (r.isRadioGroup) return applyRadioGroup(c, r);
    if (r.isCombobox) return applyCombo(c, r);
    if (r.isCheckList) return applyCheckList(c, r);
    if (auto* a = qobject_cast<QAction*>(c)) return a->setText(q(r.caption));
    // Reaches non-visual components that offer a "caption" property; those without one match none
    // of the rules below, unless the name does.
    if (!c->isWidgetType() && c->property("caption").isValid()) {
        c->setProperty("caption", q(r.caption));
        return;
    }
    // Chosen by object name: a component called this never gets a caption, and a navigator with
    // another name gets no hints from the lines.
    if (c->objectName() == QLatin1String("DBNavigator1")) {
        if (auto* nav = qobject_cast<TDBNavigator*>(c)) nav->SetHints(r.lines);
        return;
    }
    if (auto* w = qobject_cast<QWidget*>(c)) {
        setCaption(w, q(r.caption));
        // An empty hint leaves the existing tooltip, whereas an empty caption is written as it is.
        if (!r.hint.empty()) w->setToolTip(q(r.hint));
    }
}

// Reads records from a table it does not own; the table must be open and outlive this object.
class TableSource : public LanguageSource {
public:
    explicit TableSource(db::Table& t) : t_(t) {}
    bool Find(const std::string& form, const std::string& component, LanguageRecord& out) override {
        if (!t_.FindKey({db::Value(form), db::Value(component)})) return false;
        // ApplyLanguage reuses one record for its lookups, so nothing from the previous component
        // may remain. When the key is not found, out is left untouched.
        out = {};
        out.caption = t_.FieldByName("Caption").AsString();
        out.hint = t_.FieldByName("Hint").AsString();
        out.lines = splitLines(t_.FieldByName("Lines").AsString());
        out.isMemo = t_.FieldByName("IsMemo").AsBoolean();
        out.isDBGrid = t_.FieldByName("IsDBGrid").AsBoolean();
        out.isRadioGroup = t_.FieldByName("IsRadioGroup").AsBoolean();
        out.isCombobox = t_.FieldByName("IsCombobox").AsBoolean();
        out.isCheckList = t_.FieldByName("IsCheckList").AsBoolean();
        return true;
    }

private:
    db::Table& t_;
};

}  // namespace

// Collects the named descendants at any depth. The form itself is not among them, which is why
// ApplyLanguage sets its title separately.
std::vector<QObject*> FormComponents(QWidget* form) {
    std::vector<QObject*> out;
    for (QObject* c : form->findChildren<QObject*>()) {
        const QString name = c->objectName();
        // Qt's own inner parts carry "qt_" names; they are no designed components.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        out.push_back(c);
    }
    return out;
}

void ApplyLanguage(QWidget* form, LanguageSource& source) {
    const std::string formName = form->objectName().toStdString();
    LanguageRecord r;
    // The form's own record is stored with its name in both key parts. It is optional, and the
    // title stays as it was without it.
    if (source.Find(formName, formName, r)) form->setWindowTitle(q(r.caption));
    for (QObject* c : FormComponents(form))
        if (source.Find(formName, c->objectName().toStdString(), r)) applyRecord(c, r);
}

void TranslateForm(QWidget* form, std::string languageName, const std::string& languageDir) {
    // Drops the first dot, so "eng.1" opens the table "eng1.db".
    if (const auto dot = languageName.find('.'); dot != std::string::npos) languageName.erase(dot, 1);
    db::Table t("LanguageTable");
    t.SetDatabaseName(languageDir);
    t.SetTableName(languageName + ".db");
    t.ReadOnly = true;
    t.Open();
    // Closes the table on every way out, including an exception during translation. It is created
    // after Open(), so a failed open does not call Close().
    struct Closer {
        db::Table& t;
        ~Closer() { t.Close(); }
    } closer{t};
    TableSource source(t);
    ApplyLanguage(form, source);
}

void TranslateForm(QWidget* form, std::string languageName) {
    TranslateForm(form, std::move(languageName), SettingsStore::Open().LanguageDir());
}

std::string LanguageTableName(const std::string& moduleCode, const std::string& suffix) {
    // Keeps the first six characters, so a longer module code leaves less room for the suffix:
    // "ORDER" and "ENG" give "ORDERE".
    return (moduleCode + suffix).substr(0, 6);
}

// Line n of a memo, counted from 0. A widget that is no memo, or a null one, counts as having no
// lines, so any n throws EListError. A final line break adds no line: for "a\n", 0 is valid and 1
// throws.
std::string MessageLine(const QWidget* memo, int n) {
    QString text;
    if (auto* m = qobject_cast<const QPlainTextEdit*>(memo))
        text = m->toPlainText();
    else if (auto* t = qobject_cast<const QTextEdit*>(memo))
        text = t->toPlainText();
    const std::vector<std::string> lines = splitLines(text.toStdString());
    if (n < 0 || n >= static_cast<int>(lines.size()))
        throw EListError("List index out of bounds (" + std::to_string(n) + ")");
    return lines[n];
}

}  // namespace norvane
