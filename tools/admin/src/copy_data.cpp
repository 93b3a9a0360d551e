#include "norvane/admin/copy_data.h"

#include "company_logo.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>

#include "norvane/data/connections.h"
#include "norvane/data/tables.h"
#include "norvane/db/db.h"

namespace norvane::admin {

namespace {

// A database of our own on one location, registered under a name of its own
// while the copy runs.
struct Place {
    db::Database db;
    Place(const std::string& alias, const std::string& location) : db(alias) {
        db.Params().push_back("path=" + location);
        db.Open();
    }
    ~Place() {
        try {
            db.Close();
        } catch (...) {}
    }
};

int CountRows(const std::string& alias, const std::string& table) {
    db::Table t("count");
    t.SetDatabaseName(alias);
    t.SetTableName(table);
    t.Open();
    return t.RecordCount();
}

// A destination table that holds rows would mix two companies' data, unless
// the copy is to replace them.
void CheckDestination(const std::string& from, const std::string& to, bool replace) {
    if (db::DescribeServerLocation(from)) {
        if (auto problem = db::ServerLocationProblem(from)) throw CopyError(*problem + "\nNothing was copied.");
    } else if (!db::Database::IsDataDirectory(from)) {
        throw CopyError(from + " holds no company data; nothing was copied");
    }
    if (replace || !db::Database::IsDataDirectory(to)) return;
    Place src("nv_copy_from", from);
    Place dst("nv_copy_to", to);
    for (const auto& name : src.db.TableNames())
        if (dst.db.TableExists(name) && CountRows("nv_copy_to", name) > 0)
            throw CopyError(to + ": table " + name +
                            " already holds rows; nothing was copied (copy --replace replaces them)");
}

// The company's own files go with its tables: its logo (the pointer naming
// the picture anew where it arrives) and, from a server, every file kept there.
void CopyCompanyFiles(const std::string& from, const std::string& to) {
    if (db::DescribeServerLocation(from)) {
        for (const auto& name : db::CompanyFileNames(from)) {
            if (data::TableKey(name) == "arecfrmi") continue;
            if (auto bytes = db::ReadCompanyFile(from, name)) db::WriteCompanyFile(to, name, *bytes);
        }
    }
    if (auto logo = ReadCompanyLogo(from)) PutCompanyLogo(to, *logo);
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One location copied, its transaction still open: every place of a copy
// is committed only once all of them are written.
struct Pending {
    std::string from, to;
    std::unique_ptr<Place> dst;
    std::vector<CopiedTable> copied;
    ~Pending() {
        try {
            if (dst && dst->db.InTransaction()) dst->db.Rollback();
        } catch (...) {}
    }
};

// Every table of one location in one transaction, the rows loaded in bulk:
// a copy that stops (an error, a signal, a lost server) leaves the
// destination as it was, so that the same command can simply be run again.
std::unique_ptr<Pending> CopyLocation(const std::string& from, const std::string& to, bool replace, int n) {
    const std::string fromAlias = "nv_copy_from" + std::to_string(n), toAlias = "nv_copy_to" + std::to_string(n);
    Place src(fromAlias, from);
    if (!db::Database::IsDataDirectory(to)) db::Database::CreateDataDirectory(to, true);
    auto pending = std::make_unique<Pending>();
    pending->from = from;
    pending->to = to;
    pending->dst = std::make_unique<Place>(toAlias, to);
    db::Database& dst = pending->dst->db;
    const std::vector<std::string> names = src.db.TableNames();
    // Empty tables are made first: they hold nothing a second run would refuse.
    for (const auto& name : names)
        if (!dst.TableExists(name)) dst.CreateTable(src.db.GetTableDef(name));
    db::ReadSnapshot snapshot(src.db);
    dst.StartTransaction();
    if (replace)
        for (const auto& name : names) dst.EmptyTable(name);
    for (const auto& name : names) {
        db::Table in("copy_from");
        in.SetDatabaseName(fromAlias);
        in.SetTableName(name);
        in.ReadOnly = true;
        in.Open();
        db::BulkLoad put(dst, name);
        const db::TableDef& def = put.Definition();
        // Each source field goes to the destination's field of that name.
        std::vector<std::size_t> target;
        for (const auto& f : in.Fields()) {
            std::size_t k = 0;
            while (k < def.fields.size() && !SameName(def.fields[k].name, f->FieldName())) ++k;
            if (k == def.fields.size())
                throw CopyError(to + ": table " + name + " has no field " + f->FieldName() + "; nothing was copied");
            target.push_back(k);
        }
        db::Row row(def.fields.size());
        int rows = 0;
        for (in.First(); !in.Eof(); in.Next()) {
            for (auto& v : row) v.setNull();
            for (std::size_t i = 0; i < target.size(); ++i) row[target[i]] = in.Fields()[i]->AsValue();
            put.Add(row, rows + 1);
            ++rows;
        }
        put.Finish();
        const int have = CountRows(toAlias, name);
        const int had = in.RecordCount();
        if (have != rows || had != rows)
            throw CopyError(to + ": table " + name + " has " + std::to_string(have) + " rows after the copy, " + from +
                            " " + std::to_string(had) + "; nothing was copied");
        pending->copied.push_back({to, name, rows});
    }
    return pending;
}

// Copies the places in order and commits them together at the end: a copy
// that stops on any place leaves every one as it was. Should a commit itself
// fail (the server lost between two), the error says which places were
// copied and which were left as they were.
std::vector<CopiedTable> CopyPlaces(const std::vector<std::pair<std::string, std::string>>& places, bool replace,
                                    bool files) {
    std::vector<std::unique_ptr<Pending>> pending;
    for (const auto& [from, to] : places)
        pending.push_back(CopyLocation(from, to, replace, static_cast<int>(pending.size())));
    std::vector<CopiedTable> out;
    for (std::size_t k = 0; k < pending.size(); ++k) {
        try {
            pending[k]->dst->db.Commit();
        } catch (const std::exception& e) {
            std::string done, left;
            for (std::size_t i = 0; i < pending.size(); ++i) (i < k ? done : left) += "\n  " + pending[i]->to;
            throw CopyError(std::string(e.what()) + (done.empty() ? "" : "\nCopied:" + done) +
                            "\nNot copied (left as they were):" + left);
        }
        out.insert(out.end(), pending[k]->copied.begin(), pending[k]->copied.end());
    }
    if (files)
        for (const auto& p : pending) CopyCompanyFiles(p->from, p->to);
    return out;
}

}  // namespace

std::vector<CopiedTable> CopyData(const std::string& fromIn, const std::string& toIn, bool replace) {
    auto trim = [](std::string s) {
        s = data::ToForwardSlashes(s);
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    const std::string from = trim(fromIn), to = trim(toIn);
    if (from == to) throw CopyError("copy: the source and the destination are the same place");
    // The company codes are read, and every destination checked, before
    // anything is copied.
    std::vector<std::string> companies;
    CheckDestination(from, to, replace);
    {
        Place src("nv_copy_from", from);
        if (src.db.TableExists(data::tbl::kComp)) {
            db::Table comp("comp");
            comp.SetDatabaseName("nv_copy_from");
            comp.SetTableName(data::tbl::kComp);
            comp.Open();
            for (comp.First(); !comp.Eof(); comp.Next()) companies.push_back(comp.FieldByName("Comp_Code").AsString());
        }
    }
    std::vector<std::pair<std::string, std::string>> places{{from, to}};
    for (const auto& code : companies) {
        places.emplace_back(data::CompanyDirectory(fromIn, code), data::CompanyDirectory(toIn, code));
        CheckDestination(places.back().first, places.back().second, replace);
    }
    return CopyPlaces(places, replace, true);
}

std::vector<CopiedTable> CopyPlace(const std::string& from, const std::string& to, bool replace, bool files) {
    CheckDestination(from, to, replace);
    return CopyPlaces({{from, to}}, replace, files);
}

}  // namespace norvane::admin
