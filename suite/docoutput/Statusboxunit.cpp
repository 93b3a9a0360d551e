/*
 * Shows the progress of a report run and carries the user's Cancel back to it. Tracking hooks the
 * report's Progress callback; each call updates the bar, pumps the event loop so that clicks
 * arrive, then passes a pending cancel request on to the report. The work runs on the caller's
 * thread, so without that pumping the box would neither repaint nor react.
 */
#include "docoutput/Statusboxunit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "norvane/report/report.h"

docoutput::TStatusBox* StatusBox = nullptr;

namespace docoutput {

TStatusBox::TStatusBox(QWidget* owner) : QDialog(owner) {
    setObjectName("StatusBox");
    setWindowTitle(tr("Export"));
    setWindowModality(Qt::ApplicationModal);
    label_ = new QLabel(tr("Preparing..."), this);
    label_->setObjectName("StatusLabel");
    label_->setMinimumWidth(320);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("Progress");
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("CancelButton");
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelRequested_ = true;
        label_->setText(tr("Stopping after the current client..."));
    });
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(label_);
    lay->addWidget(bar_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    lay->addLayout(row);
}

void TStatusBox::SetStatus(const QString& text) {
    label_->setText(text);
    QApplication::processEvents();
}

void TStatusBox::SetProgress(int done, int total) {
    if (total < 1) {
        bar_->setRange(0, 0);
    } else {
        bar_->setRange(0, total);
        // QProgressBar ignores a value outside its range, so done is capped: 12 of 10 fills the
        // bar while the text still reads "12 of 10".
        bar_->setValue(std::min(done, total));
        bar_->setFormat(tr("%1 of %2").arg(done).arg(total));
    }
    QApplication::processEvents();
}

void TStatusBox::Reset() {
    cancelRequested_ = false;
    bar_->setRange(0, 1);
    bar_->setValue(0);
}

TStatusBox::Tracking::Tracking(TStatusBox* box, norvane::report::Report& report)
    : box_(box), report_(report), previous_(report.Progress) {
    if (!box_) return;
    box_->Reset();
    box_->show();
    QApplication::processEvents();
    // The lambda holds this guard's address, so the guard must outlive its stay in
    // report_.Progress. The flag is read after SetProgress because a click is delivered in there.
    report_.Progress = [this](int done, int total) {
        if (previous_) previous_(done, total);
        box_->SetProgress(done, total);
        if (box_->CancelRequested()) report_.Cancel();
    };
}

TStatusBox::Tracking::~Tracking() {
    report_.Progress = previous_;
    if (box_) box_->hide();
}

}  // namespace docoutput
