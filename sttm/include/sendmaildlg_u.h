#pragma once
// The "Sending Mail..." box, shown without waiting while one message goes out.
#include <QDialog>

class QLabel;
class QFrame;

namespace norvane::sttm {

class TSendMailDlg : public QDialog {
public:
    explicit TSendMailDlg(QWidget* owner = nullptr);

    QFrame* Panel1;
    QLabel* Label1;
};

}  // namespace norvane::sttm
