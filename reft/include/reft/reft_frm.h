#pragma once
// Treft_frm: "Reference tables". One page per table a client's codes point
// into - sales representatives, payment terms, territories, ledger accounts,
// invoice formats - each with the list of its rows, the boxes of the current
// row and a record navigator to browse, add, change and delete. The data
// module holds the rules; this screen owns the layout, the start-up, the keys,
// the waits for other users' locks and the question before closing.
#include <QDialog>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "norvane/edit/db_navigator.h"
#include "reft/ref_screen_port.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace norvane {
class KeyPreview;
class TDataSource;
class TNorvaneDBEdit;
namespace frame {
class TStatusBar;
}
}  // namespace norvane

namespace norvane::reft {

class Treft_dm;

inline constexpr int kHelpContext = 210;

class Treft_frm : public QDialog, public RefScreenPort {
public:
    explicit Treft_frm(Treft_dm& dm, QWidget* parent = nullptr);
    ~Treft_frm() override;

    void FormActivate();
    void FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    void OnAppException(std::exception_ptr e);
    void Help_btnClick();
    void Exit_btnClick();
    // Whether the screen may close now: a pending change with entries is
    // saved or dropped as the user answers, or the close is called off.
    bool MayClose();
    bool Started() const { return started_; }

    // Message line n of the screen's message list ("" when missing).
    std::string Message(int n) const;

    // One page of the screen, by kind.
    struct Page {
        QWidget* sheet = nullptr;
        QTableWidget* grid = nullptr;
        QLabel *codeLabel = nullptr, *nameLabel = nullptr, *daysLabel = nullptr;
        norvane::TNorvaneDBEdit *code = nullptr, *name = nullptr, *days = nullptr;
        norvane::TDBNavigator* navigator = nullptr;
        norvane::TDataSource* source = nullptr;
    };
    Page& PageOf(RefKind kind) { return pages_[static_cast<std::size_t>(kind)]; }
    RefKind CurrentKind() const;
    // Reads the table's rows into its page's list again.
    void FillList(RefKind kind);

    QTabWidget* PageControl1;
    QPushButton *Exit_btn, *Help_btn;
    norvane::frame::TStatusBar* StatusBar1;
    QPlainTextEdit* IntlStrings1;

    // ---- RefScreenPort ----
    void Say(int line, const std::vector<std::string>& args = {}) override;
    void FocusBox(RefKind kind, RefBox box) override;
    void RowsChanged(RefKind kind) override;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildPage(RefKind kind);
    void WireEvents();
    void OpenTables();
    void FollowState(RefKind kind);
    void SelectCurrentInList(RefKind kind);
    void GoToListRow(RefKind kind, int row);
    void SaveWaitingOutLocks(RefKind kind, const std::function<void()>& post);
    void DeleteWaitingOutLocks(RefKind kind, const std::function<void()>& remove);
    void WaitOutLocks(const std::function<void()>& call);
    void ShowSaved(RefKind kind);

    Treft_dm& dm_;
    std::array<Page, kRefKinds> pages_{};
    std::unique_ptr<norvane::KeyPreview> keyPreview_;
    bool started_ = false;
    bool filling_ = false;
};

}  // namespace norvane::reft
