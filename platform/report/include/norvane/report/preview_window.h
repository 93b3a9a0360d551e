#pragma once
// The modal preview of a generated report: page navigation, zoom, whole page
// and page width, and printing the pages shown to the report's printer.
#include <vector>

#include <QDialog>

#include "norvane/report/api.h"
#include "norvane/report/page_model.h"
#include "norvane/report/report.h"

class QLabel;
class QScrollArea;
class QComboBox;
class QAction;

namespace norvane::report {

class NORVANE_REPORT_API PreviewWindow : public QDialog {
    Q_OBJECT
public:
    enum class Fit { WholePage, PageWidth, Zoom };

    PreviewWindow(std::vector<Page> pages, PrinterSettings printer, QWidget* parent = nullptr);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    int currentPage() const { return current_; }  // 0-based
    double zoom() const { return zoom_; }
    Fit fit() const { return fit_; }

    void showPage(int index);
    void setFit(Fit fit);
    void setZoom(double zoom);  // 1.0 = actual size on screen
    void printAll();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fitToScreen(QWidget* parent);
    void render();
    double effectiveZoom() const;

    std::vector<Page> pages_;
    PrinterSettings printer_;
    int current_ = 0;
    double zoom_ = 1.0;
    Fit fit_ = Fit::WholePage;
    QScrollArea* scroll_ = nullptr;
    QLabel* canvas_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
};

}  // namespace norvane::report
