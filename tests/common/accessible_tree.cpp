/*
 * Compares what the accessibility tree says about a window with what can be read on it, and
 * returns the differences as lines of text. AccessProblems walks the tree from the window down,
 * works out the expected name of each box and button from its caption, the label beside it or its
 * hint, and sets it against the name in the tree. AccessProblemsOnEveryPage repeats that walk for
 * the other tab pages. MnemonicProblems works on the widgets instead of the tree and collects the
 * users of each Alt letter. An empty list means that nothing was found.
 */
#include "accessible_tree.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

#include <climits>
#include <map>

namespace norvane::testing_support {
namespace {

// Each "&" is dropped together with its special meaning and the character after it stays: "&Save"
// becomes "Save", and "A && B" becomes "A & B".
QString WithoutMnemonics(QString s) {
    s.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return s.trimmed();
}

// Tells a caption from a glyph: "..." or an arrow has no letter or digit, so ButtonCaption turns
// to the hint.
bool HasWords(const QString& s) {
    for (QChar c : s)
        if (c.isLetterOrNumber()) return true;
    return false;
}

// In window coordinates, so that rectangles of different widgets can be compared.
QRect InWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

QString Describe(QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool IsBox(QAccessible::Role r) {
    return r == QAccessible::EditableText || r == QAccessible::SpinBox || r == QAccessible::ComboBox;
}

bool IsButton(QAccessible::Role r) {
    return r == QAccessible::Button || r == QAccessible::CheckBox || r == QAccessible::RadioButton ||
           r == QAccessible::ButtonMenu || r == QAccessible::ButtonDropDown;
}

bool IsText(QAccessible::Role r) {
    return r == QAccessible::EditableText || r == QAccessible::StaticText || r == QAccessible::Document;
}

// The words of a hint: a key shown after them in brackets is no part of a name.
QString HintWords(QString hint) {
    // Only a bracket at the very end goes: "Find client (F4)" becomes "Find client".
    hint.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
    return hint.trimmed();
}

// What a sighted clerk reads as the button's name: its caption, or for a
// glyph or an icon, its hint.
QString ButtonCaption(QAbstractButton* b) {
    const QString text = WithoutMnemonics(b->text());
    return HasWords(text) ? text : HintWords(b->toolTip());
}

void Walk(QAccessibleInterface* node, int depth, std::vector<std::string>& problems) {
    if (!node || depth > 64) return;
    const QAccessible::State state = node->state();
    auto* w = qobject_cast<QWidget*>(node->object());
    const QAccessible::Role role = node->role();
    // This check must come before the return for invisible nodes, which would skip the very
    // widgets it looks for. isHidden is about the widget itself, not a hidden parent. Direct
    // children of a stacked widget are exempt, because the stack hides every page but the current
    // one.
    if (w && IsText(role) && w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget()))
        problems.push_back(Describe(w).toStdString() + ": never shown, but in the tree as a " +
                           (role == QAccessible::StaticText ? "text" : "box"));
    if (state.invisible) return;
    if (w && (IsBox(role) || IsButton(role))) {
        const QString name = node->text(QAccessible::Name).trimmed();
        QString expected;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            expected = ButtonCaption(b);
        else if ((expected = LabelBeside(w)).isEmpty())
            expected = HintWords(w->toolTip());  // a box without a label says what it is in its hint
        // With nothing to read on screen the control is reported even if the tree has a name for
        // it.
        if (expected.isEmpty())
            problems.push_back(Describe(w).toStdString() + ": nothing on screen names it");
        else if (name != expected)
            problems.push_back(Describe(w).toStdString() + ": named '" + name.toStdString() + "', reads '" +
                               expected.toStdString() + "'");
        // A box's parts (a list's drop-down, a spin box's text) are the box.
        if (IsBox(role)) return;
    }
    for (int i = 0; i < node->childCount(); ++i) Walk(node->child(i), depth + 1, problems);
}

}  // namespace

QString AccessibleName(QWidget* control) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    return node ? node->text(QAccessible::Name) : QString();
}

QString LabelBeside(QWidget* box) {
    QWidget* parent = box->parentWidget();
    if (!parent) return {};
    const QRect r = InWindow(box);
    QLabel* nearest = nullptr;
    int gap = INT_MAX;
    for (QLabel* l : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!l->isVisible()) continue;
        const QRect lr = InWindow(l);
        const int y = lr.center().y();
        // On the box's row: its middle (or its top, for a tall box) is level with the box.
        const bool level = (y >= r.top() && y <= r.bottom()) || (lr.top() >= r.top() && lr.top() <= r.center().y());
        // The gap runs from the label's right edge to the box's left edge: 95 and 100 give 5. A
        // label that overlaps the box or lies to its right gives a negative gap and is passed
        // over, and of two equal gaps the first label found wins.
        const int g = r.left() - lr.right();
        if (!level || g < 0 || g >= gap) continue;
        nearest = l;
        gap = g;
    }
    if (nearest) return WithoutMnemonics(nearest->text());
    // The group's title stands in only when the box is the one visible child that is not a label;
    // with more, the title would not tell them apart.
    if (auto* group = qobject_cast<QGroupBox*>(parent)) {
        int boxes = 0;
        for (QWidget* w : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !qobject_cast<QLabel*>(w)) ++boxes;
        if (boxes == 1) return WithoutMnemonics(group->title());
    }
    return {};
}

namespace {

// The letter after a single "&", lower case; null when there is none.
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        // A doubled "&" is a literal one, so both are skipped: "Save && &Close" gives 'c'.
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

}  // namespace

std::vector<std::string> MnemonicProblems(QWidget* window) {
    std::vector<std::string> problems;
    std::map<QChar, QStringList> users;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // isHidden is false for a button that is merely on a tab page at the back, so letters are
        // compared across pages. Buttons of child windows are left out, since they belong to
        // another window's letters.
        if (b->isHidden() || b->window() != window) continue;
        const QChar m = Mnemonic(b->text());
        if (!m.isNull())
            users[m] << Describe(b);
        else if (qobject_cast<QPushButton*>(b) && HasWords(b->text()))
            problems.push_back(Describe(b).toStdString() + " '" + b->text().toStdString() + "': no Alt+letter");
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        const QChar m = Mnemonic(l->text());
        // A label's letter counts only with a buddy, the control that Alt+letter moves the focus
        // to.
        if (!m.isNull() && l->buddy() && l->window() == window) users[m] << Describe(l);
    }
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (const QChar m = Mnemonic(tabs->tabText(i)); !m.isNull()) users[m] << tabs->tabText(i);
    for (const auto& [letter, names] : users)
        if (names.size() > 1)
            problems.push_back("Alt+" + QString(letter).toUpper().toStdString() + " on " +
                               names.join(QStringLiteral(", ")).toStdString());
    return problems;
}

std::vector<std::string> AccessProblems(QWidget* window) {
    std::vector<std::string> problems;
    // Pending layout and show events run first, because LabelBeside relies on final positions and
    // visibility.
    QApplication::processEvents();
    Walk(QAccessible::queryAccessibleInterface(window), 0, problems);
    return problems;
}

std::vector<std::string> AccessProblemsOnEveryPage(QWidget* window) {
    std::vector<std::string> problems = AccessProblems(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // The page in front was covered by the first call. Each further walk takes in the
            // whole window, so a problem outside the tabs comes up again under each page's title.
            if (i == shown) continue;
            tabs->setCurrentIndex(i);
            for (std::string& p : AccessProblems(window))
                problems.push_back(tabs->tabText(i).toStdString() + ": " + std::move(p));
        }
        tabs->setCurrentIndex(shown);
    }
    return problems;
}

}  // namespace norvane::testing_support
