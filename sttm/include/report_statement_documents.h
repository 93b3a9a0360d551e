#pragma once
// The e-mail run's report side over the statement report form: one form per
// selected client, written to its ".doc" document through the e-mail export
// dialog, or printed on paper with the statement layout.
#include <functional>

#include "email_run.h"

class QWidget;

namespace norvane::sttm {

class Tsttm_qrfrm1;

class ReportStatementDocuments final : public StatementDocuments {
public:
    struct Hooks {
        // The screen's PrepareReport: creates the form (masks adjusted) and
        // returns it; the form stays the screen's until `release`.
        std::function<Tsttm_qrfrm1*()> prepare;
        // Frees the form made by `prepare`.
        std::function<void()> release;
        // Prints the prepared form on the given printer (the report engine's
        // print); returns the pages printed.
        std::function<int(Tsttm_qrfrm1&, int printerIndex)> print;
    };

    ReportStatementDocuments(QWidget* owner, Hooks hooks);

    void PrepareReport() override;
    int ExportEmailStatement(const std::string& targetFileName) override;
    int PrintPaperStatement(int printerIndex) override;
    void FreeReport() override;

private:
    QWidget* owner_;
    Hooks hooks_;
    Tsttm_qrfrm1* form_ = nullptr;
};

}  // namespace norvane::sttm
