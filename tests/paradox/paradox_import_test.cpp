// Bringing a company over from its Paradox tables: what comes over, what is
// said about what does not fit, all or nothing, and the source left untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include "norvane/admin/installation_check.h"
#include "norvane/admin/paradox_import.h"
#include "norvane/db/db.h"
#include "norvane/rtl/date.h"
#include "paradox_writer.h"
#include "temp_folder.h"

using namespace norvane;
using namespace norvane::paradox_test;
using admin::ImportParadox;
using admin::ParadoxImportOptions;
namespace fs = std::filesystem;

namespace {

// The spelling of the names varies (CLI_CODE, cli_city), yet the tests read Cli_code and Cli_city,
// so fields are matched without regard to case. Cli_old_field has no counterpart in the new table
// and is there to be reported.
const std::vector<Column> kCliColumns = {
    {"CLI_CODE", ParadoxType::Alpha, 10},     {"Cli_name", ParadoxType::Alpha, 60},
    {"cli_city", ParadoxType::Alpha, 40},     {"Cli_language", ParadoxType::Alpha, 5},
    {"Cli_current_bal", ParadoxType::Money},  {"Cli_tax_fed", ParadoxType::Logical},
    {"Cli_date_created", ParadoxType::Date},  {"Cli_comments", ParadoxType::Memo, 20},
    {"Cli_stamp", ParadoxType::Timestamp},    {"Cli_terms", ParadoxType::Short},
    {"Cli_old_field", ParadoxType::Alpha, 5},
};

// The language is a parameter because the new field holds one character: "F" fits, while "FR"
// makes the import fail.
Record Client(const std::string& code, const std::string& name, double balance, const std::string& language = "F") {
    // One cell for each entry of kCliColumns, in the same order. The stamp is in milliseconds: the
    // days times 86400, plus 3600 seconds, times 1000, which is one in the morning of 2 January
    // 2026.
    return {code,
            name,
            std::string("Trois-Rivières"),
            language,
            balance,
            std::int64_t{1},
            ParadoxDays(2024, 2, 29),
            std::string("Paie toujours à temps, même en décembre."),
            (static_cast<double>(ParadoxDays(2026, 1, 2)) * 86400.0 + 3600) * 1000.0,
            std::int64_t{30},
            std::string("old")};
}

// A small company folder as an office of the old system keeps it, its texts
// in code page 863.
void MakeCompany(const std::string& dir, const std::vector<Record>& clients) {
    fs::create_directories(dir);
    WriteTable(dir + "/cli.DB", kCliColumns, clients, 863);
    const std::int64_t d = ParadoxDays(2026, 10, 15);
    // Car_seq has gaps (1, 2, 5, 9) that the import must not close, and the amounts include 0.1 +
    // 0.2, which is not exactly 0.3 as a double. Two rows share invoice 1003 and differ in type
    // and number.
    WriteTable(dir + "/CAR.db",
               {{"Car_client", ParadoxType::Alpha, 10},
                {"Car_invoice", ParadoxType::Alpha, 10},
                {"Car_date", ParadoxType::Date},
                {"Car_type", ParadoxType::Alpha, 1},
                {"Car_seq", ParadoxType::AutoInc},
                {"Car_amount", ParadoxType::Money},
                {"Car_memo", ParadoxType::Memo, 15}},
               {{std::string("C1"), std::string("1001"), d, std::string("I"), std::int64_t{1}, 0.1 + 0.2,
                 std::string("première facture, livrée à Montréal")},
                {std::string("C1"), std::string("1002"), d, std::string("I"), std::int64_t{2}, 1234.5678, {}},
                {std::string("C2"), std::string("1003"), d, std::string("I"), std::int64_t{5}, -0.01, {}},
                {std::string("C2"), std::string("1003"), d, std::string("P"), std::int64_t{9}, 19.99, {}}},
               863);
    // A single record with a plain floating-point rate, next to the money columns elsewhere.
    WriteTable(dir + "/ctrl.DB",
               {{"Ctrl_record_no", ParadoxType::Long},
                {"Ctrl_curr1_name", ParadoxType::Alpha, 30},
                {"Ctrl_curr1_rate", ParadoxType::Number},
                {"Ctrl_ar_days1", ParadoxType::Short}},
               {{std::int64_t{1}, std::string("Dollar américain"), 1.3725, std::int64_t{30}}}, 863);
    // The statement layout. Its two records are counted again after the import.
    WriteTable(dir + "/arecfrm.DB",
               {{"Arecfrm_index", ParadoxType::AutoInc},
                {"Arecfrm_field", ParadoxType::Alpha, 30},
                {"Arecfrm_line", ParadoxType::Number},
                {"Arecfrm_pos", ParadoxType::Number},
                {"Arecfrm_band", ParadoxType::Alpha, 10}},
               {{std::int64_t{1}, std::string("~"), 0.2, 0.3, std::string("H")},
                {std::int64_t{4}, std::string("09Client"), 1.0, 0.5, std::string("H")}},
               863);
    WriteTable(dir + "/arecfrm1.db",
               {{"Arecfrm1_page_len", ParadoxType::Number},
                {"Arecfrm1_page_width", ParadoxType::Number},
                {"Arecfrm1_header_len", ParadoxType::Number},
                {"Arecfrm1_detail_len", ParadoxType::Number},
                {"Arecfrm1_footer_len", ParadoxType::Number}},
               {{11.0, 8.5, 3.0, 5.0, 2.0}}, 863);
    // The first entry is a path on some other machine, and its file name is in capitals while the
    // file below is in small letters. The import has to find the logo by name, in this folder,
    // without regard to case.
    WriteAll(dir + "/arecfrmI.dat", "\"e:\\corlab\\data1\\LOGO.BMP\",other\r\n");
    // Not a valid picture, so the test passes only if the logo is copied byte for byte and not
    // interpreted.
    WriteAll(dir + "/logo.bmp", "BM not really a picture");
    WriteAll(dir + "/cli.PX", "a primary index, never read");
}

// Balances with a binary remainder and with four decimals, one of them negative, so a careless
// conversion to money would show.
std::vector<Record> TwoClients() {
    return {Client("C1", "Hélène Côté ltée", 0.1 + 0.2), Client("C2", "Ça va bien inc.", -1234.5678)};
}

// Maps each file name to its full content, so comparing two snapshots shows files added, removed
// or changed. It does not look into subfolders and does not compare file times.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = ReadAll(e.path().string());
    return out;
}

// Everything but the two folders stays at its default; a test sets strict, replace, dryRun or
// stopAsked itself.
ParadoxImportOptions Options(const std::string& source, const std::string& target) {
    ParadoxImportOptions o;
    o.source = source;
    o.target = target;
    return o;
}

// Turns the outcome into text: the message of the exception, or "no error" when the import went
// through, so that a test can compare either one.
std::string ImportError(const ParadoxImportOptions& o) {
    try {
        ImportParadox(o);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// Closes the table again before returning, so that no open table is left on a folder which a later
// import may replace.
int Count(const std::string& dir, const std::string& table) {
    db::Table t("count");
    t.SetDatabaseName(dir);
    t.SetTableName(table);
    t.Open();
    int n = t.RecordCount();
    t.Close();
    return n;
}

}  // namespace

TEST(ParadoxImport, BringsACompanyOverAndSaysWhatDidNotFit) {
    norvane::testing::TempFolder tmp;
    const std::string source = tmp / "old/data1", target = tmp / "new/data/1";
    MakeCompany(source, TwoClients());
    // Taken before the import, to be compared with the folder as it is afterwards.
    const auto before = Snapshot(source);

    const auto report = ImportParadox(Options(source, target));
    db::Session::Default().DropTemporaryDatabases();
    EXPECT_EQ(Snapshot(source), before) << "the source must only be read";
    EXPECT_EQ(report.kind, "company");

    std::map<std::string, admin::TableImportReport> byTable;
    // Keyed by the name this system gives the table: the file CAR.db is found under "car.DB".
    for (const auto& t : report.tables) byTable[t.table] = t;
    ASSERT_TRUE(byTable.count("cli.DB"));
    const auto& cli = byTable["cli.DB"];
    EXPECT_EQ(cli.read, 2);
    EXPECT_EQ(cli.written, 2);
    // Nobody passed a code page in the options, so the import took it from the table file.
    EXPECT_EQ(cli.codePage, 863);
    EXPECT_EQ(cli.leftOut, std::vector<std::string>{"Cli_old_field"});
    // Lists the opposite case to leftOut: fields of the new table for which the source has no
    // column.
    EXPECT_NE(std::find(cli.empty.begin(), cli.empty.end(), "Cli_email"), cli.empty.end());
    EXPECT_EQ(byTable["car.DB"].written, 4);
    const std::string text = admin::FormatImportReport(report, false);
    EXPECT_NE(text.find("Cli_old_field"), std::string::npos) << text;
    // A table the source lacks is mentioned in the report and does not stop the import.
    EXPECT_NE(text.find("carh.db is not in the source"), std::string::npos) << text;

    db::Table cliT("cli");
    cliT.SetDatabaseName(target);
    cliT.SetTableName("cli.DB");
    cliT.Open();
    ASSERT_TRUE(cliT.FindKey({db::Value("C1")}));
    EXPECT_EQ(cliT.FieldByName("Cli_name").AsString(), "Hélène Côté ltée");
    EXPECT_EQ(cliT.FieldByName("Cli_city").AsString(), "Trois-Rivières");
    EXPECT_EQ(cliT.FieldByName("Cli_current_bal").AsCurrency().raw(), 3000);  // 0.1 + 0.2 is 0.30
    EXPECT_TRUE(cliT.FieldByName("Cli_tax_fed").AsBoolean());
    // EncodeDate gives an optional, which can be dereferenced here because 29 February exists in
    // 2024.
    EXPECT_EQ(cliT.FieldByName("Cli_date_created").AsDate(), *EncodeDate(2024, 2, 29));
    EXPECT_EQ(cliT.FieldByName("Cli_comments").AsString(), "Paie toujours à temps, même en décembre.");
    EXPECT_EQ(cliT.FieldByName("Cli_terms").AsInteger(), 30);
    // One hour is 1/24 of a day. The tolerance of 1e-9 days is less than a tenth of a millisecond.
    EXPECT_NEAR(cliT.FieldByName("Cli_stamp").AsDateTime(), *EncodeDate(2026, 1, 2) + 1.0 / 24, 1e-9);
    EXPECT_TRUE(cliT.FieldByName("Cli_email").IsNull());
    ASSERT_TRUE(cliT.FindKey({db::Value("C2")}));
    // Money counts in ten-thousandths, so -1234.5678 is -12345678.
    EXPECT_EQ(cliT.FieldByName("Cli_current_bal").AsCurrency().raw(), -12345678);
    cliT.Close();

    // Auto-increment values keep their gaps; amounts come over to the ten-thousandth.
    db::Table car("car");
    car.SetDatabaseName(target);
    car.SetTableName("car.DB");
    car.Open();
    std::vector<int> seqs;
    std::vector<std::int64_t> amounts;
    for (car.First(); !car.Eof(); car.Next()) {
        seqs.push_back(car.FieldByName("Car_seq").AsInteger());
        amounts.push_back(car.FieldByName("Car_amount").AsCurrency().raw());
    }
    car.Close();
    // The numbers are taken over as stored and not handed out afresh, which would have given 1, 2,
    // 3, 4.
    EXPECT_EQ(seqs, (std::vector<int>{1, 2, 5, 9}));
    EXPECT_EQ(amounts, (std::vector<std::int64_t>{3000, 12345678, -100, 199900}));

    // The layout comes along with its logo, which the statements find here.
    EXPECT_EQ(Count(target, "arecfrm.DB"), 2);
    EXPECT_EQ(ReadAll(target + "/logo.bmp"), "BM not really a picture");
    // The file is written anew: the old folder gives way to the full path of the target, the name
    // is spelled as on disk, and the second entry is dropped.
    EXPECT_EQ(ReadAll(target + "/arecfrmI.dat"), "\"" + fs::absolute(target).string() + "/logo.bmp\"\r\n");
    db::Session::Default().DropTemporaryDatabases();
    // The installation check has nothing to report about a folder the import has just built.
    EXPECT_EQ(admin::CheckPath(target, "company"), std::vector<std::string>{});
}

TEST(ParadoxImport, WhatDoesNotFitStopsTheImportNamingFileRecordAndField) {
    norvane::testing::TempFolder tmp;
    const std::string target = tmp / "new";
    // One way for an import to fail: make fills the source folder it is given, and each string in
    // says must appear in the message.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool strict;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases = {
        {"extra field with --strict",
         [](const std::string& d) { MakeCompany(d, TwoClients()); },
         true,
         {"cli.DB", "Cli_old_field", "--strict"}},
        {"text longer than our field",
         [](const std::string& d) {
             // Record 2 is the first that does not fit, and the message must name that one
             // although record 3 is too long as well.
             MakeCompany(d, {Client("C1", "A", 1), Client("C2", "B", 2, "FR"), Client("C3", "C", 3, "FRA")});
         },
         false,
         {"cli.DB", "record 2", "C2", "Cli_language", "\"FR\"", "holds 1"}},
        {"a field type we cannot hold",
         [](const std::string& d) {
             MakeCompany(d, TwoClients());
             // The cell is empty, so it is the type of the column that stops the import, not a
             // picture in it.
             WriteTable(d + "/glm.db", {{"Glm_account", ParadoxType::Long}, {"Glm_description", ParadoxType::Graphic}},
                        {{std::int64_t{4000}, {}}});
         },
         false,
         {"glm.db", "Glm_description", "graphic"}},
        {"a required field empty",
         [](const std::string& d) {
             // The second record gives two cells only, and the first of them, the client code, is
             // null.
             MakeCompany(d, {Client("C1", "A", 1), {std::monostate{}, std::string("B")}});
         },
         false,
         {"cli.DB", "record 2", "Cli_code"}},
        {"a client code twice",
         [](const std::string& d) {
             // The message has to point at the second record, the one that repeats the key.
             MakeCompany(d, {Client("C1", "A", 1), Client("C1", "B", 2)});
         },
         false,
         {"cli.DB", "record 2", "C1"}},
        {"a table whose header lies",
         [](const std::string& d) {
             MakeCompany(d, TwoClients());
             // Overwrites the record count in the header with 40, while the file holds 4 records.
             // The import must notice instead of reading past the end or quietly taking fewer.
             PatchU32(d + "/CAR.db", 0x06, 40);
         },
         false,
         {"CAR.db", "gives 40 records"}},
        {"a missing memo file",
         [](const std::string& d) {
             MakeCompany(d, TwoClients());
             // The table still has its memo column, so the import has to refuse it and not bring
             // the texts over as empty.
             fs::remove(d + "/CAR.mb");
         },
         false,
         {"CAR.MB", "missing"}},
    };
    // Taken by reference on purpose: the index of the case is worked out from the address of c,
    // which a copy would not have.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = tmp / ("src-" + std::to_string(&c - cases.data()));
        c.make(source);
        auto o = Options(source, target);
        o.strict = c.strict;
        // The target is the same for all cases, and this works only because no failed import may
        // leave one behind.
        const std::string error = ImportError(o);
        for (const auto& s : c.says) EXPECT_NE(error.find(s), std::string::npos) << s << " in: " << error;
        EXPECT_FALSE(fs::exists(target)) << "nothing may appear";
        // Each case adds one source folder and nothing else, so the third case (index 2) must find
        // three entries. One more would be a build folder that was not removed.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()),
                  static_cast<long>(&c - cases.data()) + 1)
            << "no half-built folder is left behind";
    }
}

// An amount that the money type cannot hold is named in the message, however
// large; one that is no number at all says so.
TEST(ParadoxImport, AnAmountThatDoesNotFitIsQuotedInTheMessage) {
    norvane::testing::TempFolder tmp;
    struct Case {
        double balance;
        const char* says;
    };
    // A large amount is written out in full at 1e15 and with an exponent at 1e300, where hundreds
    // of digits would swamp the message. Infinity gets its own wording.
    for (const Case c :
         {Case{1e15, "the amount 1000000000000000 is too large"}, Case{1e300, "the amount 1e+300 is too large"},
          Case{std::numeric_limits<double>::infinity(), "holds no finite amount"}}) {
        SCOPED_TRACE(c.says);
        const std::string source = tmp / "src";
        // The folder is used again by each case, so it is cleared first.
        fs::remove_all(source);
        // The first client is sound, so the message has to name record 2 and not just the file.
        MakeCompany(source, {Client("C1", "A", 1), Client("C2", "B", c.balance)});
        const std::string error = ImportError(Options(source, tmp / "new"));
        EXPECT_NE(error.find("record 2"), std::string::npos) << error;
        EXPECT_NE(error.find("Cli_current_bal"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A FIFO where a table, its memo file or the logo file should be is refused
// (or, for the logo, left out) before anything opens it: an import, dry run or
// not, never waits on one.
TEST(ParadoxImport, AFifoAmongTheFilesIsRefusedWithoutWaitingOnIt) {
    norvane::testing::TempFolder tmp;
    struct Case {
        const char* file;
        bool dryRun;
        const char* says;  // nullptr: the import goes on, with a note
    };
    for (const Case c : {Case{"cli.DB", true, "cli.DB: is a FIFO"}, Case{"cli.DB", false, "cli.DB: is a FIFO"},
                         Case{"CAR.mb", true, "CAR.mb: is a FIFO"}, Case{"CAR.mb", false, "CAR.mb: is a FIFO"},
                         Case{"arecfrmI.dat", false, nullptr}}) {
        SCOPED_TRACE(std::string(c.file) + (c.dryRun ? " (dry run)" : ""));
        const std::string source = tmp / "src", target = tmp / "new";
        fs::remove_all(source);
        fs::remove_all(target);
        MakeCompany(source, TwoClients());
        // mkfifo fails if the name is taken, so the real file has to go first.
        fs::remove(source + "/" + c.file);
        ASSERT_EQ(::mkfifo((source + "/" + c.file).c_str(), 0600), 0);
        auto o = Options(source, target);
        o.dryRun = c.dryRun;
        // Runs on another thread so that the test can give up waiting. The options are copied in,
        // and an exception comes back as text, so both outcomes are checked on one string.
        auto importing = std::async(std::launch::async, [o] {
            try {
                return admin::FormatImportReport(ImportParadox(o), o.dryRun);
            } catch (const std::exception& e) {
                return std::string("error: ") + e.what();
            }
        });
        // A hang guard only: a reader stuck in open() is let go by a writer.
        if (importing.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Opening for writing without blocking succeeds only if a reader is already at the
            // FIFO, and it fails at once otherwise; hence the check before the close.
            const int unblock = ::open((source + "/" + c.file).c_str(), O_WRONLY | O_NONBLOCK);
            // The descriptor stays open until the import has ended, so the reader gets through its
            // open() before the writer disappears.
            importing.wait();
            if (unblock >= 0) ::close(unblock);
            ADD_FAILURE() << "the import waited on the FIFO";
            continue;
        }
        const std::string said = importing.get();
        db::Session::Default().DropTemporaryDatabases();
        // Tables and memo files are refused, and then no target may exist. The logo file is only
        // left out, and the company still comes over.
        if (c.says) {
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_FALSE(fs::exists(target));
        } else {
            EXPECT_NE(said.find("arecfrmI.dat is a FIFO, not a file; not copied"), std::string::npos) << said;
            EXPECT_EQ(Count(target, "cli.DB"), 2);
            EXPECT_FALSE(fs::exists(target + "/arecfrmI.dat"));
        }
        // Just the source when the import was refused, the source and the target when it went
        // through. Anything beyond that is a leftover.
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), c.says ? 1 : 2)
            << "no hidden folder left beside the target";
    }
}

// Asked to stop (SIGINT or SIGTERM to the command), the import stops at the
// next record whatever it was doing: nothing is written, and a folder it was
// building is removed.
TEST(ParadoxImport, AStoppedImportWritesNothingAndRemovesItsBuildFolder) {
    norvane::testing::TempFolder tmp;
    const std::string source = tmp / "old", existing = tmp / "existing";
    MakeCompany(source, TwoClients());
    // A complete company, serving as the target that the stopped imports were asked to replace.
    ImportParadox(Options(source, existing));
    db::Session::Default().DropTemporaryDatabases();
    // How many times the import is told to go on before it is told to stop, so that the stop falls
    // at different stages of the work; 0 stops it at the first question.
    for (int after : {0, 1, 3, 5, 100}) {
        for (const std::string& target : {tmp / "new", existing}) {
            SCOPED_TRACE(target + " after " + std::to_string(after) + " questions");
            auto o = Options(source, target);
            // Only the target that already holds data needs leave to be replaced.
            o.replace = target == existing;
            int asked = 0;
            // With after at 3, the first three questions get false and the fourth gets true.
            o.stopAsked = [&] { return ++asked > after; };
            const std::string error = ImportError(o);
            db::Session::Default().DropTemporaryDatabases();
            // An import that asked no more than that was never told to stop, so it must have
            // succeeded.
            if (asked <= after) {
                EXPECT_EQ(error, "no error");  // it ended before the stop came
                continue;
            }
            EXPECT_EQ(error, "stopped");
            if (target == existing) {
                // The company that was to be replaced is still whole.
                EXPECT_EQ(Count(existing, "cli.DB"), 2);
            } else {
                EXPECT_FALSE(fs::exists(target));
            }
            // Build folders stand beside the target and carry ".importing-" in their names, so the
            // parent folder is searched for them.
            for (const auto& e : fs::directory_iterator(tmp.path()))
                EXPECT_EQ(e.path().filename().string().find(".importing-"), std::string::npos) << e.path();
        }
        // A round that ended before its stop leaves a finished company here, and the next import
        // into it would be refused as already holding data.
        fs::remove_all(tmp / "new");
    }
}

// The command itself, stopped by SIGTERM while it fills a new folder: it says
// so, exits with 130 and leaves neither the target nor its hidden build folder.
TEST(ParadoxImport, SigtermStopsTheCommandAndRemovesItsBuildFolder) {
    norvane::testing::TempFolder tmp;
    const std::string source = tmp / "old", target = tmp / "new";
    // Supplies the other tables; CAR.db is then replaced by a much larger one.
    MakeCompany(source, TwoClients());
    {
        // Enough transactions that the import is still at work when the signal comes.
        TableWriter car(source + "/CAR.db",
                        {{"Car_client", ParadoxType::Alpha, 10},
                         {"Car_invoice", ParadoxType::Alpha, 10},
                         {"Car_seq", ParadoxType::AutoInc},
                         {"Car_amount", ParadoxType::Money}},
                        1252, true);
        // The clients alternate between C1 and C2, both of which are in the client table.
        for (int i = 1; i <= 1000000; ++i)
            car.Add({std::string(i % 2 ? "C1" : "C2"), std::to_string(i), std::int64_t{i}, 12.5});
        car.Close();
        // The new table has no memo column, so the memo file of the old one does not belong to it
        // any more.
        fs::remove(source + "/CAR.mb");
    }
    // The command runs as a separate program, so its messages are caught in a file and read after
    // it has ended.
    const std::string err = tmp / "stderr.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Between fork and exec the child makes plain system calls only. If exec fails, it leaves
        // with 127 through _exit, without running the test program's own clean-up.
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::execl(NORVANE_ADMIN_BIN, NORVANE_ADMIN_BIN, "import-paradox", source.c_str(), target.c_str(), nullptr);
        ::_exit(127);
    }
    // The name is a dot, the target's name, ".importing-" and the process id; process 4242 would
    // build in .new.importing-4242. exec keeps the id, so the one fork returned is the command's
    // own.
    const std::string building = tmp / (".new.importing-" + std::to_string(pid));
    // Bounds the wait in case the command ends early or never starts building.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(building) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The folder being built is there: the import is at work.
    ASSERT_TRUE(fs::exists(building)) << "the import never began building " << building;
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A process that the signal itself had killed would fail here. The command has to handle
    // SIGTERM, clean up and exit by itself.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 130) << ReadAll(err);
    EXPECT_NE(ReadAll(err).find("stopped; nothing was imported"), std::string::npos) << ReadAll(err);
    EXPECT_FALSE(fs::exists(building));
    EXPECT_FALSE(fs::exists(target));
}

TEST(ParadoxImport, AnExistingCompanyIsReplacedOnlyWhenAskedAndOnlyWhole) {
    norvane::testing::TempFolder tmp;
    // Three sources for one target: two clients, a single client, and one whose second record does
    // not fit.
    const std::string first = tmp / "first", second = tmp / "second", broken = tmp / "broken";
    fs::create_directories(tmp / "oldshared");
    const std::string target = tmp / "data1";
    MakeCompany(first, TwoClients());
    MakeCompany(second, {Client("C7", "Seul client", 7)});
    MakeCompany(broken, {Client("C8", "A", 1), Client("C9", "B", 2, "FRA")});
    ImportParadox(Options(first, target));
    db::Session::Default().DropTemporaryDatabases();

    // Without leave to replace, the import must refuse and point to the option that gives it.
    std::string error = ImportError(Options(second, target));
    EXPECT_NE(error.find("already holds data"), std::string::npos) << error;
    EXPECT_NE(error.find("--replace"), std::string::npos) << error;

    // Nor does a company go into the shared folder, even when asked to replace.
    const std::string shared = tmp / "shared";
    // An empty comp.DB is enough to make the import treat this as a shared folder.
    WriteTable(tmp / "oldshared/comp.DB", {{"Comp_Code", ParadoxType::Long}}, {});
    ImportParadox(Options(tmp / "oldshared", shared));
    auto intoShared = Options(second, shared);
    // Replacing is allowed only for a folder of the same kind, so this does not help.
    intoShared.replace = true;
    error = ImportError(intoShared);
    EXPECT_NE(error.find("is a shared folder"), std::string::npos) << error;

    // A failure halfway leaves the company as it was.
    auto o = Options(broken, target);
    o.replace = true;
    // The first record of the broken source is good, so the import is already under way when
    // record 2 stops it.
    error = ImportError(o);
    EXPECT_NE(error.find("record 2"), std::string::npos) << error;
    db::Session::Default().DropTemporaryDatabases();
    // Two clients are those of the first company; the broken source, brought over up to its error,
    // would have given one.
    EXPECT_EQ(Count(target, "cli.DB"), 2);
    EXPECT_EQ(Count(target, "car.DB"), 4);

    o = Options(second, target);
    o.replace = true;
    ImportParadox(o);
    db::Session::Default().DropTemporaryDatabases();
    // Down from two to one: the old clients are gone and were not merged with the new one.
    EXPECT_EQ(Count(target, "cli.DB"), 1);
    // Each company made here has four transactions, so 8 would mean that old and new were added
    // together.
    EXPECT_EQ(Count(target, "car.DB"), 4);
}

TEST(ParadoxImport, DryRunReportsTheSameAndWritesNothing) {
    norvane::testing::TempFolder tmp;
    const std::string source = tmp / "old", target = tmp / "new";
    MakeCompany(source, TwoClients());
    auto o = Options(source, target);
    // Same source and options as the real import below, apart from this flag.
    o.dryRun = true;
    const auto dry = ImportParadox(o);
    EXPECT_FALSE(fs::exists(target));
    const auto real = ImportParadox(Options(source, target));
    ASSERT_EQ(dry.tables.size(), real.tables.size());
    for (std::size_t i = 0; i < dry.tables.size(); ++i) {
        // What the dry run read is compared with what the real import wrote, so the forecast has
        // to hold record for record.
        EXPECT_EQ(dry.tables[i].read, real.tables[i].written) << dry.tables[i].file;
        EXPECT_EQ(dry.tables[i].leftOut, real.tables[i].leftOut);
        EXPECT_EQ(dry.tables[i].empty, real.tables[i].empty);
    }
    EXPECT_NE(admin::FormatImportReport(dry, true).find("nothing was written"), std::string::npos);
}

TEST(ParadoxImport, ALanguageFolderComesOverTableByTable) {
    norvane::testing::TempFolder tmp;
    const std::string source = tmp / "languages", target = tmp / "lang";
    fs::create_directories(source);
    // No table of a company looks like this; the folder is recognised as one of languages.
    const std::vector<Column> cols = {{"FormName", ParadoxType::Alpha, 40}, {"ComponentName", ParadoxType::Alpha, 40},
                                      {"Caption", ParadoxType::Alpha, 255}, {"Hint", ParadoxType::Alpha, 255},
                                      {"Lines", ParadoxType::FmtMemo, 50},  {"IsMemo", ParadoxType::Logical},
                                      {"IsDBGrid", ParadoxType::Logical}};
    // One record has a caption and the other a memo with a line break in it, in code page 850
    // where the company tables use 863.
    WriteTable(source + "/sttmFR.DB", cols,
               {{std::string("sttm_frm"),
                 std::string("sttm_frm"),
                 std::string("États de compte"),
                 {},
                 {},
                 std::int64_t{0},
                 std::int64_t{0}},
                {std::string("sttm_frm"),
                 std::string("IntlStrings1"),
                 {},
                 {},
                 std::string("Aucun client à imprimer.\r\nImpression terminée; vérifiez l'imprimante."),
                 std::int64_t{1},
                 std::int64_t{0}}},
               850);
    // Fits neither pattern, so it should give a note and neither stop the import nor come over.
    WriteTable(source + "/notes.DB", {{"Text", ParadoxType::Alpha, 10}}, {{std::string("x")}});
    const auto report = ImportParadox(Options(source, target));
    EXPECT_EQ(report.kind, "languages");
    ASSERT_EQ(report.tables.size(), 1u);
    EXPECT_EQ(report.notes, std::vector<std::string>{
                                "notes.DB is neither a language table nor a table of this system; not imported"});
    db::Session::Default().DropTemporaryDatabases();
    db::Table t("lang");
    t.SetDatabaseName(target);
    // Opened without its extension, although the source file is sttmFR.DB.
    t.SetTableName("sttmFR");
    t.Open();
    // The key is the form name together with the component name, as both records share the same
    // form.
    ASSERT_TRUE(t.FindKey({db::Value("sttm_frm"), db::Value("IntlStrings1")}));
    // The line break stays as carriage return and line feed.
    EXPECT_EQ(t.FieldByName("Lines").AsString(),
              "Aucun client à imprimer.\r\nImpression terminée; vérifiez l'imprimante.");
    EXPECT_TRUE(t.FieldByName("IsMemo").AsBoolean());
    ASSERT_TRUE(t.FindKey({db::Value("sttm_frm"), db::Value("sttm_frm")}));
    EXPECT_EQ(t.FieldByName("Caption").AsString(), "États de compte");
    t.Close();
}

TEST(ParadoxImport, MoneyComesOverAsTheDecimalThatWasTyped) {
    struct Case {
        double value;
        std::int64_t expected;
    };
    // Results are in ten-thousandths. 1.005 has no exact double but must still give 10050. 1.00005
    // is 10000.5 and goes away from zero, to 10001, and its negative to -10001. 0.00004 is 0.4 and
    // becomes 0.
    for (const Case c :
         {Case{0.1 + 0.2, 3000}, Case{1234.5678, 12345678}, Case{-0.01, -100}, Case{1.005, 10050}, Case{2.675, 26750},
          Case{1.00005, 10001}, Case{-1.00005, -10001}, Case{0.00004, 0}, Case{99999999999.99, 999999999999900}}) {
        std::int64_t got = 0;
        // An ASSERT, because the value in got means nothing when the conversion has failed.
        ASSERT_TRUE(admin::MoneyFromDouble(c.value, got)) << c.value;
        EXPECT_EQ(got, c.expected) << c.value;
    }
    std::int64_t unused = 0;
    // In ten-thousandths this would be 1e19, while a signed 64-bit number ends near 9.22e18. The
    // conversion has to return false instead of overflowing.
    EXPECT_FALSE(admin::MoneyFromDouble(1e15, unused));
    EXPECT_FALSE(admin::MoneyFromDouble(std::numeric_limits<double>::infinity(), unused));
}
