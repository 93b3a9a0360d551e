// The E-mail button: the run over the screen, the report form and the module's
// mail connection.
#include "email_run.h"
#include "norvane/db/session.h"
#include "norvane/report/report_output.h"
#include "report_statement_documents.h"
#include "sttm_dm_u.h"
#include "sttm_email_screen.h"
#include "sttm_frm_u.h"
#include "sttm_globals.h"

namespace norvane::sttm {

void Tsttm_frm::BitBtn2Click() {
    SttmEmailScreen screen(*this, sttm_dm->Table2, formats_);
    ReportStatementDocuments::Hooks hooks;
    hooks.prepare = [this] {
        PrepareReport();
        return Report();
    };
    hooks.release = [this] { FreeReport(); };
    hooks.print = [](Tsttm_qrfrm1& form, int printerIndex) {
        form.QuickRep1.printer.printerIndex = printerIndex;
        return report::PrintReport(form.QuickRep1);
    };
    ReportStatementDocuments documents(this, hooks);
    EmailRun run(screen, documents, sendmail_frm, SendMailDlg);
    // Every statement of the run shows the company as it stood when it began,
    // whatever other clerks post while the mail goes out.
    db::ReadSnapshot moment(sttm_dm->Database1);
    run.Execute();
}

}  // namespace norvane::sttm
