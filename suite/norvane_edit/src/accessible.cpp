#include "norvane/edit/accessible.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleOption>
#include <QWidget>

namespace norvane {
namespace {

// A drop-down list named like any other box: by its accessible name or its
// label. Qt's own names it by the item shown on this platform and leaves the
// label to a relation, which a screen reader then reads as the box's name only
// sometimes; the item shown is the box's value.
class LabelledComboBox : public QAccessibleWidget {
public:
    explicit LabelledComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->currentText();
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) s = box()->currentText();
        return s;
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* LabelledComboBoxFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox")) return nullptr;
    auto* box = qobject_cast<QComboBox*>(object);
    // An editable list's text box is its own child; Qt's interface handles it.
    if (!box || box->isEditable()) return nullptr;
    return new LabelledComboBox(box);
}

// Draws the keyboard focus of check boxes, radio buttons and buttons as a
// solid frame in the highlight colour, where the base style's is a faint tint.
class VisibleFocusStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameFocusRect) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(option->palette.color(QPalette::Active, QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

}  // namespace

QString PlainCaption(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

bool HasWords(const QString& caption) {
    for (QChar c : caption)
        if (c.isLetterOrNumber()) return true;
    return false;
}

QString HintWords(const QString& hint) {
    static const QRegularExpression key(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QString words = hint;
    words.remove(key);
    return words.trimmed();
}

void NameControlsForAssistiveTools(QWidget* window) {
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (HasWords(b->text())) continue;
        const QString words = HintWords(b->toolTip());
        if (!words.isEmpty()) b->setAccessibleName(words);
    }
}

void HideFromAssistiveTools(QWidget* control) {
    // A window of its own that is never shown has no place in any window's
    // tree, and none of its own on the screen.
    control->setWindowFlags(Qt::Window);
    control->hide();
    control->setFocusPolicy(Qt::NoFocus);
}

void PrepareForAssistiveTools(QWidget* screen) {
    static const bool installed = [] {
        QAccessible::installFactory(&LabelledComboBoxFactory);
        return true;
    }();
    (void)installed;
    // A style sheet rather than a palette: a screen's own style sheets (a tab
    // width, a bold label) put their children back on the application's
    // palette, while rules cascade. Read-only is told by the grey background
    // and the flat frame the style gives a box that is off; its text stays at
    // 7:1 against it (greyed text on grey read at 1.6:1). The focus frame and
    // the selection are drawn in the selection colour, a blue dark enough to
    // stand at 3:1 against a frame without the focus.
    static const QString rules = QStringLiteral(
        "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled,"
        " QComboBox:disabled, QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled, QGroupBox:disabled"
        " { color: #404040; }\n"
        "* { selection-background-color: #0b4f9c; selection-color: #ffffff; }\n");
    if (!screen->styleSheet().contains(rules)) screen->setStyleSheet(rules + screen->styleSheet());
    if (!dynamic_cast<VisibleFocusStyle*>(QApplication::style()))
        QApplication::setStyle(new VisibleFocusStyle(QApplication::style()->name()));
}

}  // namespace norvane
