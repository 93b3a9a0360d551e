#pragma once
// The progress box of the export dialogs: what is being written, how far the
// run is (clients done of clients selected) and a Cancel button that stops the
// run between two clients.
#include <QDialog>

#include "docoutput/api.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvane::report {
class Report;
}

namespace docoutput {

class DOCOUTPUT_API TStatusBox : public QDialog {
    Q_OBJECT
public:
    explicit TStatusBox(QWidget* owner);

    void SetStatus(const QString& text);
    // done of total; a total below 1 shows a busy bar.
    void SetProgress(int done, int total);
    bool CancelRequested() const { return cancelRequested_; }
    void RequestCancel() { cancelRequested_ = true; }
    void Reset();

    // Shows the box while `report` runs: progress after each master record,
    // Cancel stopping the run. Restores the report's own progress handler when
    // the returned guard goes.
    class Tracking {
    public:
        Tracking(TStatusBox* box, norvane::report::Report& report);
        ~Tracking();
        Tracking(const Tracking&) = delete;
        Tracking& operator=(const Tracking&) = delete;

    private:
        TStatusBox* box_;
        norvane::report::Report& report_;
        std::function<void(int, int)> previous_;
    };

    QLabel* statusLabel() const { return label_; }
    QProgressBar* progressBar() const { return bar_; }

private:
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    bool cancelRequested_ = false;
};

}  // namespace docoutput

// Instance variable of the unit: the box of the export in progress.
DOCOUTPUT_API extern docoutput::TStatusBox* StatusBox;
