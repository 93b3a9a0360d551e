/*
 * Shows finished pages one at a time in a modal dialog and sends them all to the printer on
 * request. Buttons, shortcuts and keys lead to showPage, setFit, setZoom or printAll; the first
 * three change current_, fit_ or zoom_ and then call render, which redraws from that state.
 * effectiveZoom turns the fit mode and the room in the scroll area into a factor. A resize redraws
 * only while a fit mode is on, since a chosen zoom does not depend on the window.
 */
#include "norvane/report/preview_window.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "norvane/report/page_painter.h"
#include "norvane/report/report_error.h"
#include "norvane/report/report_output.h"

namespace norvane::report {

namespace {
// Dots to the inch at zoom 1.0: a page 8.5 inches wide is then 816 pixels wide.
constexpr double kScreenDpi = 96.0;
}

PreviewWindow::PreviewWindow(std::vector<Page> pages, PrinterSettings printer, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)), printer_(std::move(printer)) {
    setObjectName("PreviewWindow");
    setWindowTitle(tr("Print preview"));
    setModal(true);

    // Every action of the bar has a key that works wherever the focus is, shown
    // after its hint; the bar also takes the focus by Tab. A button showing a
    // glyph is named by its hint for a screen reader.
    auto* bar = new QHBoxLayout;
    // Click and shortcut share one slot. Each call also appends to the bar, so the order of the
    // calls, with the zoom box and page label between them, is the order on screen.
    auto button = [&](const char* name, const QString& text, const QString& tip, const QKeySequence& key, auto slot) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); })) b->setAccessibleName(tip);
        b->setToolTip(tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QToolButton::clicked, this, slot);
        connect(new QShortcut(key, this), &QShortcut::activated, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("WholePage", tr("Whole page"), tr("Show the whole page"), QKeySequence(Qt::CTRL | Qt::Key_1),
           [this] { setFit(Fit::WholePage); });
    button("PageWidth", tr("Page width"), tr("Fit the page's width"), QKeySequence(Qt::CTRL | Qt::Key_2),
           [this] { setFit(Fit::PageWidth); });
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName("ZoomBox");
    // The item data is the factor, 75 giving 0.75. render looks it up with the same division by
    // 100.0, so the doubles compare equal.
    for (int z : {50, 75, 100, 125, 150, 200, 300}) zoomBox_->addItem(QString("%1 %").arg(z), z / 100.0);
    zoomBox_->setFocusPolicy(Qt::TabFocus);
    zoomBox_->setAccessibleName(tr("Zoom"));
    zoomBox_->setToolTip(tr("Zoom") + QStringLiteral(" (+ / -)"));
    // activated comes only from a choice by the user, so the setCurrentIndex calls in render do
    // not come back here as a new zoom.
    connect(zoomBox_, &QComboBox::activated, this, [this](int i) { setZoom(zoomBox_->itemData(i).toDouble()); });
    bar->addWidget(zoomBox_);
    bar->addSpacing(12);
    button("FirstPage", QStringLiteral("|<"), tr("First page"), QKeySequence(Qt::CTRL | Qt::Key_Home),
           [this] { showPage(0); });
    button("PrevPage", QStringLiteral("<"), tr("Previous page"), QKeySequence(Qt::Key_PageUp),
           [this] { showPage(current_ - 1); });
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName("PageLabel");
    bar->addWidget(pageLabel_);
    button("NextPage", QStringLiteral(">"), tr("Next page"), QKeySequence(Qt::Key_PageDown),
           [this] { showPage(current_ + 1); });
    button("LastPage", QStringLiteral(">|"), tr("Last page"), QKeySequence(Qt::CTRL | Qt::Key_End),
           [this] { showPage(pageCount() - 1); });
    bar->addSpacing(12);
    button("PrintButton", tr("Print"), tr("Print these pages"), QKeySequence(Qt::CTRL | Qt::Key_P),
           [this] { printAll(); });
    bar->addStretch();
    // As a shortcut, Escape ends the dialog with accept, where QDialog's own handling would
    // reject.
    button("CloseButton", tr("Close"), tr("Close the preview"), QKeySequence(Qt::Key_Escape), [this] { accept(); });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("PageArea");
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    canvas_ = new QLabel;
    canvas_->setObjectName("PageCanvas");
    canvas_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidget(canvas_);
    // The canvas keeps the size of its picture, so a page larger than the area gets scroll bars;
    // render therefore calls adjustSize after each change.
    scroll_->setWidgetResizable(false);
    // A fitted page follows the room the page area really has, which the
    // layout settles only after the window itself was resized or shown.
    scroll_->viewport()->installEventFilter(this);

    auto* lay = new QVBoxLayout(this);
    lay->addLayout(bar);
    lay->addWidget(scroll_, 1);
    fitToScreen(parent);
    // Comes last because render uses the label, the zoom box, the scroll area and the canvas made
    // above.
    render();
}

void PreviewWindow::fitToScreen(QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        resize(900, 1000);
        return;
    }
    // The whole window, title bar and borders included, on the screen it
    // opens on, so the buttons and the foot of the page are never out of
    // reach; the page is shown whole in whatever room that leaves.
    const QRect room = screen->availableGeometry();
    const QMargins frame(8, 32, 8, 8);  // what a window manager usually adds
    // With 1366 by 728 available, most is 1350 by 688 and the window becomes 900 by 688.
    const QSize most = room.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize size = QSize(900, 1000).boundedTo(most);
    resize(size);
    move(room.left() + frame.left() + (most.width() - size.width()) / 2,
         room.top() + frame.top() + (most.height() - size.height()) / 2);
}

// Gives the factor the current page is drawn with. For 8.5 by 11 inch paper in a viewport of 832
// by 1016, 816 by 1000 remain after the margin: zw is 1.0 and zh about 0.95, so the page width
// fits at 100 % and the whole page at 95 %.
double PreviewWindow::effectiveZoom() const {
    if (pages_.empty()) return zoom_;
    const PageSetup& s = pages_[static_cast<size_t>(current_)].setup;
    // The margin also absorbs the rounding in render, which could otherwise make a fitted page a
    // pixel too large and bring up scroll bars.
    QSize vp = scroll_->viewport()->size() - QSize(16, 16);
    double zw = vp.width() / (s.paperWidth * kScreenDpi);
    double zh = vp.height() / (s.paperLength * kScreenDpi);
    switch (fit_) {
        case Fit::WholePage:
            // The floor keeps the factor positive when the viewport is smaller than the margin and
            // vp turns negative.
            return std::max(0.05, std::min(zw, zh));
        case Fit::PageWidth:
            return std::max(0.05, zw);
        case Fit::Zoom:
            return zoom_;
    }
    return zoom_;
}

void PreviewWindow::render() {
    if (pages_.empty()) {
        pageLabel_->setText(tr("No pages"));
        canvas_->setText(tr("There is nothing to show."));
        canvas_->setAccessibleName(pageLabel_->text());
        canvas_->adjustSize();
        return;
    }
    const Page& page = pages_[static_cast<size_t>(current_)];
    double dpi = kScreenDpi * effectiveZoom();
    // Rounds to the nearest pixel and keeps at least one each way, as an image without area cannot
    // be painted on.
    QImage img(std::max(1, int(page.setup.paperWidth * dpi + 0.5)),
               std::max(1, int(page.setup.paperLength * dpi + 0.5)), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        DrawPage(p, page, dpi);
    }
    canvas_->setPixmap(QPixmap::fromImage(img));
    canvas_->adjustSize();
    pageLabel_->setText(tr("Page %1 of %2").arg(current_ + 1).arg(pageCount()));
    // The page is a picture: a screen reader says which page it is.
    canvas_->setAccessibleName(pageLabel_->text());
    // The zoom list says what is shown: a fitted page's own zoom, or the zoom chosen.
    const int percent = static_cast<int>(std::lround(effectiveZoom() * 100));
    const int listed = zoomBox_->findData(percent / 100.0);
    // Index -1 makes the box show its placeholder. That serves fitted pages and zooms missing from
    // the list, such as 156 % after two steps up from 100 %.
    if (fit_ == Fit::Zoom && listed >= 0) {
        zoomBox_->setCurrentIndex(listed);
    } else {
        zoomBox_->setPlaceholderText(QStringLiteral("%1 %").arg(percent));
        zoomBox_->setCurrentIndex(-1);
    }
}

void PreviewWindow::showPage(int index) {
    if (pages_.empty()) return;
    // Clamping lets the buttons pass current_ - 1 or current_ + 1 unchecked; on the first or last
    // page the index then equals current_ and nothing happens.
    index = std::clamp(index, 0, pageCount() - 1);
    if (index == current_ && canvas_->pixmap().isNull() == false) return;
    current_ = index;
    render();
    scroll_->verticalScrollBar()->setValue(0);
}

void PreviewWindow::setFit(Fit f) {
    fit_ = f;
    // fit_ has to be set before this, because effectiveZoom reads it.
    if (f != Fit::Zoom) zoom_ = effectiveZoom();
    render();
}

void PreviewWindow::setZoom(double z) {
    fit_ = Fit::Zoom;
    // The limits reach beyond the list, so the keys can go past 300 %: 375, 469, 586, 732, then
    // held at 800.
    zoom_ = std::clamp(z, 0.1, 8.0);
    render();
}

void PreviewWindow::printAll() {
    try {
        PrintPages(pages_, printer_);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, tr("Print"), QString::fromStdString(e.what()));
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Plus:
            // Steps from the factor on screen, not from zoom_, so leaving a fit mode does not
            // jump: a page fitted at 80 % goes to 100 %.
            setZoom(effectiveZoom() * 1.25);
            return;
        case Qt::Key_Minus:
            setZoom(effectiveZoom() / 1.25);
            return;
        default:
            break;
    }
    QDialog::keyPressEvent(e);
}

void PreviewWindow::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    if (fit_ != Fit::Zoom) render();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* e) {
    // The viewport already has its new size when this event arrives. The event is passed on, so
    // the scroll area still handles it.
    if (scroll_ && watched == scroll_->viewport() && e->type() == QEvent::Resize && fit_ != Fit::Zoom) render();
    return QDialog::eventFilter(watched, e);
}

}  // namespace norvane::report
