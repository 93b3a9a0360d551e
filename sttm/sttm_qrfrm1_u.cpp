/*
 * Prints statements of account as a master/detail report: the master rows are the clients of
 * Table2 that pass its filter, the detail rows the transactions of Table3 that pass theirs, linked
 * by Cli_code. QuickRep1BeforePrint builds a fresh figures_, opens the tables and turns the layout
 * tables into report elements. While the report prints, the nested data sets hand each new row to
 * figures_ and the band events tell it what has been printed, so the totals depend on the order of
 * those calls. RunEnd ends the run. The CSV export uses the same figures and client filter without
 * the report's bands.
 */
#include "sttm_qrfrm1_u.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "norvane/data/readers.h"
#include "norvane/db/company_files.h"
#include "norvane/db/session.h"
#include "norvane/frame/CurrencyUnit.h"
#include "norvane/frame/InitDateFieldsUnit.h"
#include "norvane/report/picture_loader.h"
#include "norvane/report/report_error.h"
#include "norvane/report/table_dataset.h"
#include "norvane/rtl/formats.h"
#include "sttm/client_statement.h"
#include "sttm/statement_csv.h"

namespace norvane::sttm {

// Points to the form constructed last. The destructor clears it only if it still points to the
// form being destroyed, so a newer form keeps its place.
Tsttm_qrfrm1* sttm_qrfrm1 = nullptr;

namespace {

// A company on a database server keeps the pictures of its layouts with its
// data, found by the picture's file name, wherever the pointer says it was:
// a picture that is not there is an error naming it, never a file of this
// workstation that happens to have that name.
std::shared_ptr<const report::PictureData> LoadLayoutPicture(const std::string& companyDir,
                                                             const std::filesystem::path& path) {
    if (!db::DescribeServerLocation(companyDir)) return report::LoadPicture(path.string());
    const std::string name = path.filename().string();
    std::optional<std::string> bytes;
    // A path without a file name, such as one ending in a slash, leaves bytes empty and so ends in
    // the same error as a picture that is not stored.
    if (!name.empty()) bytes = db::ReadCompanyFile(companyDir, name);
    if (!bytes)
        throw report::ReportError("The picture file \"" + path.string() +
                                  "\" is not among the files of the company at " + db::ShownLocation(companyDir) +
                                  " (norvane-admin files LOCATION put " + name + " FILE adds it).");
    return report::PictureFromBytes(*bytes, path.string());
}

// Compares byte by byte without regard to case. The lengths are compared first, so the loop cannot
// read past the end of b; the casts are needed because tolower is undefined for negative char
// values.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A stored field as a statement shows it: money with the run's currency symbol
// and placement, dates in the short date format, anything else as the field
// shows itself.
std::string FieldText(const db::Table& t, db::Field* f) {
    // An open table that is at its beginning and its end at once has no row, so there is nothing
    // to read and the text is empty.
    if (!t.Active() || (t.Eof() && t.Bof())) return {};
    if (!f || f->IsNull()) return {};
    switch (f->DataType()) {
        case db::FieldType::Money:
            return CurrToStrF(f->AsCurrency());
        case db::FieldType::Date:
            return DateToStr(f->AsDate());
        default:
            return f->DisplayText();
    }
}

// A closed table gives empty text before any look-up; a name that finds no field arrives in the
// overload above as null and prints empty too.
std::string FieldText(const db::Table& t, std::string_view name) {
    return t.Active() ? FieldText(t, t.FindField(std::string(name))) : std::string();
}

// virmem.DB as the figures see it: opened, cleared of this session's stale
// row, closed. The totals record itself stays in memory.
class VirmemStore final : public TotalsSessionStore {
public:
    // keepOpen: the form's tables stay open between runs, this one too.
    VirmemStore(db::Table& t, const bool& keepOpen) : t_(t), keepOpen_(keepOpen) {}
    // The table may still be open from an earlier run when the tables are kept open, so it is
    // opened only if needed.
    void open() override {
        if (!t_.Active()) t_.Open();
    }
    // Locate makes the session's row the current one, and Delete removes the current row; without
    // a match nothing is deleted.
    void deleteSessionRow(std::int32_t sessionId) override {
        if (t_.Locate({"Session_id"}, {db::Value(sessionId)})) t_.Delete();
    }
    void close() override {
        if (!keepOpen_) t_.Close();
    }

private:
    db::Table& t_;
    // Held by reference, so the flag's value at the moment of close() decides, not the one at
    // construction. The flag must outlive the store.
    const bool& keepOpen_;
};

// Gives access to one element's displayMask through the MaskHolder interface. It writes into the
// element itself, so it can be used only as long as the element exists; QuickRep1BeforePrint
// clears the bands and these holders together.
class ExpressionMask final : public frame::MaskHolder {
public:
    explicit ExpressionMask(report::Element& e) : e_(e) {}
    std::string GetMask() const override { return e_.displayMask; }
    void SetMask(const std::string& m) override { e_.displayMask = m; }

private:
    report::Element& e_;
};

}  // namespace

// The report's data sets over the form's tables. Moving the clients prepares
// the figures of the new client; moving the listed transactions computes the
// line's figures exactly once, after the client's start has reset the state.
// Stored fields the report's elements show, numbered once so that each line
// does not look the name up again among the calculated ones.
constexpr int kStored = 100;
// The fields are found in the table once it is open, and forgotten whenever
// the report's tables are opened or closed.
struct StoredFieldNames {
    // The two lists run in parallel: position k in both belongs to the field index kStored + k,
    // which is why Index extends both together.
    std::vector<std::string> names;
    std::vector<db::Field*> fields;
    // Returns the position of a name and adds the name when it is new. Names that differ only in
    // case share one entry. The first new name gets 0 and the second 1; the callers add kStored,
    // so the report sees 100 and 101.
    int Index(std::string_view f) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (SameName(names[i], f)) return static_cast<int>(i);
        names.emplace_back(f);
        fields.push_back(nullptr);
        return static_cast<int>(names.size()) - 1;
    }
    std::string Text(const db::Table& t, int i) {
        // Index 101 becomes k = 1. The index must have come from FieldIndex of the same data set:
        // one below kStored would turn into a huge unsigned number and read outside the lists.
        const auto k = static_cast<std::size_t>(i - kStored);
        if (!t.Active()) return {};
        // A name the table does not have stays null, so it is looked up again at the next call and
        // prints empty.
        if (!fields[k]) fields[k] = t.FindField(names[k]);
        return FieldText(t, fields[k]);
    }
    // Forgets the pointers but keeps the names, so the indexes handed out earlier still mean the
    // same fields after the tables are reopened.
    void Reset() { std::fill(fields.begin(), fields.end(), nullptr); }
};

// Holds the data sets and the table readers they share. Each nested set keeps a reference back to
// this object and reaches the others through it: Lines needs the current client of Clients, and
// EndTotals falls back on Totals. They receive *this while it is still being constructed, which
// works because their constructors only store the reference.
class Tsttm_qrfrm1::Datasets {
public:
    explicit Datasets(Tsttm_qrfrm1& f)
        : form(f), clients(*this), lines(*this), totals(*this), endTotals(*this), company(f.Table4), layout(f.Table1) {}

    class Clients final : public report::Dataset {
    public:
        explicit Clients(Datasets& d) : d_(d) {}
        void First() override {
            d_.form.Table2.First();
            Prepare();
        }
        void Next() override {
            d_.form.Table2.Next();
            Prepare();
        }
        bool Eof() const override { return !d_.form.Table2.Active() || d_.form.Table2.Eof(); }
        int RecordCount() const override { return d_.form.Table2.Active() ? d_.form.Table2.RecordCount() : 0; }
        // cli_date is not read from the table but worked out by figures_, so it is accepted by
        // name before the table is asked.
        bool HasField(std::string_view f) const override {
            return SameName(f, "cli_date") || d_.form.Table2.FindField(std::string(f)) != nullptr;
        }
        std::string DisplayText(std::string_view f) const override {
            if (Eof()) return {};
            if (SameName(f, "cli_date")) return d_.form.figures_->statementDateText(client);
            return FieldText(d_.form.Table2, f);
        }
        // Index 0 means cli_date and stored fields start at kStored, so the two ranges cannot
        // meet. The list of names may grow in this const method because storedFields is mutable.
        int FieldIndex(std::string_view f) const override {
            return SameName(f, "cli_date") ? 0 : kStored + storedFields.Index(f);
        }
        std::string DisplayTextAt(int i) const override {
            if (Eof()) return {};
            if (i == 0) return d_.form.figures_->statementDateText(client);
            return storedFields.Text(d_.form.Table2, i);
        }
        // Reads the client on which Table2 stands, collects that client's rows from Table7, which
        // has no filter of its own, and passes both to figures_. Past the last client it returns
        // at once and leaves the last client and its rows in place.
        void Prepare() {
            if (Eof()) return;
            client = d_.clientFields.Read(d_.form.Table2);
            rows.clear();
            d_.allFields.ReadRows(d_.form.Table7, rows);
            d_.form.figures_->prepareClient(client, rows);
        }
        ClientRow client;
        std::vector<TransactionRow> rows;
        mutable StoredFieldNames storedFields;

    private:
        Datasets& d_;
    };

    class Lines final : public report::Dataset {
    public:
        explicit Lines(Datasets& d) : d_(d) {}
        void First() override {
            d_.form.Table3.First();
            Compute();
        }
        void Next() override {
            d_.form.Table3.Next();
            Compute();
        }
        bool Eof() const override { return !d_.form.Table3.Active() || d_.form.Table3.Eof(); }
        bool HasField(std::string_view f) const override {
            return Calculated(f) || d_.form.Table3.FindField(std::string(f)) != nullptr;
        }
        // The calculated names show the figures computed when the table last moved; any other name
        // is read from Table3. Past the last line the text is empty, although figures still holds
        // the values of that line.
        std::string DisplayText(std::string_view f) const override {
            if (Eof()) return {};
            if (SameName(f, "car_debit")) return CurrToStrF(figures.car_debit);
            if (SameName(f, "car_credit")) return CurrToStrF(figures.car_credit);
            if (SameName(f, "car_balance")) return CurrToStrF(figures.car_balance);
            if (SameName(f, "car_interest")) return CurrToStrF(figures.car_interest);
            if (SameName(f, "Car_amount1")) return CurrToStrF(figures.amount);
            if (SameName(f, "car_days")) return std::to_string(figures.car_days);
            return FieldText(d_.form.Table3, f);
        }
        // The position in this list is the index that FieldIndex returns and DisplayTextAt
        // switches on, so the order here and the cases there must change together. For example,
        // car_days stands at position 5, and case 5 prints it as a plain number instead of money.
        static constexpr const char* kCalculated[] = {"car_debit",    "car_credit",  "car_balance",
                                                      "car_interest", "Car_amount1", "car_days"};
        static bool Calculated(std::string_view f) {
            for (const char* n : kCalculated)
                if (SameName(f, n)) return true;
            return false;
        }
        int FieldIndex(std::string_view f) const override {
            // The bound is the length of kCalculated and has to follow it; the count must stay
            // below kStored so that calculated and stored indexes do not overlap.
            for (int i = 0; i < 6; ++i)
                if (SameName(f, kCalculated[i])) return i;
            return kStored + storedFields.Index(f);
        }
        std::string DisplayTextAt(int i) const override {
            if (Eof()) return {};
            switch (i) {
                case 0:
                    return CurrToStrF(figures.car_debit);
                case 1:
                    return CurrToStrF(figures.car_credit);
                case 2:
                    return CurrToStrF(figures.car_balance);
                case 3:
                    return CurrToStrF(figures.car_interest);
                case 4:
                    return CurrToStrF(figures.amount);
                case 5:
                    return std::to_string(figures.car_days);
                default:
                    return storedFields.Text(d_.form.Table3, i);
            }
        }
        // Works out the figures of the row on which Table3 stands, for the client that Clients
        // read last, and then reports the row to figures_ as the current one. Both row and figures
        // are kept, because Detail_bandAfterPrint passes the same pair on once the line is
        // printed. Past the last line nothing changes.
        void Compute() {
            if (Eof()) return;
            row = d_.lineFields.Read(d_.form.Table3);
            figures = d_.form.figures_->lineFigures(d_.clients.client, row);
            d_.form.figures_->lineBecameCurrent(row);
        }
        TransactionRow row;
        LineFigures figures;
        mutable StoredFieldNames storedFields;

    private:
        Datasets& d_;
    };

    // A data set without rows: First and Next do nothing and Eof is false, so its text can be
    // asked for at any time and shows the totals as they stand at that moment.
    class Totals final : public report::Dataset {
    public:
        explicit Totals(Datasets& d) : d_(d) {}
        void First() override {}
        void Next() override {}
        bool Eof() const override { return false; }
        bool HasField(std::string_view f) const override { return ClientTotals::fieldNumber(f) != 0; }
        std::string DisplayText(std::string_view f) const override {
            // figures_ is empty until the first run or export has filled it, and the text is then
            // empty as well.
            if (!d_.form.figures_) return {};
            const ClientTotals& t = d_.form.figures_->totals();
            if (auto m = t.moneyField(f)) return CurrToStrF(*m);
            // Field 8 is a whole number, not money, so it is printed without currency; it stays
            // empty as long as Curr_8 has no value.
            if (ClientTotals::fieldNumber(f) == 8) return t.Curr_8 ? std::to_string(*t.Curr_8) : std::string();
            return {};
        }

    private:
        Datasets& d_;
    };

    // The client's totals as its statement ends, for a footer that prints on
    // every page (the e-mail layout): each page shows what the client owes,
    // never a sub-total of the lines printed so far. The page number is still
    // the page's own.
    class EndTotals final : public report::Dataset {
    public:
        explicit EndTotals(Datasets& d) : d_(d) {}
        void First() override {}
        void Next() override {}
        bool Eof() const override { return false; }
        bool HasField(std::string_view f) const override { return ClientTotals::fieldNumber(f) != 0; }
        std::string DisplayText(std::string_view f) const override {
            // Money comes from the stored copy of the closing totals. Anything that is not a money
            // field goes to Totals, which reads the live record.
            if (auto m = totals.moneyField(f)) return CurrToStrF(*m);
            return d_.totals.DisplayText(f);
        }
        // Filled by Header_bandAfterPrint for each client, and only in the e-mail layout; the
        // other layout takes its footer totals from Totals.
        ClientTotals totals;

    private:
        Datasets& d_;
    };

    Tsttm_qrfrm1& form;
    // One reader per table: the clients, the listed lines, all of a client's lines.
    data::StatementClientReader clientFields = data::MakeStatementClientReader();
    data::TransactionReader lineFields = data::MakeTransactionReader();
    data::TransactionReader allFields = data::MakeTransactionReader();
    Clients clients;
    Lines lines;
    Totals totals;
    EndTotals endTotals;
    report::TableDataset company;
    report::TableDataset layout;
};

// Names the tables and connects the report's events; it opens nothing itself. comp.DB and
// virmem.DB are in the shared database, the other tables in the company's own. Table1, Table6 and
// Table8 get their names from UseStatementLayout, the layout in force until UseEmailLayout is
// called.
Tsttm_qrfrm1::Tsttm_qrfrm1(ReportFormContext context) : ctx_(std::move(context)) {
    // Must exist before the report is set up, because the master and detail pointers and the
    // filters below refer to it.
    data_ = std::make_unique<Datasets>(*this);
    const std::string& co = ctx_.companyDatabase;
    const std::string& sh = ctx_.sharedDatabase;
    Table1.SetDatabaseName(co);
    Table2.SetDatabaseName(co);
    Table2.SetTableName("cli.DB");
    Table3.SetDatabaseName(co);
    Table3.SetTableName("car.DB");
    Table4.SetDatabaseName(sh);
    Table4.SetTableName("comp.DB");
    Table5.SetDatabaseName(co);
    Table5.SetTableName("ctrl.DB");
    Table6.SetDatabaseName(co);
    Table7.SetDatabaseName(co);
    // The same car.DB as Table3, opened a second time: Table3 lists only the lines its filter
    // accepts, while this one supplies all of the client's rows from which the figures are
    // prepared.
    Table7.SetTableName("car.DB");
    Table8.SetDatabaseName(co);
    Virmem.SetDatabaseName(sh);
    Virmem.SetTableName("virmem.DB");
    UseStatementLayout();
    // Virmem is left out of this list because VirmemStore deletes the session's row from it.
    for (db::Table* t : {&Table1, &Table2, &Table3, &Table4, &Table5, &Table6, &Table7, &Table8}) t->ReadOnly = true;

    // This filter and the one of Table3 use figures_ without testing it, so figures_ must be
    // filled before either table is opened or moved. QuickRep1BeforePrint and ExportDataCsv
    // therefore both fill it first.
    Table2.OnFilterRecord = [this](db::Table& t, bool& accept) {
        accept = figures_->selectsClient(data_->clientFields.Read(t));
    };
    Table2.Filtered = true;
    Table3.OnFilterRecord = [this](db::Table& t, bool& accept) {
        accept = figures_->selectsLine(data_->lineFields.Read(t));
    };
    Table3.Filtered = true;
    // Table3 and Table7 follow the current row of Table2: moving Table2 changes the rows both of
    // them deliver.
    Table3.SetMasterSource(&Table2);
    Table3.SetMasterFields("Cli_code");
    Table7.SetMasterSource(&Table2);
    Table7.SetMasterFields("Cli_code");

    QuickRep1.name = "QuickRep1";
    QuickRep1.font.family = "Arial";
    QuickRep1.font.sizePt = 10;
    QuickRep1.master = &data_->clients;
    QuickRep1.detail = &data_->lines;
    // Each client begins on a page of its own. The master band has no height and shows nothing; it
    // serves as the moment at which Header_bandAfterPrint starts the client.
    QuickRep1.masterBand.forceNewPage = true;
    QuickRep1.masterBand.height = 0;
    QuickRep1.detailBand.height = PageSettings::kDetailBandHeight;
    QuickRep1.groupFooter.height = 0;
    QuickRep1.BeforePrint = [this](report::Report& r) { QuickRep1BeforePrint(r); };
    QuickRep1.AfterPrint = [this](report::Report& r) { QuickRep1AfterPrint(r); };
    QuickRep1.AfterPreview = [this](report::Report& r) { QuickRep1AfterPreview(r); };
    QuickRep1.pageHeader.BeforePrint = [this](report::Band& b, bool& p) { page_headerBeforePrint(b, p); };
    QuickRep1.masterBand.AfterPrint = [this](report::Band& b, bool p) { Header_bandAfterPrint(b, p); };
    QuickRep1.detailBand.BeforePrint = [this](report::Band& b, bool& p) { Detail_bandBeforePrint(b, p); };
    QuickRep1.detailBand.AfterPrint = [this](report::Band& b, bool p) { Detail_bandAfterPrint(b, p); };
    QuickRep1.pageFooter.BeforePrint = [this](report::Band& b, bool& p) { Footer_bandBeforePrint(b, p); };
    // The form's own Progress is looked up at each call, so it can be set or replaced after
    // construction, or left empty.
    QuickRep1.Progress = [this](int done, int total) {
        if (Progress) Progress(done, total);
    };
    // Language 1 gives the English name and any other value the French one, as for the report's
    // title.
    QuickRep1.customExports.push_back({ctx_.language == 1 ? "Statement data (CSV)" : "Données des états (CSV)", "csv",
                                       [this](const std::string& path) { ExportDataCsv(path); }});
    sttm_qrfrm1 = this;
}

// An exception must not leave a destructor, so a failure to end the run is dropped here, and
// CloseReportTables drops its own. The run is ended before the tables are closed.
Tsttm_qrfrm1::~Tsttm_qrfrm1() {
    try {
        if (figures_ && figures_->runInProgress()) figures_->endRun();
    } catch (...) {}
    CloseReportTables();
    if (sttm_qrfrm1 == this) sttm_qrfrm1 = nullptr;
}

// The elements, the page size and the fonts belong together, so the three tables change at once.
// They are closed first because OpenReportTables skips a table that is already open and so would
// not open it under its new name.
void Tsttm_qrfrm1::SetLayoutTables(const std::string& layout, const std::string& page, const std::string& fonts) {
    Table1.Close();
    Table6.Close();
    Table8.Close();
    Table1.SetTableName(layout);
    Table6.SetTableName(page);
    Table8.SetTableName(fonts);
}

void Tsttm_qrfrm1::UseEmailLayout() { SetLayoutTables("Earecfrm.db", "Earecfrm1.db", "Earecfrm2.db"); }
void Tsttm_qrfrm1::UseStatementLayout() { SetLayoutTables("arecfrm.DB", "arecfrm1.db", "arecfrm2.DB"); }

// Takes the four aging limits from the first row of ctrl.DB; without a row the initial values of
// ControlValues stand. It opens Table5 itself because the callers need the limits before the other
// tables are opened, and it leaves the table open.
ControlValues Tsttm_qrfrm1::ReadControl() {
    ControlValues c;
    if (!Table5.Active()) Table5.Open();
    Table5.First();
    if (!Table5.Eof()) {
        const char* names[] = {"Ctrl_ar_days1", "Ctrl_ar_days2", "Ctrl_ar_days3", "Ctrl_ar_days4"};
        for (int i = 0; i < 4; ++i) c.ar_days[static_cast<size_t>(i)] = Table5.FieldByName(names[i]).AsInteger();
    }
    return c;
}

// The remembered field pointers are dropped first, to be looked up again in the opened tables.
// Tables that are already open stay as they are.
void Tsttm_qrfrm1::OpenReportTables() {
    data_->clients.storedFields.Reset();
    data_->lines.storedFields.Reset();
    for (db::Table* t : {&Table1, &Table2, &Table3, &Table6, &Table7, &Table4, &Table5, &Table8})
        if (!t->Active()) t->Open();
}

// Table3 and Table7 are closed before Table2, which they follow. Each table has its own try, so
// that a failure in one does not leave the others open.
void Tsttm_qrfrm1::CloseReportTables() {
    for (db::Table* t : {&Table3, &Table7, &Table2, &Table1, &Table4, &Table5, &Table6, &Table8, &Virmem}) {
        try {
            t->Close();
        } catch (...) {}
    }
    if (data_) {
        data_->clients.storedFields.Reset();
        data_->lines.storedFields.Reset();
    }
}

// Sets up a whole run, and the steps depend on each other: the figures come before the client
// table because its filter uses them, the index and range before the tables are opened, and the
// page and elements after that, since they are read from open tables.
void Tsttm_qrfrm1::QuickRep1BeforePrint(report::Report& r) {
    // A run that never reached RunEnd is ended here, before its figures_ is replaced.
    if (figures_ && figures_->runInProgress()) figures_->endRun();
    if (!KeepTablesOpen) CloseReportTables();
    // RunEnd acts only while this is set, so of several closing events only the first ends the
    // run.
    running_ = true;
    r.definitionName = Table1.TableName();
    // BuildElements adds to the bands, so without this a second run would print each element
    // twice. The mask holders refer to the removed elements and must go with them.
    for (report::Band* b : r.Bands()) b->Clear();
    masks_.clear();

    // The control record first: the figures (and so the client filter) need
    // its aging limits before the client table opens.
    figures_.emplace(*ctx_.options, *ctx_.formats, *ctx_.converter, ReadControl());
    // store_ keeps ownership; beginRun is given only a bare pointer, so the store must stay in
    // place until the run has ended.
    store_ = std::make_unique<VirmemStore>(Virmem, KeepTablesOpen);
    figures_->beginRun(store_.get(), ctx_.sessionId);

    // The primary index (client, invoice, entry) lists by invoice number.
    const std::string lineIndex = ctx_.options->sortOrder() == 1 ? "trxDate" : "";
    // The index is set only when the table is closed or not already in the wanted order. Sort
    // order 1 uses the index trxDate and any other value the primary index. Index field names are
    // cleared as well, so that the order rests on the index name alone.
    if (!Table3.Active() || Table3.IndexName() != lineIndex || !Table3.IndexFieldNames().empty()) {
        Table3.SetIndexFieldNames("");
        Table3.SetIndexName(lineIndex);
    }
    // A run for one client (each client's turn of the e-mail run) reads that
    // client's row alone instead of filtering every client; the filter still
    // decides whether the client is stated.
    const std::string from = ctx_.options->From_client(), to = ctx_.options->To_Client();
    // With "C100" as both first and last client, Table2 is limited to the key C100. In the other
    // cases CancelRange removes a range that an earlier run may have left on a table kept open.
    if (!from.empty() && from == to)
        Table2.SetRange({db::Value(from)});
    else
        Table2.CancelRange();
    OpenReportTables();

    bool companyFound = false;
    try {
        // std::stoi reports both text without a number and a number that is too large by
        // exceptions derived from std::logic_error, so the one handler covers both.
        companyFound = Table4.FindKey({db::Value(std::stoi(ctx_.companyCode))});
    } catch (const std::logic_error&) {
        // A company code that is no number finds no company row: the company
        // fields print empty, as for a code without a row.
    }
    // What the document is and whose, for the print queue and the PDF's title.
    r.title = ctx_.language == 1 ? "Statements of account" : "États de compte";
    if (companyFound) {
        const std::string company = Table4.FieldByName("Comp_name").AsString();
        if (!company.empty()) r.title += " — " + company;
    }

    // Fills page_, from which BuildElements takes the page measures, so it has to come first.
    ApplyPageSettings();
    BuildElements();

    Table2.First();
    Table3.First();
    // A convertTo of 0 means no conversion, and the print currency applies: 0 with print currency
    // 2 gives 2, while convertTo 3 gives 3 whatever the print currency is.
    frame::apply_report_currency(ctx_.options->convertTo() != 0 ? ctx_.options->convertTo()
                                                                : ctx_.options->printCurrency());
}

// Only the first row of Table6 counts, and an empty table stops the run with an error because
// there is no size to fall back on. The resulting page_ is kept for the whole run:
// Detail_bandBeforePrint asks it about page breaks.
void Tsttm_qrfrm1::ApplyPageSettings() {
    std::optional<PageRow> row;
    Table6.First();
    if (!Table6.Eof()) {
        PageRow p;
        p.Arecfrm1_page_len = Table6.FieldByName("Arecfrm1_page_len").AsFloat();
        p.Arecfrm1_page_width = Table6.FieldByName("Arecfrm1_page_width").AsFloat();
        p.Arecfrm1_header_len = Table6.FieldByName("Arecfrm1_header_len").AsFloat();
        p.Arecfrm1_detail_len = Table6.FieldByName("Arecfrm1_detail_len").AsFloat();
        p.Arecfrm1_footer_len = Table6.FieldByName("Arecfrm1_footer_len").AsFloat();
        row = p;
    }
    if (!row)
        throw ELayoutError("The page table " + Table6.TableName() +
                           " of the company has no row: the statement "
                           "has no page size.");
    page_ = MakePageSettings(*row, Table6.TableName());
    QuickRep1.page.paperLength = page_.paperLength;
    QuickRep1.page.paperWidth = page_.paperWidth;
    QuickRep1.page.orientation = page_.landscape ? report::Orientation::Landscape : report::Orientation::Portrait;
    QuickRep1.pageHeader.height = page_.headerHeight;
    QuickRep1.pageFooter.height = page_.footerHeight;
    // The band keeps this constant height whatever detail length the page table gives.
    QuickRep1.detailBand.height = PageSettings::kDetailBandHeight;
}

// Copies the layout and font tables into plain rows, has BuildStatementLayout turn them into
// element descriptions with the help of the field map, and adds the elements in the order it
// returns them.
void Tsttm_qrfrm1::BuildElements() {
    std::vector<LayoutRow> rows;
    for (Table1.First(); !Table1.Eof(); Table1.Next()) {
        LayoutRow l;
        l.Arecfrm_index = Table1.FieldByName("Arecfrm_index").AsInteger();
        l.Arecfrm_field = Table1.FieldByName("Arecfrm_field").AsString();
        l.Arecfrm_line = Table1.FieldByName("Arecfrm_line").AsFloat();
        l.Arecfrm_pos = Table1.FieldByName("Arecfrm_pos").AsFloat();
        l.Arecfrm_band = Table1.FieldByName("Arecfrm_band").AsString();
        rows.push_back(std::move(l));
    }
    std::vector<FontRow> fonts;
    for (Table8.First(); !Table8.Eof(); Table8.Next()) {
        FontRow f;
        f.Index = Table8.FieldByName("Index").AsInteger();
        f.Style = Table8.FieldByName("Style").AsInteger();
        f.Size = Table8.FieldByName("Size").AsInteger();
        f.Width = Table8.FieldByName("Width").AsInteger();
        f.Fontname = Table8.FieldByName("Fontname").AsString();
        fonts.push_back(std::move(f));
    }
    LayoutTables tables;
    tables.rows = rows;
    tables.fonts = fonts;
    tables.pageTableName = Table6.TableName();
    // The page row is rebuilt from page_, so the layout is worked out with the same measures that
    // were given to the report.
    PageRow p;
    p.Arecfrm1_page_len = page_.paperLength;
    p.Arecfrm1_page_width = page_.paperWidth;
    p.Arecfrm1_header_len = page_.headerHeight;
    p.Arecfrm1_detail_len = page_.detailLength;
    p.Arecfrm1_footer_len = page_.footerHeight;
    tables.page = p;
    StatementLayout layout = BuildStatementLayout(tables, ctx_.fieldMap, ctx_.companyDir);
    for (const ElementDescription& e : layout.elements) add_layout_element(e);
}

// Turns one description into a report element. The page header is the default band, and a picture
// stays there whatever band its description names.
void Tsttm_qrfrm1::add_layout_element(const ElementDescription& d) {
    report::Band* band = &QuickRep1.pageHeader;
    if (d.kind != ElementKind::Picture) {
        if (d.band == LayoutBand::Detail) band = &QuickRep1.detailBand;
        if (d.band == LayoutBand::Footer) band = &QuickRep1.pageFooter;
    }
    // Numbers the element within its band: in a band that already holds two elements, the next
    // data text is QRDBText3 and a label would be QRLabel3. The same name can therefore occur in
    // two bands.
    const int n = static_cast<int>(band->elements().size()) + 1;
    if (d.kind == ElementKind::Picture) {
        report::Element& e = band->Add(report::ElementKind::Picture, "QRImage" + std::to_string(n));
        e.top = d.top;
        e.left = d.left;
        try {
            // Pictures are kept by path and not dropped between runs, so a later run reuses them.
            // The look-up creates an empty entry; if loading fails the entry stays empty and the
            // next run tries again.
            std::shared_ptr<const report::PictureData>& picture = pictures_[d.picturePath.string()];
            if (!picture) picture = LoadLayoutPicture(ctx_.companyDir, d.picturePath);
            e.picture = picture;
        } catch (const report::ReportError& err) {
            // Raised again as a layout error so that the message also names the layout table that
            // refers to the picture.
            throw ELayoutError(std::string(err.what()) + " It is named by the logo file of the layout " +
                               Table1.TableName() + ".");
        }
        return;
    }
    const bool data = d.kind == ElementKind::Data;
    report::Element& e = band->Add(data ? report::ElementKind::DataText : report::ElementKind::Label,
                                   (data ? "QRDBText" : "QRLabel") + std::to_string(n));
    // Detail elements ignore their own top and start at the upper edge of the band, which is
    // repeated for each line.
    e.top = d.band == LayoutBand::Detail ? 0.0 : d.top;
    e.left = d.left;
    // The report's font is copied first and then adjusted, so whatever is not set below, such as
    // the family, comes from QuickRep1.
    e.font = QuickRep1.font;
    e.font.sizePt = d.fontSize;
    e.font.bold = d.style == ElementStyle::Bold;
    e.font.underline = d.style == ElementStyle::Underline;
    e.autoSize = d.autoSize;
    if (!d.autoSize) e.width = d.width;
    e.alignment = d.alignment == ElementAlignment::Right ? report::Align::Right : report::Align::Left;
    if (!data) {
        e.caption = d.caption;
        return;
    }
    e.field = d.fieldName;
    switch (d.table) {
        case SourceTable::Layout:
            e.dataset = &data_->layout;
            break;
        case SourceTable::Clients:
            e.dataset = &data_->clients;
            break;
        case SourceTable::Transactions:
            e.dataset = &data_->lines;
            break;
        case SourceTable::Company:
            e.dataset = &data_->company;
            break;
        case SourceTable::Totals:
            // Only a footer of the e-mail layout shows the closing totals; other places show the
            // running ones. The cast is needed because the two branches point to different classes
            // and ?: requires a common type.
            e.dataset = d.band == LayoutBand::Footer && EmailLayout() ? static_cast<report::Dataset*>(&data_->endTotals)
                                                                      : &data_->totals;
            break;
        case SourceTable::None:
            e.dataset = nullptr;
            break;
    }
}

// The returned pointers belong to masks_ and hold only until the next call or the next run, since
// both empty that list.
std::vector<frame::MaskHolder*> Tsttm_qrfrm1::ReportMasks() {
    masks_.clear();
    std::vector<frame::MaskHolder*> out;
    for (report::Element* e : QuickRep1.Expressions()) {
        masks_.push_back(std::make_unique<ExpressionMask>(*e));
        out.push_back(masks_.back().get());
    }
    return out;
}

void Tsttm_qrfrm1::page_headerBeforePrint(report::Band&, bool&) { figures_->startPage(); }

// startClient resets the state on which the line figures build, so it must come before the
// client's first line is computed. FinalTotals receives all the rows that Prepare collected, so
// the closing totals are known before any line is printed.
void Tsttm_qrfrm1::Header_bandAfterPrint(report::Band&, bool) {
    figures_->startClient(data_->clients.client);
    // Worked out here rather than when the client became current: by now the
    // previous client's last footer has printed.
    if (EmailLayout()) data_->endTotals.totals = FinalTotals(*figures_, data_->clients.client, data_->clients.rows);
}

// The break is made before the line is printed, so a line that page_ finds no room for at the
// current height moves to the new page whole.
void Tsttm_qrfrm1::Detail_bandBeforePrint(report::Band&, bool&) {
    if (page_.breakBeforeLine(QuickRep1.CurrentY())) QuickRep1.NewPage();
}

// The line is reported only after it has been printed. A page break made in Detail_bandBeforePrint
// comes earlier, so the footer of the page being left does not yet include this line.
void Tsttm_qrfrm1::Detail_bandAfterPrint(report::Band&, bool) {
    figures_->linePrinted(data_->clients.client, data_->lines.row, data_->lines.figures);
}

void Tsttm_qrfrm1::Footer_bandBeforePrint(report::Band&, bool& print) { print = figures_->printsFooter(EmailLayout()); }

// The flag is cleared before anything that can fail, so a second event does not end the run again.
// If ending the run fails, the tables are closed even when they are normally kept open, and the
// error goes on to the caller.
void Tsttm_qrfrm1::RunEnd() {
    if (!running_) return;
    running_ = false;
    try {
        if (figures_ && figures_->runInProgress()) figures_->endRun();
    } catch (...) {
        CloseReportTables();
        throw;
    }
    if (!KeepTablesOpen) CloseReportTables();
}

// A run can end with printing or with the closing of a preview, so both events lead to RunEnd.
void Tsttm_qrfrm1::QuickRep1AfterPrint(report::Report&) { RunEnd(); }
void Tsttm_qrfrm1::QuickRep1AfterPreview(report::Report&) { RunEnd(); }

namespace {

// The selected clients of the form's client table with all their rows.
class FormClients final : public ClientSource {
public:
    FormClients(db::Table& clients, db::Table& all, data::StatementClientReader& cf, data::TransactionReader& tf)
        : clients_(clients), all_(all), cf_(cf), tf_(tf) {}
    // The first call goes to the first client and later calls to the next one. Table7 follows the
    // client table, so the rows read are those of the client just read. At the end it returns
    // false and leaves client and rows unchanged.
    bool next(ClientRow& client, std::vector<TransactionRow>& rows) override {
        if (started_)
            clients_.Next();
        else
            clients_.First();
        started_ = true;
        if (clients_.Eof()) return false;
        client = cf_.Read(clients_);
        rows.clear();
        tf_.ReadRows(all_, rows);
        return true;
    }

private:
    db::Table& clients_;
    db::Table& all_;
    data::StatementClientReader& cf_;
    data::TransactionReader& tf_;
    bool started_ = false;
};

}  // namespace

// Writes the data of the selected clients and returns the count given by ExportStatementsCsv. It
// replaces figures_ and opens only what it needs: Table5 through ReadControl, Table2 for the
// clients and Table7 for their rows.
std::int64_t Tsttm_qrfrm1::ExportDataCsv(const std::string& path) {
    CloseReportTables();
    figures_.emplace(*ctx_.options, *ctx_.formats, *ctx_.converter, ReadControl());
    // Its destructor closes the tables on every way out of the method, exceptions included, and
    // whatever KeepTablesOpen says.
    struct Closer {
        Tsttm_qrfrm1& f;
        ~Closer() { f.CloseReportTables(); }
    } closer{*this};
    Table2.Open();
    Table7.Open();
    // The data is first written beside the target, for example to data.csv.part for data.csv, so
    // that an existing file stays as it is until the new one is complete.
    const std::string part = path + ".part";
    std::int64_t clients = 0;
    {
        // Binary mode keeps line ends exactly as the exporter writes them, on Windows too.
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) throw report::ReportError("The file \"" + path + "\" cannot be created in its folder.");
        FormClients source(Table2, Table7, data_->clientFields, data_->allFields);
        try {
            clients = ExportStatementsCsv(*figures_, source, out);
        } catch (...) {
            // The file is closed before it is removed, because Windows does not normally delete a
            // file that is open.
            out.close();
            std::filesystem::remove(part);
            throw;
        }
        // Closing writes out what is still buffered, so a full disk may show only now; the stream
        // is therefore tested after the close.
        out.close();
        if (!out) {
            std::filesystem::remove(part);
            throw report::ReportError("The file \"" + path + "\" cannot be written (disk full?).");
        }
    }
    // Done after the block, when the stream is gone. The rename replaces an existing file of that
    // name.
    std::filesystem::rename(part, path);
    return clients;
}

}  // namespace norvane::sttm
