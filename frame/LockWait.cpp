#include "norvane/frame/LockWait.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

#include "norvane/edit/message_box.h"
#include "norvane/rtl/application.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::frame {

namespace {

using std::chrono::milliseconds;

// The box shown while a long wait goes on. Closing it (its button, Escape or
// the title bar) stops the wait.
class LockWaitBox : public QDialog {
public:
    explicit LockWaitBox(const LockRetryPolicy& policy) : QDialog(policy.parent), french_(policy.language != 1) {
        setObjectName(QStringLiteral("LockWait_dlg"));
        setWindowTitle(QString::fromStdString(App().Title()));
        setWindowModality(Qt::ApplicationModal);
        Text = new QLabel(policy.waitText.isEmpty()
                              ? (french_ ? QStringLiteral("L'enregistrement est verrouillé par un autre utilisateur.")
                                         : QStringLiteral("The record is locked by another user."))
                              : policy.waitText,
                          this);
        Text->setObjectName(QStringLiteral("Text"));
        Text->setWordWrap(true);
        Waited = new QLabel(this);
        Waited->setObjectName(QStringLiteral("Waited"));
        Stop_btn =
            new QPushButton(french_ ? QStringLiteral("Cesser d'attendre") : QStringLiteral("Stop waiting"), this);
        Stop_btn->setObjectName(QStringLiteral("Stop_btn"));
        Stop_btn->setAutoDefault(false);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(Stop_btn);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Text);
        layout->addWidget(Waited);
        layout->addLayout(buttons);
        setMinimumWidth(380);
        connect(Stop_btn, &QPushButton::clicked, this, &QDialog::reject);
        ShowWaited(0);
    }

    void ShowWaited(qint64 ms) {
        const qint64 s = ms / 1000;
        Waited->setText(french_ ? QStringLiteral("Nouvel essai en cours… (attente : %1 s)").arg(s)
                                : QStringLiteral("Trying again… (waited %1 s)").arg(s));
    }

    QLabel* Text;
    QLabel* Waited;
    QPushButton* Stop_btn;

private:
    bool french_;
};

}  // namespace

bool IsLockConflict(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const EDBEngineError& err) {
        return err.last().code == dberr::kRecordLocked;
    } catch (...) {
        return false;
    }
}

int WaitOutLocks(const std::function<void()>& call, const LockRetryPolicy& policy) {
    int attempts = 0;
    std::exception_ptr lastLock;
    // True when the call went through; false when it met a lock; anything else raises.
    auto attempt = [&]() -> bool {
        ++attempts;
        try {
            call();
            return true;
        } catch (...) {
            std::exception_ptr e = std::current_exception();
            if (!IsLockConflict(e)) throw;
            lastLock = e;
            return false;
        }
    };
    if (attempt()) return attempts;

    // A short lock passes unnoticed: a few quiet attempts, with a pause between
    // them so that the holder gets the time to finish.
    QElapsedTimer clock;
    clock.start();
    milliseconds pause = policy.firstPause;
    milliseconds paused{0};
    while (std::max(milliseconds(clock.elapsed()), paused) < policy.askAfter) {
        if (policy.sleep)
            policy.sleep(pause);
        else
            std::this_thread::sleep_for(pause);
        paused += pause;
        pause = std::min(pause * 2, policy.longestPause);
        if (attempt()) return attempts;
    }

    // A long one: the box keeps trying on a timer, so the screens stay painted
    // and the user can stop waiting; it closes itself when the call goes through.
    LockWaitBox box(policy);
    box.ShowWaited(clock.elapsed());
    bool done = false;
    std::exception_ptr other;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setInterval(static_cast<int>(policy.longestPause.count()));
    QObject::connect(&tick, &QTimer::timeout, &box, [&] {
        try {
            if (attempt()) {
                done = true;
                box.accept();
                return;
            }
        } catch (...) {
            other = std::current_exception();
            box.reject();
            return;
        }
        box.ShowWaited(clock.elapsed());
        tick.start();
    });
    tick.start();
    ui::ExecModal(box);
    tick.stop();
    if (other) std::rethrow_exception(other);
    if (done) return attempts;
    std::rethrow_exception(lastLock);
}

}  // namespace norvane::frame
