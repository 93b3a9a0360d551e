#pragma once
// Brings a company over from the old system: every Paradox table of a company
// folder (or of the shared folder, or of a language folder) into a data folder
// of this system, with the statement layouts and the logo file. All or nothing:
// a new data folder appears only once complete, an existing one is filled in
// one transaction, and one that already holds data is refused unless replacing
// is asked for. The source files are only read.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvane::admin {

class ParadoxImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The import was asked to stop (stopAsked); nothing was written.
class ParadoxImportStopped : public ParadoxImportError {
public:
    ParadoxImportStopped() : ParadoxImportError("stopped") {}
};

struct ParadoxImportOptions {
    std::string source;    // folder of .DB files (with their .MB memo files)
    std::string target;    // data folder; made when missing or empty
    bool replace = false;  // empty the target's tables of that kind first
    bool strict = false;   // a field of the file that our table lacks is an error
    bool dryRun = false;   // read and check everything, write nothing
    int codePage = 0;      // 0: each table's header says; else this one for all
    // Told the table being read and, on long tables, how far it is.
    std::function<void(const std::string&)> progress;
    // Asked between records (an interrupted command): true stops the import as
    // a failure would, with ParadoxImportStopped; a folder being built is removed.
    std::function<bool()> stopAsked;
};

struct TableImportReport {
    std::string file;   // the source file
    std::string table;  // our table
    int codePage = 0;
    std::int64_t read = 0;
    std::int64_t written = 0;          // 0 in a dry run
    std::vector<std::string> leftOut;  // fields of the file our table lacks
    std::vector<std::string> empty;    // our fields the file lacks
};

struct ParadoxImportReport {
    std::string kind;  // "company", "shared" or "languages"
    std::vector<TableImportReport> tables;
    std::vector<std::string> notes;  // tables not taken, tables not in the source, the logo
};

// Throws ParadoxImportError (or ParadoxError) naming the file, the record and
// the field at fault; nothing is then written.
ParadoxImportReport ImportParadox(const ParadoxImportOptions& options);

// The report as the command prints it, one table a paragraph.
std::string FormatImportReport(const ParadoxImportReport& report, bool dryRun);

// Ten-thousandths for a money value kept as a double: the shortest decimal that
// gives the double back, rounded half away from zero at four decimals, so that
// 0.1 + 0.2 stored as 0.30000000000000004 comes over as 0.30 and never as a
// value a binary rounding nudged. False when it does not fit.
bool MoneyFromDouble(double value, std::int64_t& tenThousandths);

}  // namespace norvane::admin
