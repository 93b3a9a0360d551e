/*
 * Builds a small notice that mail is being sent. It is not modal, so the caller keeps running
 * while it shows.
 */
#include "sendmaildlg_u.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace norvane::sttm {

TSendMailDlg::TSendMailDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("SendMailDlg");
    setWindowTitle("Sending Mail...");
    setModal(false);
    auto* outer = new QVBoxLayout(this);
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::Panel);
    auto* inner = new QVBoxLayout(Panel1);
    Label1 = new QLabel("Sending Mail ...", Panel1);
    Label1->setObjectName("Label1");
    QFont f = Label1->font();
    f.setBold(true);
    // Scales the default size, so 10 points become 15.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignCenter);
    inner->addWidget(Label1);
    outer->addWidget(Panel1);
    setFixedSize(320, 110);
}

}  // namespace norvane::sttm
