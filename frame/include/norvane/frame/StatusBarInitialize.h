#pragma once
// The three-panel status bar at the foot of each main screen.
#include <QStatusBar>

#include <string>
#include <vector>

#include "norvane/rtl/link_section.h"

class QLabel;

namespace norvane::frame {

// A status bar of text panels (no size grip). Each panel keeps its designed
// width; a text that needs more room widens its panel rather than being cut.
class TStatusBar : public QStatusBar {
public:
    explicit TStatusBar(QWidget* parent = nullptr);
    QLabel* AddPanel(int width, const QString& text = {});
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    QLabel* Panel(int i) const { return panels_.at(i); }
    std::string PanelText(int i) const;

private:
    std::vector<QLabel*> panels_;
};

// The bar as both main screens design it: widths 250, 250 and 50, texts "", ""
// and "Version ".
TStatusBar* MakeMainStatusBar(QWidget* parent);

// Appends company code + "-" + name, the host's status text and the module
// version to the three panels' texts; a bar without exactly three panels is
// left as it is.
void InitStatusBar(TStatusBar& bar, const TLinkSection& link);

}  // namespace norvane::frame
