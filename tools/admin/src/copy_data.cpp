#include "norvane/admin/copy_data.h"

#include "company_logo.h"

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

// Every table of one location in one transaction: a copy that stops (an
// error, a signal, a lost server) leaves the destination as it was, so that
// the same command can simply be run again.
void CopyLocation(const std::string& from, const std::string& to, bool replace, std::vector<CopiedTable>& out,
                  bool files = true) {
    Place src("nv_copy_from", from);
    if (!db::Database::IsDataDirectory(to)) db::Database::CreateDataDirectory(to, true);
    Place dst("nv_copy_to", to);
    const std::vector<std::string> names = src.db.TableNames();
    // Empty tables are made first: they hold nothing a second run would refuse.
    for (const auto& name : names)
        if (!dst.db.TableExists(name)) dst.db.CreateTable(src.db.GetTableDef(name));
    std::vector<CopiedTable> copied;
    src.db.BeginReadSnapshot();
    dst.db.StartTransaction();
    try {
        if (replace)
            for (const auto& name : names) dst.db.EmptyTable(name);
        for (const auto& name : names) {
            db::Table in("copy_from");
            in.SetDatabaseName("nv_copy_from");
            in.SetTableName(name);
            in.ReadOnly = true;
            in.Open();
            db::Table put("copy_to");
            put.SetDatabaseName("nv_copy_to");
            put.SetTableName(name);
            put.DeclareFields([&] {
                std::vector<db::FieldDecl> d;
                for (const auto& f : in.Fields()) d.push_back({f->FieldName()});
                return d;
            }());
            put.Open();
            int rows = 0;
            try {
                for (in.First(); !in.Eof(); in.Next()) {
                    put.Append();
                    for (int i = 0; i < in.FieldCount(); ++i)
                        put.Fields()[static_cast<size_t>(i)]->SetValue(in.Fields()[static_cast<size_t>(i)]->AsValue());
                    put.Post();
                    ++rows;
                }
            } catch (...) {
                if (put.Active() && put.State() != db::DataSetState::Browse) put.Cancel();
                throw;
            }
            const int have = put.RecordCount();
            const int had = in.RecordCount();
            if (have != rows || had != rows)
                throw CopyError(to + ": table " + name + " has " + std::to_string(have) + " rows after the copy, " +
                                from + " " + std::to_string(had) + "; nothing was copied");
            copied.push_back({to, name, rows});
        }
        dst.db.Commit();
    } catch (...) {
        if (dst.db.InTransaction()) dst.db.Rollback();
        src.db.EndReadSnapshot();
        throw;
    }
    src.db.EndReadSnapshot();
    if (files) CopyCompanyFiles(from, to);
    out.insert(out.end(), copied.begin(), copied.end());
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
    std::vector<CopiedTable> out;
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
    for (const auto& code : companies)
        CheckDestination(data::CompanyDirectory(fromIn, code), data::CompanyDirectory(toIn, code), replace);
    CopyLocation(from, to, replace, out);
    for (const auto& code : companies)
        CopyLocation(data::CompanyDirectory(fromIn, code), data::CompanyDirectory(toIn, code), replace, out);
    return out;
}

std::vector<CopiedTable> CopyPlace(const std::string& from, const std::string& to, bool replace, bool files) {
    CheckDestination(from, to, replace);
    std::vector<CopiedTable> out;
    CopyLocation(from, to, replace, out, files);
    return out;
}

}  // namespace norvane::admin
