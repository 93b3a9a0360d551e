#pragma once
// The statement report form: the report QuickRep1 with its five bands, the
// tables it reads and the event handlers that build the layout from the layout
// tables at each run start and compute the figures as the report walks the
// clients and their transactions. One form per print, preview, export or
// e-mailed client; the caller creates it, runs QuickRep1 and frees it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norvane/db/table.h"
#include "norvane/report/report.h"
#include "sttm/run_options.h"
#include "sttm/statement_figures.h"
#include "sttm/statement_layout.h"

namespace norvane::frame {
class MaskHolder;
}

namespace norvane::sttm {

// What the form needs from whoever runs it: the options screen or a batch run.
struct ReportFormContext {
    RunOptions* options = nullptr;  // read while the run goes; must outlive the form
    const ValueFormats* formats = nullptr;
    const AmountConverter* converter = nullptr;
    std::string companyCode;                   // comp.DB row of the company (Comp_Code)
    std::string companyDir;                    // where the logo file is looked for
    std::int32_t sessionId = 0;                // this session's row of virmem.DB
    FieldMap fieldMap = FieldMap::Designed();  // Memo1/Memo2 of the screen, as translated
    std::string companyDatabase = "sttmdb";    // alias (or directory) of the company tables
    std::string sharedDatabase = "mydbsttm";   // alias (or directory) of the shared tables
    int language = 1;                          // 1 English, other French: the document's title
};

class Tsttm_qrfrm1 {
public:
    explicit Tsttm_qrfrm1(ReportFormContext context);
    ~Tsttm_qrfrm1();
    Tsttm_qrfrm1(const Tsttm_qrfrm1&) = delete;
    Tsttm_qrfrm1& operator=(const Tsttm_qrfrm1&) = delete;

    report::Report QuickRep1;

    db::Table Table1{"Table1"};  // layout rows (arecfrm.DB / Earecfrm.db)
    db::Table Table2{"Table2"};  // clients
    db::Table Table3{"Table3"};  // the current client's listed transactions
    db::Table Table4{"Table4"};  // the company
    db::Table Table5{"Table5"};  // control record
    db::Table Table6{"Table6"};  // page and band sizes (arecfrm1.db / Earecfrm1.db)
    db::Table Table7{"Table7"};  // all of the current client's transactions
    db::Table Table8{"Table8"};  // element fonts (arecfrm2.DB / Earecfrm2.db)
    db::Table Virmem{"Virmem"};  // the session's scratch row

    // Points the three layout tables at another set (closing them first).
    void SetLayoutTables(const std::string& layout, const std::string& page, const std::string& fonts);
    void UseEmailLayout();      // Earecfrm.db, Earecfrm1.db, Earecfrm2.db
    void UseStatementLayout();  // arecfrm.DB, arecfrm1.db, arecfrm2.DB
    bool EmailLayout() const { return IsEmailLayoutTable(Table1.TableName()); }

    // Report events.
    void QuickRep1BeforePrint(report::Report& sender);
    void QuickRep1AfterPrint(report::Report& sender);
    void QuickRep1AfterPreview(report::Report& sender);
    void page_headerBeforePrint(report::Band& sender, bool& print);
    void Header_bandAfterPrint(report::Band& sender, bool printed);
    void Detail_bandBeforePrint(report::Band& sender, bool& print);
    void Detail_bandAfterPrint(report::Band& sender, bool printed);
    void Footer_bandBeforePrint(report::Band& sender, bool& print);

    // One element for one layout description, on its band.
    void add_layout_element(const ElementDescription& element);

    // The report's expression elements as mask holders, for AdjustReportMasks.
    std::vector<frame::MaskHolder*> ReportMasks();

    // Set by a caller that runs the form once per client, one client after
    // another: the report's tables then stay open from one run to the next
    // instead of being opened again for each client. They close with the
    // form (the layout tables also when another set is chosen).
    bool KeepTablesOpen = false;

    // Clients done of clients selected, after each client; cancel with Cancel().
    std::function<void(int done, int total)> Progress;
    void Cancel() { QuickRep1.Cancel(); }

    // Writes the statement data of the selected clients as CSV (same selection,
    // same figures as the printed statement). Returns the number of clients.
    std::int64_t ExportDataCsv(const std::string& path);

    // The figures of the run in progress (tests, the batch run's summary).
    StatementFigures* figures() { return figures_ ? &*figures_ : nullptr; }
    const PageSettings& pageSettings() const { return page_; }

private:
    class Datasets;
    void OpenReportTables();
    void CloseReportTables();
    ControlValues ReadControl();
    void ApplyPageSettings();
    void BuildElements();
    void RunEnd();

    ReportFormContext ctx_;
    std::optional<StatementFigures> figures_;
    std::unique_ptr<Datasets> data_;
    std::unique_ptr<TotalsSessionStore> store_;
    PageSettings page_;
    std::vector<std::unique_ptr<frame::MaskHolder>> masks_;
    bool running_ = false;
    // Pictures this form has read, by file: a form run once per client (the
    // e-mail run) reads its logo once, as a run over all clients does.
    std::map<std::string, std::shared_ptr<const report::PictureData>> pictures_;
};

// The form of the run in progress, for the report's own handlers (one run at a
// time); null between runs.
extern Tsttm_qrfrm1* sttm_qrfrm1;

}  // namespace norvane::sttm
