/*
 * Creates the tables missing from a data folder and reports where a folder differs from the table
 * definitions. Both entry points open the folder through a short-lived DirectoryDatabase and walk
 * TablesOf(place). CreateTables lets engine errors reach the caller, while CheckFolder turns those
 * from opening the folder or reading a table into entries of its result.
 */
#include "norvane/data/company_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "norvane/db/session.h"
#include "norvane/rtl/exceptions.h"

namespace norvane::data {
namespace {

// Sizes are compared first because std::equal reads as many characters of b as a has. The unsigned
// char parameters keep tolower defined for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

const db::FieldDef* FindField(const db::TableDef& def, const std::string& name) {
    for (const auto& f : def.fields)
        if (SameName(f.name, name)) return &f;
    return nullptr;
}

// Field order counts: a primary index on (A, B) does not match (B, A), nor does one with an extra
// field.
bool HasPrimaryOn(const db::TableDef& def, const std::vector<std::string>& fields) {
    for (const auto& ix : def.indexes) {
        if (!ix.primary || ix.fields.size() != fields.size()) continue;
        if (std::equal(fields.begin(), fields.end(), ix.fields.begin(), SameName)) return true;
    }
    return false;
}

// A directory database of our own, connected for the duration of one call.
struct DirectoryDatabase {
    db::Database db;
    explicit DirectoryDatabase(const std::string& directory) {
        db.Params().push_back("path=" + directory);
        db.Open();
    }
    ~DirectoryDatabase() { db.Close(); }
};

}  // namespace

std::vector<std::string> CreateTables(const std::string& directory, Place place, bool createDirectory) {
    if (!db::Database::IsDataDirectory(directory)) db::Database::CreateDataDirectory(directory, createDirectory);
    DirectoryDatabase dir(directory);
    std::vector<std::string> made;
    for (const auto& def : TablesOf(place)) {
        // Skipping existing tables lets a repeated call finish a folder that was only partly made.
        if (dir.db.TableExists(def.name)) continue;
        dir.db.CreateTable(def);
        made.push_back(def.name);
    }
    return made;
}

std::vector<FolderProblem> CheckFolder(const std::string& directory, Place place) {
    std::vector<FolderProblem> problems;
    auto problem = [&](const std::string& table, const std::string& field, const std::string& text) {
        problems.push_back({table, field, text});
    };
    if (!std::filesystem::is_directory(directory) && !db::Database::IsDataDirectory(directory)) {
        problem("", "", directory + ": folder missing");
        return problems;
    }
    // Held by pointer so that it can be opened inside the try block and still be used after it.
    std::unique_ptr<DirectoryDatabase> dir;
    try {
        dir = std::make_unique<DirectoryDatabase>(directory);
    } catch (const std::exception& e) {
        problem("", "", directory + ": " + e.what());
        return problems;
    }
    for (const auto& want : TablesOf(place)) {
        const std::string where = directory + ": table " + want.name;
        db::TableDef have;
        try {
            if (!dir->db.TableExists(want.name)) {
                problem(want.name, "", where + " missing");
                // Moves on to the next table, so one missing or unreadable table does not hide
                // problems in the others.
                continue;
            }
            have = dir->db.GetTableDef(want.name);
        } catch (const std::exception& e) {
            problem(want.name, "", where + " unreadable: " + e.what());
            continue;
        }
        for (const auto& f : want.fields) {
            const db::FieldDef* got = FindField(have, f.name);
            if (!got) {
                problem(want.name, f.name, where + " lacks field " + f.name);
            } else if (got->type != f.type) {
                problem(want.name, f.name,
                        where + " field " + f.name + " is " + db::FieldTypeName(got->type) + ", expected " +
                            db::FieldTypeName(f.type));
            } else if ((f.type == db::FieldType::String) && got->size < f.size) {
                // Only a shorter text field is a problem: 10 characters where 20 are defined is
                // reported, 30 is accepted. The type was already found equal in the branch above.
                problem(want.name, f.name,
                        where + " field " + f.name + " holds " + std::to_string(got->size) + " characters, expected " +
                            std::to_string(f.size));
            }
        }
        for (const auto& ix : want.indexes) {
            // Only primary indexes are compared; a missing secondary index gives no entry here.
            if (ix.primary && !HasPrimaryOn(have, ix.fields)) {
                std::string list;
                // Joins the names with commas, so fields A and B read "A, B".
                for (const auto& n : ix.fields) list += (list.empty() ? "" : ", ") + n;
                problem(want.name, "", where + " has no primary index on (" + list + ")");
            }
        }
    }
    return problems;
}

}  // namespace norvane::data
