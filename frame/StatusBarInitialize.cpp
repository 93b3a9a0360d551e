/*
 * Builds the main status bar with its three panels and later completes their texts from the link
 * section.
 */
#include "norvane/frame/StatusBarInitialize.h"

#include <QLabel>

#include "norvane/frame/VersionInfos.h"

namespace norvane::frame {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

QLabel* TStatusBar::AddPanel(int width, const QString& text) {
    auto* l = new QLabel(text, this);
    // Numbered by the count before the insertion, so the first panel is Panel0.
    l->setObjectName(QStringLiteral("Panel%1").arg(panels_.size()));
    l->setMinimumWidth(width);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(l);
    panels_.push_back(l);
    return l;
}

std::string TStatusBar::PanelText(int i) const { return Panel(i)->text().toStdString(); }

TStatusBar* MakeMainStatusBar(QWidget* parent) {
    auto* bar = new TStatusBar(parent);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->AddPanel(250);
    bar->AddPanel(250);
    bar->AddPanel(50, QStringLiteral("Version "));
    return bar;
}

void InitStatusBar(TStatusBar& bar, const TLinkSection& link) {
    // There are exactly three additions, so a bar with another number of panels is left alone.
    if (bar.PanelCount() != 3) return;
    const std::array<std::string, 3> add = StatusBarAdditions(link);
    // Appends, which keeps the "Version " prefix; a second call would add the texts again.
    for (int i = 0; i < 3; ++i) bar.Panel(i)->setText(bar.Panel(i)->text() + QString::fromStdString(add[i]));
}

}  // namespace norvane::frame
