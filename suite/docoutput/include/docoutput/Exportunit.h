#pragma once
// The export dialog of the Export button: the user picks a format and a file,
// OK writes the report there and closes the dialog with result 1; Cancel
// closes it with result 2 and writes nothing.
#include <exception>
#include <string>
#include <vector>

#include <QDialog>

#include "docoutput/Statusboxunit.h"
#include "docoutput/api.h"
#include "norvane/report/document_writers.h"
#include "norvane/report/report.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace docoutput {

class DOCOUTPUT_API TExportDialog : public QDialog {
    Q_OBJECT
public:
    TExportDialog(QWidget* owner, norvane::report::Report& report, TStatusBox* statusBox);

    // Shows the dialog modally; 1 (OK) after a document was written, 2 (Cancel)
    // otherwise. An error while writing closes the dialog and is raised from here.
    int ShowModal();

    // The choices, as the user sets them on the dialog.
    int formatCount() const;
    QString formatName(int index) const;
    void setFormat(int index);
    int format() const;
    void setFileName(const QString& path);
    QString fileName() const;

    // OK: writes the document. Returns true when one was written (the dialog then
    // closes with 1); false when the user must change something, after telling
    // them why.
    bool ExportNow();

private:
    struct Format {
        QString name;
        QString extension;
        int page = -1;    // norvane::report::ExportFormat, or -1 for a custom export
        int custom = -1;  // index into the report's custom exports
    };
    void FormatChanged();
    void Browse();
    void OkClicked();

    norvane::report::Report& report_;
    TStatusBox* status_;
    std::vector<Format> formats_;
    QComboBox* formatBox_;
    QLineEdit* fileEdit_;
    QPushButton* okButton_;
    std::exception_ptr error_;
};

}  // namespace docoutput

DOCOUTPUT_API extern docoutput::TExportDialog* ExportDialog;
