// The checks a reference row passes before it is written.
#include <gtest/gtest.h>

#include "reft/reference_tables.h"

using namespace norvane::reft;

// A row is given as numeric code, text code, name and days. Sales reps and territories fill the
// text code, terms and accounts the numeric one, and invoice formats have only a name.
TEST(ReferenceRows, CodesAreCheckedAsTheClientScreenTakesThem) {
    struct Case {
        RefKind kind;
        RefRow row;
        // Empty when the row is accepted; otherwise the message and the box at fault, and both
        // have to match.
        std::optional<RefRejection> verdict;
    };
    // The limits are tested on both sides: 12 characters pass for a sales rep and 13 do not. "ÉTÉ"
    // is 3 characters but 5 bytes in UTF-8, as many bytes as the refused "OUEST", so a check that
    // counted bytes would refuse it too. A name of blanks alone counts as missing.
    const Case cases[] = {
        {RefKind::SalesReps, {{}, "R2", "Rep", {}}, std::nullopt},
        {RefKind::SalesReps, {{}, "", "Rep", {}}, RefRejection{msg::kCodeMissing, RefBox::Code}},
        {RefKind::SalesReps, {{}, " R2", "Rep", {}}, RefRejection{msg::kCodeLeadingSpace, RefBox::Code}},
        {RefKind::SalesReps, {{}, "ABCDEFGHIJKL", "", {}}, std::nullopt},  // 12, as long as the client box
        {RefKind::SalesReps, {{}, "ABCDEFGHIJKLM", "", {}}, RefRejection{msg::kCodeTooLong, RefBox::Code}},
        {RefKind::Territories, {{}, "ÉTÉ", "", {}}, std::nullopt},  // characters, not bytes
        {RefKind::Territories, {{}, "OUEST", "", {}}, RefRejection{msg::kCodeTooLong, RefBox::Code}},
        {RefKind::Terms, {60, "", "Net 60", 60}, std::nullopt},
        {RefKind::Terms, {0, "", "Cash", 0}, RefRejection{msg::kCodeNotANumber, RefBox::Code}},
        {RefKind::Terms, {std::nullopt, "", "", 0}, RefRejection{msg::kCodeNotANumber, RefBox::Code}},
        {RefKind::Terms, {10, "", "", std::nullopt}, RefRejection{msg::kDaysOutOfRange, RefBox::Days}},
        {RefKind::Terms, {10, "", "", 1000}, RefRejection{msg::kDaysOutOfRange, RefBox::Days}},
        {RefKind::Terms, {10, "", "", -1}, RefRejection{msg::kDaysOutOfRange, RefBox::Days}},
        {RefKind::Accounts, {-4000, "", "", {}}, RefRejection{msg::kCodeNotANumber, RefBox::Code}},
        {RefKind::Accounts, {4100, "", "", {}}, std::nullopt},
        {RefKind::InvoiceFormats, {std::nullopt, "", "  ", {}}, RefRejection{msg::kFormatNameMissing, RefBox::Name}},
        {RefKind::InvoiceFormats, {std::nullopt, "", "Détaillé", {}}, std::nullopt},
    };
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(CheckRow(InfoOf(c.kind), c.row), c.verdict) << "case " << n;
        ++n;
    }
}

TEST(ReferenceRows, FieldsNamedAreThoseOfTheCompanyTables) {
    // A field name the definitions lack would fail only when a clerk first
    // saves or deletes on that page.
    auto has = [](const char* table, const char* field) {
        // Both names go through TableKey, so the comparison follows the same rule as the table
        // definitions. An unknown table gives false, not a crash.
        const auto* t = norvane::data::FindTable(table);
        if (!t) return false;
        for (const auto& f : t->def.fields)
            if (norvane::data::TableKey(f.name) == norvane::data::TableKey(field)) return true;
        return false;
    };
    for (const RefTableInfo& info : AllRefTables()) {
        // This has to be an ASSERT, because the next line dereferences the same lookup.
        ASSERT_NE(norvane::data::FindTable(info.table), nullptr) << info.table;
        EXPECT_EQ(norvane::data::FindTable(info.table)->place, info.place) << info.table;
        // A null name stands for a field the table does not have, such as the days outside the
        // terms table, and is skipped.
        for (const char* f : {info.codeField, info.nameField, info.daysField}) {
            if (f) {
                EXPECT_TRUE(has(info.table, f)) << info.table << " " << f;
            }
        }
        // These are the fields of the client table that can hold a code of this kind, so they are
        // looked up there and not in info.table.
        for (const char* f : info.clientFields) EXPECT_TRUE(has(norvane::data::tbl::kCli, f)) << f;
    }
}
