#pragma once
// The export of one e-mailed statement: writes the report as an RTF document
// named TargetFileName + ".doc", which word processors open as a paged
// document. It asks nothing; the status box shows while it writes.
#include <string>

#include <QDialog>

#include "docoutput/Statusboxunit.h"
#include "docoutput/api.h"
#include "norvane/report/report.h"

namespace docoutput {

class DOCOUTPUT_API TExportDialog1 : public QDialog {
    Q_OBJECT
public:
    TExportDialog1(QWidget* owner, norvane::report::Report& report, TStatusBox* statusBox);

    // The document's path without its extension.
    std::string TargetFileName;

    // Writes the document; 1 when it was written, 2 when the report had nothing
    // to write. Errors are raised from here.
    int ShowModal();

    // The path written: TargetFileName + ".doc".
    std::string DocumentPath() const { return TargetFileName + ".doc"; }

private:
    norvane::report::Report& report_;
    TStatusBox* status_;
};

}  // namespace docoutput

DOCOUTPUT_API extern docoutput::TExportDialog1* ExportDialog1;
