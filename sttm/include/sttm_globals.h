#pragma once
// Module-wide state of the statements module: the objects ShowDllForm makes for
// one call and the report form of the run in progress. The report form's event
// handlers reach the screen and the data module through these.
namespace norvane::sttm {

class Tsttm_frm;
class Tsttm_dm;
class Tsttm_qrfrm1;

extern Tsttm_frm* sttm_frm;        // the options screen, while ShowDllForm runs
extern Tsttm_dm* sttm_dm;          // its data module
extern Tsttm_qrfrm1* sttm_qrfrm1;  // the report form of the current run, or null

}  // namespace norvane::sttm

namespace norvane::sttm {

class Tsendmail_frm;
class TSendMailDlg;

// The mail connection form and the "Sending Mail..." box; null when they could
// not be made (the screen still comes up, only e-mail is unavailable).
extern Tsendmail_frm* sendmail_frm;
extern TSendMailDlg* SendMailDlg;

}  // namespace norvane::sttm
