/*
 * Copies the tables of a data folder into Paradox files, record by record. ColumnFor turns each
 * field definition into a column and CellFor turns each value into a cell, and
 * WriteFolderAsParadox joins the two for one table after another. Columns and cells match by
 * position only, so both must be built from the same field list in the same order.
 */
#include "demo_as_paradox.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "norvane/db/db.h"
#include "paradox_writer.h"

namespace norvane::paradox_test {

namespace {

Column ColumnFor(const db::FieldDef& f) {
    switch (f.type) {
        case db::FieldType::String:
            return {f.name, ParadoxType::Alpha, std::min(f.size, 255)};
        case db::FieldType::Memo:
            return {f.name, ParadoxType::Memo, std::min(f.size, 240) + 10};
        // A memo of size 40 gives 50, and sizes from 240 up all give 250.
        case db::FieldType::Integer:
            return {f.name, ParadoxType::Long};
        case db::FieldType::AutoInc:
            return {f.name, ParadoxType::AutoInc};
        case db::FieldType::Float:
            return {f.name, ParadoxType::Number};
        case db::FieldType::Money:
            return {f.name, ParadoxType::Money};
        case db::FieldType::Date:
            return {f.name, ParadoxType::Date};
        case db::FieldType::Timestamp:
            return {f.name, ParadoxType::Timestamp};
        case db::FieldType::Boolean:
            return {f.name, ParadoxType::Logical};
        case db::FieldType::Unknown:
            break;
    }
    // Reached for an unknown type only, which is written as the widest text column.
    return {f.name, ParadoxType::Alpha, 255};
}

Cell CellFor(const db::Field& f) {
    // A null stays an empty cell instead of turning into 0 or empty text.
    if (f.IsNull()) return {};
    switch (f.DataType()) {
        case db::FieldType::Integer:
        case db::FieldType::AutoInc:
            return static_cast<std::int64_t>(f.AsInteger());
        case db::FieldType::Float:
            return f.AsFloat();
        case db::FieldType::Money:
            return f.AsCurrency().toDouble();
        case db::FieldType::Date:
            // Dates and timestamps are moved by the same number of days, so a timestamp at
            // midnight is the cell of its date times 86400000, the milliseconds in a day.
            return static_cast<std::int64_t>(f.AsDate()) + 693594;
        case db::FieldType::Timestamp:
            // Times are fractions of a day and seldom come out as whole milliseconds, hence the
            // rounding.
            return std::round((f.AsDateTime() + 693594.0) * 86400000.0);
        case db::FieldType::Boolean:
            return static_cast<std::int64_t>(f.AsBoolean() ? 1 : 0);
        default:
            // Text, memos and unknown types; the writer was given the code page for them.
            return f.AsValue().asText();
    }
}

}  // namespace

void WriteFolderAsParadox(const std::string& directory, data::Place place, const std::string& outDir, int codePage) {
    std::filesystem::create_directories(outDir);
    db::Database database;
    database.Params().push_back("path=" + directory);
    database.Open();
    for (const auto& def : data::TablesOf(place)) {
        // A folder need not have all the tables of its place; those not there are passed over and
        // get no file.
        if (!database.TableExists(def.name)) continue;
        std::vector<Column> columns;
        for (const auto& f : def.fields) columns.push_back(ColumnFor(f));
        TableWriter w(outDir + "/" + def.name, columns, codePage);
        db::Table t("paradox-out");
        t.SetDatabaseName(directory);
        t.SetTableName(def.name);
        t.Open();
        Record r;
        for (t.First(); !t.Eof(); t.Next()) {
            r.clear();
            // Fetched by name in the order of the definition, so the cells line up with the
            // columns whatever order the table itself uses.
            for (const auto& f : def.fields) r.push_back(CellFor(t.FieldByName(f.name)));
            w.Add(r);
        }
        t.Close();
        w.Close();
    }
}

}  // namespace norvane::paradox_test
