// The Paradox reader on tables written by pxlib: every field type, the code
// pages of the offices that used the old system, memos from the memo file, and
// files damaged in the ways disks and copies damage them.
#include <gtest/gtest.h>

#include <filesystem>

#include "norvane/admin/paradox_table.h"
#include "norvane/rtl/date.h"
#include "paradox_writer.h"
#include "temp_folder.h"

using namespace norvane;
using namespace norvane::paradox_test;
using admin::ParadoxError;
using admin::ParadoxTable;
using admin::ParadoxValue;

namespace {

// Next refills the same vector for each record, so every row is copied into out before the next
// call. A ParadoxError thrown partway passes through and the rows read so far are lost, which is
// what OpenError counts on.
std::vector<std::vector<ParadoxValue>> ReadAllRecords(ParadoxTable& t) {
    std::vector<std::vector<ParadoxValue>> out;
    std::vector<ParadoxValue> v;
    while (t.Next(v)) out.push_back(v);
    return out;
}

// Reads the table to its end as well as opening it, because some damage only shows once the
// records or memos are reached. A file that is wrongly accepted gives "no error", which holds
// neither a path nor an expected phrase, so the callers' searches fail. Other exception types are
// not caught here and fail the test by themselves.
std::string OpenError(const std::string& path, int codePage = 0) {
    try {
        auto t = ParadoxTable::Open(path, codePage);
        ReadAllRecords(*t);
    } catch (const ParadoxError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(ParadoxTable, ReadsEveryFieldType) {
    norvane::testing::TempFolder dir;
    // The order matters: the checks below address values by column index, 0 for Name up to 13 for
    // Raw. The two memo columns are 15 bytes wide, so "short" fits in the record while the 31
    // characters given to Styled do not.
    const std::vector<Column> cols = {
        {"Name", ParadoxType::Alpha, 20},   {"Day", ParadoxType::Date},        {"Small", ParadoxType::Short},
        {"Big", ParadoxType::Long},         {"Amount", ParadoxType::Money},    {"Rate", ParadoxType::Number},
        {"Flag", ParadoxType::Logical},     {"Note", ParadoxType::Memo, 15},   {"Styled", ParadoxType::FmtMemo, 15},
        {"At", ParadoxType::Time},          {"Stamp", ParadoxType::Timestamp}, {"Seq", ParadoxType::AutoInc},
        {"Exact", ParadoxType::Bcd, 17, 4}, {"Raw", ParadoxType::Bytes, 4},
    };
    const std::int64_t day = ParadoxDays(2026, 11, 30);
    // A timestamp counts milliseconds: the day number times 86400 seconds, plus 13:45:10 as 49510
    // seconds, all times 1000. The At column counts milliseconds from midnight, so 8:30 is 30600
    // seconds, or 30600000.
    const double stamp = (static_cast<double>(day) * 86400.0 + 13 * 3600 + 45 * 60 + 10) * 1000.0;
    // The second record sets only Name, Flag and Seq. Its Flag is a real 0, to be told apart from
    // the fields left without a value.
    WriteTable(dir / "all.DB", cols,
               {
                   {std::string("Boréal"), day, std::int64_t{-12}, std::int64_t{-70000}, 1234.56, 0.125,
                    std::int64_t{1}, std::string("short"), std::string("a formatted memo of some length"),
                    std::int64_t{(8 * 3600 + 30 * 60) * 1000}, stamp, std::int64_t{7}, std::string("-12.3400"),
                    std::string("\x01\x00\x02\x00", 4)},
                   {std::string("x"), {}, {}, {}, {}, {}, std::int64_t{0}, {}, {}, {}, {}, std::int64_t{9}, {}, {}},
               });
    auto t = ParadoxTable::Open(dir / "all.DB");
    ASSERT_EQ(t->fields().size(), cols.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(t->fields()[i].name, cols[i].name);
        EXPECT_EQ(t->fields()[i].type, cols[i].type) << cols[i].name;
    }
    EXPECT_EQ(t->recordCount(), 2);
    auto rows = ReadAllRecords(*t);
    ASSERT_EQ(rows.size(), 2u);
    const auto& r = rows[0];
    EXPECT_EQ(r[0].text, "Boréal");
    EXPECT_EQ(admin::ParadoxDateToTDate(r[1].integer), *EncodeDate(2026, 11, 30));
    EXPECT_EQ(r[2].integer, -12);
    EXPECT_EQ(r[3].integer, -70000);
    EXPECT_DOUBLE_EQ(r[4].real, 1234.56);
    EXPECT_DOUBLE_EQ(r[5].real, 0.125);
    EXPECT_FALSE(r[6].null);
    EXPECT_EQ(r[6].integer, 1);
    EXPECT_EQ(r[7].text, "short");
    EXPECT_EQ(r[8].text, "a formatted memo of some length");
    EXPECT_EQ(r[9].integer, (8 * 3600 + 30 * 60) * 1000);
    const double dt = admin::ParadoxTimestampToTDateTime(r[10].real);
    // Taking the day away leaves the time as a fraction of a day, 49510 / 86400 or about 0.573.
    // The tolerance of 1e-9 day is under a tenth of a millisecond, room for rounding in the
    // floating-point conversion but not for a wrong second.
    EXPECT_NEAR(dt - *EncodeDate(2026, 11, 30), (13 * 3600 + 45 * 60 + 10) / 86400.0, 1e-9);
    EXPECT_EQ(r[11].integer, 7);
    // Compared as a number, so the count of trailing zeros in the decimal text does not matter:
    // "-12.3400" and "-12.34" both pass.
    EXPECT_EQ(std::stod(r[12].text), -12.34);
    // The explicit length of 4 keeps the zero bytes; without it the expected string would end at
    // the first one and hold a single byte.
    EXPECT_EQ(r[13].text, std::string("\x01\x00\x02\x00", 4));

    // Empty fields read as empty, a false logical as false.
    const auto& e = rows[1];
    // The indexes skipped are 0, 6 and 11, the three columns the second record fills.
    for (int i : {1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13}) EXPECT_TRUE(e[i].null) << cols[i].name << " " << e[i].integer;
    EXPECT_FALSE(e[6].null);
    EXPECT_EQ(e[6].integer, 0);
}

TEST(ParadoxTable, ConvertsTheCodePageItsHeaderNamesOrTheOneGiven) {
    norvane::testing::TempFolder dir;
    const std::string text = "Hélène Côté, Québec: ça coûte 5 $";
    struct Case {
        int written;
        int header;    // what the header says
        // Zero leaves the choice to the header.
        int override;  // what the reader is told
    };
    // In the last two cases the header names a different code page from the one the text was
    // written in, so only the override can give the accents back. The written and header numbers
    // together make each case's file name unique.
    for (const Case c : {Case{850, 850, 0}, Case{863, 863, 0}, Case{1252, 1252, 0}, Case{437, 437, 0},
                         Case{850, 1252, 850}, Case{863, 437, 863}}) {
        SCOPED_TRACE("written in " + std::to_string(c.written) + ", header " + std::to_string(c.header));
        const std::string path = dir / ("cp" + std::to_string(c.written) + "_" + std::to_string(c.header) + ".DB");
        // The memo is the text twice over, far longer than its 12-byte field, so the conversion is
        // tested on bytes from the memo file as well as on those in the record.
        WriteTable(path, {{"Text", ParadoxType::Alpha, 60}, {"Memo", ParadoxType::Memo, 12}},
                   {{text, text + " " + text}}, c.written);
        // Only the number in the header changes; the text stays encoded as c.written.
        PatchU16(path, 0x6A, static_cast<std::uint16_t>(c.header));
        auto t = ParadoxTable::Open(path, c.override);
        EXPECT_EQ(t->headerCodePage(), c.header);
        EXPECT_EQ(t->codePage(), c.override ? c.override : c.header);
        auto rows = ReadAllRecords(*t);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].text, text);
        EXPECT_EQ(rows[0][1].text, text + " " + text);
    }
}

TEST(ParadoxTable, ReadsMemosFromTheRecordAndFromEitherKindOfMemoBlock) {
    norvane::testing::TempFolder dir;
    const std::string fits = "in the record";
    const std::string shared = std::string(300, 'm') + " end";
    const std::string large = std::string(9000, 'L') + " end";
    std::vector<Record> records;
    // The number at the end makes each memo different, so a record handed its neighbour's memo is
    // caught. At 305 or 306 bytes each, the 70 memos come to 21410 bytes.
    for (int i = 0; i < 70; ++i) records.push_back({std::int64_t{i}, shared + std::to_string(i)});
    records.push_back({std::int64_t{70}, fits});
    records.push_back({std::int64_t{71}, large});
    records.push_back({std::int64_t{72}, {}});
    WriteTable(dir / "memo.db", {{"N", ParadoxType::Long}, {"Text", ParadoxType::Memo, 30}}, records);
    auto t = ParadoxTable::Open(dir / "memo.db");
    auto rows = ReadAllRecords(*t);
    ASSERT_EQ(rows.size(), 73u);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(rows[i][1].text, shared + std::to_string(i));
    EXPECT_EQ(rows[70][1].text, fits);
    EXPECT_EQ(rows[71][1].text, large);
    EXPECT_TRUE(rows[72][1].null);
}

TEST(ParadoxTable, ManyBlocksStreamInOrder) {
    norvane::testing::TempFolder dir;
    for (bool bulk : {false, true}) {  // pxlib's 2 KB blocks, and 32 KB ones
        SCOPED_TRACE(bulk ? "32 KB blocks" : "pxlib's blocks");
        const std::string path = dir / (bulk ? "bulk.DB" : "many.DB");
        TableWriter w(path, {{"N", ParadoxType::Long}, {"Code", ParadoxType::Alpha, 10}}, 1252, bulk);
        // Records of 4 + 10 bytes make 70000 bytes in all, more than 34 blocks of 2 KB or two of
        // 32 KB, so both layouts have to follow the chain from block to block.
        for (int i = 0; i < 5000; ++i) w.Add({std::int64_t{i}, "C" + std::to_string(i)});
        w.Close();
        auto t = ParadoxTable::Open(path);
        EXPECT_EQ(t->recordCount(), 5000);
        std::vector<ParadoxValue> v;
        int n = 0;
        while (t->Next(v)) {
            // ASSERT stops at the first record out of order instead of reporting thousands after
            // it. The count after the loop catches a chain that ends early.
            ASSERT_EQ(v[0].integer, n);
            ASSERT_EQ(v[1].text, "C" + std::to_string(n));
            ++n;
        }
        EXPECT_EQ(n, 5000);
    }
}

// Each damage is a clear error naming the file; none crashes or hangs.
TEST(ParadoxTable, DamagedFilesAreRefusedNamingTheFile) {
    norvane::testing::TempFolder dir;
    const std::string good = dir / "good.DB";
    {
        // The inner scope destroys the writer before the file is read back, so the bytes kept are
        // those of the finished table.
        TableWriter w(good, {{"N", ParadoxType::Long}, {"Code", ParadoxType::Alpha, 10}});
        for (int i = 0; i < 500; ++i) w.Add({std::int64_t{i}, "C" + std::to_string(i)});
    }
    const std::string bytes = ReadAll(good);
    // The header size is stored low byte first: bytes 00 08 give 0x0800, or 2048. The casts keep a
    // byte of 0x80 or more from turning negative where char is signed.
    const std::size_t headerSize = static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8;
    struct Case {
        const char* name;
        // Gets the path of a fresh copy of the good table and spoils it in place.
        std::function<void(const std::string&)> damage;
        const char* says;
    };
    // A cut 100 bytes inside the header and one exactly at its end are separate cases: in the
    // second the header is whole and only the data is gone. The two block cases overwrite the link
    // to the next block at the start of the first data block. The value 1 makes that block follow
    // itself, and 4000 is far past the few blocks 500 records need.
    const std::vector<Case> cases = {
        {"empty", [](const std::string& p) { WriteAll(p, ""); }, "too short"},
        {"not a table", [](const std::string& p) { WriteAll(p, std::string(5000, 'x')); }, "not a Paradox data table"},
        {"truncated", [&](const std::string& p) { WriteAll(p, bytes.substr(0, bytes.size() - 1500)); }, "truncated"},
        {"header only", [&](const std::string& p) { WriteAll(p, bytes.substr(0, headerSize - 100)); }, "truncated"},
        {"cut at the end of its header", [&](const std::string& p) { WriteAll(p, bytes.substr(0, headerSize)); },
         "is truncated (data block 1 lies beyond the end"},
        {"more records claimed", [](const std::string& p) { PatchU32(p, 0x06, 900); }, "gives 900 records"},
        {"fewer records claimed", [](const std::string& p) { PatchU32(p, 0x06, 12); }, "gives 12 records"},
        {"password", [](const std::string& p) { PatchU32(p, 0x5C, 0x1234ABCD); }, "protected by a password"},
        {"block size", [](const std::string& p) { PatchU16(p, 0x05, 7); }, "block size"},
        {"record size", [](const std::string& p) { PatchU16(p, 0x00, 99); }, "records of 99 bytes"},
        {"field type", [](const std::string& p) { PatchU16(p, 0x78, 0x0463); }, "unknown type"},
        {"blocks in a circle", [&](const std::string& p) { PatchU16(p, headerSize, 1); }, "circle"},
        {"block beyond the end", [&](const std::string& p) { PatchU16(p, headerSize, 4000); }, "beyond the end"},
        {"index file", [](const std::string& p) { PatchU16(p, 0x04, 1); }, "not a Paradox data table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the vector gives each its own file. This needs c to be a reference,
        // as the address of a copy would not lie inside the vector.
        const std::string path = dir / (std::string("bad-") + std::to_string(&c - cases.data()) + ".DB");
        WriteAll(path, bytes);
        c.damage(path);
        const std::string error = OpenError(path);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(ParadoxTable, AMissingOrDamagedMemoFileIsNamed) {
    norvane::testing::TempFolder dir;
    const std::string path = dir / "notes.DB";
    // Both texts are longer than the 12-byte field, so both records depend on the memo file.
    WriteTable(path, {{"N", ParadoxType::Long}, {"Text", ParadoxType::Memo, 12}},
               {{std::int64_t{1}, std::string(500, 'a')}, {std::int64_t{2}, std::string(6000, 'b')}});
    const std::string mb = dir / "notes.MB";
    // Kept before the file is removed, so each later damage starts from the whole memo file.
    const std::string memo = ReadAll(mb);

    std::filesystem::remove(mb);
    std::string error = OpenError(path);
    EXPECT_NE(error.find(mb), std::string::npos) << error;
    EXPECT_NE(error.find("missing"), std::string::npos) << error;

    WriteAll(mb, memo.substr(0, 4096 + 100));  // the shared block cut short, the large one gone
    error = OpenError(path);
    EXPECT_NE(error.find(mb), std::string::npos) << error;
    // Record 1 is named because reading stops at the first error; record 2's memo is lost too but
    // is not reached.
    EXPECT_NE(error.find("record 1"), std::string::npos) << error;

    std::string garbled = memo;
    garbled[4096] = 7;  // not a memo block where the record points
    WriteAll(mb, garbled);
    error = OpenError(path);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

// A memo in a shared block whose length, read from the record, is near 4 GB:
// the check of where it ends must not wrap around and let the reader take
// gigabytes for it.
TEST(ParadoxTable, AMemoLengthNearFourGigabytesIsDamageNotAnAllocation) {
    norvane::testing::TempFolder dir;
    const std::string path = dir / "notes.DB";
    WriteTable(path, {{"N", ParadoxType::Long}, {"Text", ParadoxType::Memo, 12}},
               {{std::int64_t{1}, std::string(500, 'a')}});
    const std::string bytes = ReadAll(path);
    const std::size_t headerSize = static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8;
    // Record 1 starts after the block's 6-byte head; its memo field follows
    // the 4-byte number, and the last 6 of its 12 bytes give offset and length.
    PatchU32(path, headerSize + 6 + 4 + 2 + 4, 0xFFFFFFF9u);
    // The patched length is 2^32 - 7. Added in 32 bits to a start of 100 it would give 93, an end
    // that seems to lie well inside the block, so the sum has to be made in a wider type or the
    // check written without it.
    const std::string error = OpenError(path);
    EXPECT_NE(error.find("record 1"), std::string::npos) << error;
    EXPECT_NE(error.find("runs past its block"), std::string::npos) << error;
}

TEST(ParadoxTable, ReadsFromABufferAsFromAFile) {
    norvane::testing::TempFolder dir;
    WriteTable(dir / "b.DB", {{"Code", ParadoxType::Alpha, 10}}, {{std::string("A1")}, {std::string("B2")}});
    const std::string bytes = ReadAll(dir / "b.DB");
    // The table has no memo column, so it can be read with a null memo source. The bytes are
    // declared before the table and so outlive it.
    ParadoxTable t("buffer", admin::BufferSource(bytes), nullptr, "buffer.MB");
    auto rows = ReadAllRecords(t);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0].text, "B2");
}
