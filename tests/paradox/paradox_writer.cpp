/*
 * Turns rows of typed cells into a Paradox table on disk, with a memo file beside it when a column
 * needs one. The TableWriter constructor fixes the record layout and has pxlib create the .DB; Add
 * then encodes a row into one reused buffer, which goes to pxlib or, in bulk mode, to a side file
 * of raw records. Close comes last: it ends pxlib's work, lays the side file out in blocks,
 * patches the header and writes the memos gathered in memory. The patch helpers at the end also
 * serve callers that alter a finished file.
 */
#include "paradox_writer.h"

#include <iconv.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <paradox.h>
}

namespace norvane::paradox_test {

namespace {

// There is no default label, so a compiler that checks enum switches can point out a new type
// without a case. A value that matches no case is stored as Alpha.
char TypeCode(ParadoxType t) {
    switch (t) {
        case ParadoxType::Alpha:
            return pxfAlpha;
        case ParadoxType::Date:
            return pxfDate;
        case ParadoxType::Short:
            return pxfShort;
        case ParadoxType::Long:
            return pxfLong;
        case ParadoxType::Money:
            return pxfCurrency;
        case ParadoxType::Number:
            return pxfNumber;
        case ParadoxType::Logical:
            return pxfLogical;
        case ParadoxType::Memo:
            return pxfMemoBLOb;
        case ParadoxType::Blob:
            return pxfBLOb;
        case ParadoxType::FmtMemo:
            return pxfFmtMemoBLOb;
        case ParadoxType::Ole:
            return pxfOLE;
        case ParadoxType::Graphic:
            return pxfGraphic;
        case ParadoxType::Time:
            return pxfTime;
        case ParadoxType::Timestamp:
            return pxfTimestamp;
        case ParadoxType::AutoInc:
            return pxfAutoInc;
        case ParadoxType::Bcd:
            return pxfBCD;
        case ParadoxType::Bytes:
            return pxfBytes;
    }
    return pxfAlpha;
}

// Gives the width of a column whose size was left at 0. A type's fixed size wins; otherwise Alpha
// and Bytes get 10 and the rest 20, which for a memo column is a 10-byte leader plus the 10-byte
// tail that Add writes.
int DefaultSize(ParadoxType t) {
    if (int fixed = admin::ParadoxFixedSize(t)) return fixed;
    return t == ParadoxType::Alpha || t == ParadoxType::Bytes ? 10 : 20;
}

// These five types are the ones that reach the default branch of TableWriter::Add, which relies on
// the MemoFile made for them in the constructor. Keep the two in step when adding a type.
bool IsMemo(ParadoxType t) {
    return t == ParadoxType::Memo || t == ParadoxType::FmtMemo || t == ParadoxType::Blob || t == ParadoxType::Ole ||
           t == ParadoxType::Graphic;
}

// Stores the low byte first whatever the host's byte order, so 0x1234 becomes 34 12. The string
// must already reach at + 1, since nothing here grows it.
void PutU16(std::string& s, std::size_t at, std::uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// The memo file: a header block, then blocks of one large memo each, and
// blocks shared by up to 64 small memos.
class MemoFile {
public:
    // The header block occupies offset 0, which lets shared_ == 0 mean that no shared block exists
    // yet, and a record pointer of 0 mean that nothing was stored here.
    MemoFile() {
        data_.assign(4096, '\0');
        data_[0] = 0;  // header block
        PutU16(data_, 1, 1);
    }
    // Stores a memo and returns the record's pointer (offset with the index in
    // its low byte).
    std::uint32_t Add(const std::string& text) {
        if (text.size() <= 2000) {
            // A new block is started when there is none, when the rounded text would run past 4096
            // bytes, or when all 64 entries are taken. Space left in the old block stays unused.
            if (shared_ == 0 || used_ + Round16(text.size()) > 4096 || entries_ == 64) NewShared();
            const std::size_t at = shared_ + used_;
            std::memcpy(&data_[at], text.data(), text.size());
            const std::size_t entry = shared_ + 12 + 5 * entries_;
            // Start and length are counted in 16-byte units to fit one byte each; used_ is below
            // 4096 here, so the start is at most 255. A first memo of 100 bytes gets start 336 /
            // 16 = 21, length 7 and remainder 4, and the next one begins at 336 + 112 = 448.
            data_[entry] = static_cast<char>(used_ / 16);
            data_[entry + 1] = static_cast<char>((text.size() + 15) / 16);
            PutU16(data_, entry + 2, 1);
            data_[entry + 4] = static_cast<char>(text.size() % 16);
            used_ += Round16(text.size());
            // Blocks begin at multiples of 4096, so the low byte is free for the index. Indexes
            // run from 0 to 63 and cannot be mistaken for the 0xFF that marks a large memo.
            return static_cast<std::uint32_t>(shared_) | static_cast<std::uint32_t>(entries_++);
        }
        // A large memo goes at the end of the data and leaves shared_ alone, so later small memos
        // still fill the shared block that was open before it.
        const std::size_t start = data_.size();
        // The nine bytes of head count towards the size before rounding up: 4087 bytes of text
        // fill one block exactly, 4088 need two.
        const std::size_t blocks = (9 + text.size() + 4095) / 4096;
        data_.resize(start + blocks * 4096, '\0');
        data_[start] = 2;
        PutU16(data_, start + 1, static_cast<std::uint16_t>(blocks));
        PutU32(data_, start + 3, static_cast<std::uint32_t>(text.size()));
        PutU16(data_, start + 7, 1);
        std::memcpy(&data_[start + 9], text.data(), text.size());
        return static_cast<std::uint32_t>(start) | 0xFFu;
    }
    const std::string& bytes() const { return data_; }

private:
    static std::size_t Round16(std::size_t n) { return (n + 15) / 16 * 16; }
    void NewShared() {
        shared_ = data_.size();
        data_.resize(shared_ + 4096, '\0');
        data_[shared_] = 3;
        PutU16(data_, shared_ + 1, 1);
        // The entries end at 12 + 64 * 5 = 332; the first text starts at 336 because an entry can
        // only express multiples of 16.
        used_ = 336;  // after the 12-byte head and 64 entries of five bytes
        entries_ = 0;
    }
    std::string data_;
    // Kept as an offset, not a pointer, because growing data_ may move its bytes.
    std::size_t shared_ = 0;
    std::size_t used_ = 0;
    std::size_t entries_ = 0;
};

}  // namespace

struct TableWriter::Impl {
    std::string path;
    std::vector<Column> columns;
    // Where each column starts in the record: the running sum of the sizes before it, so sizes 10
    // and 20 give offsets 0 and 10 and a record of 30 bytes.
    std::vector<int> offsets;
    int codePage = 1252;
    pxdoc_t* px = nullptr;
    iconv_t conv = reinterpret_cast<iconv_t>(-1);
    // One buffer reused for every row, which is why Add clears it first.
    std::vector<char> record;
    std::unique_ptr<MemoFile> memo;
    bool closed = false;
    // Empty unless the writer is in bulk mode; Close decides by it whether blocks must be laid
    // out.
    std::string bulkPath;  // records waiting to be laid out in blocks
    std::ofstream bulk;
    std::int64_t bulkRecords = 0;

    void LayOutBlocks();

    std::string Encode(const std::string& utf8) {
        if (utf8.empty()) return {};
        // Puts the converter back in its initial state, so that a conversion that failed halfway
        // cannot affect the next text.
        iconv(conv, nullptr, nullptr, nullptr, nullptr);
        std::string out(utf8.size() * 2 + 4, '\0');
        char* src = const_cast<char*>(utf8.data());
        std::size_t left = utf8.size();
        char* dst = out.data();
        std::size_t room = out.size();
        // Both a character the code page lacks and malformed UTF-8 end here, so a text is refused
        // rather than stored in part.
        if (iconv(conv, &src, &left, &dst, &room) == static_cast<std::size_t>(-1))
            throw std::runtime_error("\"" + utf8 + "\" has no form in code page " + std::to_string(codePage));
        // iconv lowers room by the bytes it wrote, so the difference is the encoded length.
        out.resize(out.size() - room);
        return out;
    }
};

TableWriter::TableWriter(const std::string& dbPath, std::vector<Column> columns, int codePage)
    : TableWriter(dbPath, std::move(columns), codePage, false) {}

TableWriter::TableWriter(const std::string& dbPath, std::vector<Column> columns, int codePage, bool bulk)
    : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    if (bulk) {
        m.bulkPath = dbPath + ".records";
        m.bulk.open(m.bulkPath, std::ios::binary | std::ios::trunc);
    }
    m.path = dbPath;
    m.columns = std::move(columns);
    m.codePage = codePage;
    m.conv = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
    if (m.conv == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("unknown code page");
    PX_boot();
    m.px = PX_new();
    const int n = static_cast<int>(m.columns.size());
    // pxlib owns the field array and frees it with the document.
    auto* f = static_cast<pxfield_t*>(m.px->malloc(m.px, sizeof(pxfield_t) * n, "fields"));
    int offset = 0;
    for (int i = 0; i < n; ++i) {
        Column& c = m.columns[i];
        // The resolved size is written back into the stored column because Add later reads c.size
        // for its limits and its memo leader.
        if (c.size == 0) c.size = DefaultSize(c.type);
        // The name is copied with pxlib's allocator since it hangs from the field array that pxlib
        // frees.
        f[i].px_fname = PX_strdup(m.px, c.name.c_str());
        f[i].px_ftype = TypeCode(c.type);
        f[i].px_flen = c.size;
        f[i].px_fdc = c.decimals;
        m.offsets.push_back(offset);
        offset += c.size;
        // One memo file serves all memo columns of the table, so it is made at the first one.
        if (IsMemo(c.type) && !m.memo) m.memo = std::make_unique<MemoFile>();
    }
    if (PX_create_file(m.px, f, n, dbPath.c_str(), pxfFileTypNonIndexDB) < 0)
        throw std::runtime_error("pxlib cannot create " + dbPath);
    m.record.assign(static_cast<std::size_t>(offset), '\0');
}

// An exception must not leave a destructor, so a failure here is lost. Callers that need to hear
// of it call Close themselves.
TableWriter::~TableWriter() {
    try {
        Close();
    } catch (...) {}
}

void TableWriter::Add(const Record& r) {
    Impl& m = *impl_;
    // Empty cells, and columns beyond the end of a short row, are skipped below and so keep these
    // zero bytes. Cells beyond the last column are ignored.
    std::fill(m.record.begin(), m.record.end(), '\0');
    for (std::size_t i = 0; i < m.columns.size() && i < r.size(); ++i) {
        const Column& c = m.columns[i];
        char* p = m.record.data() + m.offsets[i];
        const Cell& cell = r[i];
        if (std::holds_alternative<std::monostate>(cell)) continue;
        switch (c.type) {
            case ParadoxType::Alpha: {
                std::string s = m.Encode(std::get<std::string>(cell));
                // The limit applies to encoded bytes, not UTF-8 ones: in code page 1252 an é takes
                // one byte here though it came in as two.
                if (static_cast<int>(s.size()) > c.size) throw std::runtime_error("text too long for " + c.name);
                std::memcpy(p, s.data(), s.size());
                break;
            }
            case ParadoxType::Short:
                PX_put_data_short(m.px, p, c.size, static_cast<short>(std::get<std::int64_t>(cell)));
                break;
            case ParadoxType::Long:
            case ParadoxType::AutoInc:
            case ParadoxType::Date:
            case ParadoxType::Time:
                PX_put_data_long(m.px, p, c.size, static_cast<int>(std::get<std::int64_t>(cell)));
                break;
            case ParadoxType::Money:
            case ParadoxType::Number:
            case ParadoxType::Timestamp:
                PX_put_data_double(m.px, p, c.size, std::get<double>(cell));
                break;
            case ParadoxType::Logical:
                PX_put_data_byte(m.px, p, 1, std::get<std::int64_t>(cell) ? 1 : 0);
                break;
            case ParadoxType::Bcd: {
                std::string s = std::get<std::string>(cell);
                PX_put_data_bcd(m.px, p, c.decimals, s.data());
                break;
            }
            case ParadoxType::Bytes: {
                const std::string& s = std::get<std::string>(cell);
                // A longer value is cut at the column's width, unlike Alpha, which throws.
                std::memcpy(p, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(c.size)));
                break;
            }
            default: {  // memo kinds
                const std::string s = m.Encode(std::get<std::string>(cell));
                // The last 10 bytes of the field are the tail; with a size of 20 the leader holds
                // the first 10 bytes of the text.
                const std::size_t leader = static_cast<std::size_t>(c.size - 10);
                std::memcpy(p, s.data(), std::min(leader, s.size()));
                std::string tail(10, '\0');
                // A text that fits the leader stays in the record with pointer 0. A longer one is
                // stored whole in the memo file: for 15 bytes and a leader of 10, all 15 go there
                // and the first 10 are repeated in the record.
                std::uint32_t pointer = s.size() > leader ? m.memo->Add(s) : 0;
                PutU32(tail, 0, pointer);
                PutU32(tail, 4, static_cast<std::uint32_t>(s.size()));
                PutU16(tail, 8, 1);
                std::memcpy(p + leader, tail.data(), 10);
            }
        }
    }
    if (m.bulk.is_open()) {
        m.bulk.write(m.record.data(), static_cast<std::streamsize>(m.record.size()));
        ++m.bulkRecords;
        return;
    }
    if (PX_put_record(m.px, m.record.data()) < 0) throw std::runtime_error("pxlib cannot add a record");
}

// Runs from Close once pxlib has let go of the table, whose header it reads and patches. The rows
// come from the side file, already encoded.
void TableWriter::Impl::LayOutBlocks() {
    // Flushes the last records to disk before the file is opened again for reading.
    bulk.close();
    constexpr std::size_t kBlock = 32 * 1024;
    std::string head(0x58, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
    }
    const std::size_t headerSize = static_cast<unsigned char>(head[2]) | static_cast<unsigned char>(head[3]) << 8;
    // Six bytes of each block are its own head. Records of 100 bytes give 32762 / 100 = 327 per
    // block, so 1000 records need 4 blocks, the last holding 19.
    const std::size_t perBlock = (kBlock - 6) / record.size();
    const std::int64_t blocks =
        (bulkRecords + static_cast<std::int64_t>(perBlock) - 1) / static_cast<std::int64_t>(perBlock);
    // Block numbers are written as 16-bit values.
    if (blocks > 65535) throw std::runtime_error("too many records for one Paradox table");
    // Opening for reading as well as writing keeps the header pxlib wrote; output alone would
    // empty the file.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(headerSize));
    std::ifstream in(bulkPath, std::ios::binary);
    std::string block(kBlock, '\0');
    std::int64_t left = bulkRecords;
    for (std::int64_t b = 1; b <= blocks; ++b) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(perBlock)));
        std::fill(block.begin(), block.end(), '\0');
        // Blocks are numbered from 1 and linked both ways, with 0 as the end of the chain: the
        // last has no next, and the first gets b - 1 = 0 as its previous.
        PutU16(block, 0, static_cast<std::uint16_t>(b == blocks ? 0 : b + 1));
        PutU16(block, 2, static_cast<std::uint16_t>(b - 1));
        // This is the offset of the last record, not the length of the data: 19 records of 100
        // bytes give 1800. Rounding blocks up ensures n is at least 1 here.
        PutU16(block, 4, static_cast<std::uint16_t>((n - 1) * record.size()));
        in.read(&block[6], static_cast<std::streamsize>(n * record.size()));
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        left -= static_cast<std::int64_t>(n);
    }
    out.close();
    // Checked after close, which reports a failed flush too, and before the side file is removed,
    // so the records survive a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
    std::remove(bulkPath.c_str());
    PatchU32(path, 0x06, static_cast<std::uint32_t>(bulkRecords));
    PatchU16(path, 0x0A, static_cast<std::uint16_t>(blocks + 1));
    PatchU16(path, 0x0C, static_cast<std::uint16_t>(blocks));
    PatchU16(path, 0x0E, static_cast<std::uint16_t>(blocks ? 1 : 0));
    PatchU16(path, 0x10, static_cast<std::uint16_t>(blocks));
    // The block size in KB, 32, is written as a single byte because the record count patched above
    // starts at the very next offset.
    std::string size(1, static_cast<char>(kBlock / 1024));
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(0x05);
    f.write(size.data(), 1);
}

void TableWriter::Close() {
    Impl& m = *impl_;
    if (m.closed) return;
    // Set before the work, so that if a step throws, the destructor does not run Close a second
    // time on handles already released.
    m.closed = true;
    PX_close(m.px);
    PX_delete(m.px);
    m.px = nullptr;
    iconv_close(m.conv);
    if (!m.bulkPath.empty()) m.LayOutBlocks();
    // The header names the code page the texts were written in.
    PatchU16(m.path, 0x6A, static_cast<std::uint16_t>(m.codePage));
    if (m.memo) {
        // Swaps the three-character extension and follows the case of its last letter: cli.DB
        // gives cli.MB and glm.db gives glm.mb.
        std::string mb = m.path.substr(0, m.path.size() - 3) + (m.path.back() == 'B' ? ".MB" : ".mb");
        WriteAll(mb, m.memo->bytes());
    }
}

void WriteTable(const std::string& dbPath, const std::vector<Column>& columns, const std::vector<Record>& records,
                int codePage) {
    TableWriter w(dbPath, columns, codePage);
    for (const auto& r : records) w.Add(r);
    // Called here rather than left to the destructor, which would swallow a write error.
    w.Close();
}

// The subtraction makes 1 January of year 1 day 1.
std::int64_t ParadoxDays(int year, int month, int day) { return PX_GregorianToSdn(year, month, day) - 1721425; }

// A file that cannot be opened gives an empty string, not an exception.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {
void PatchBytes(const std::string& path, std::size_t offset, const std::string& bytes) {
    // This mode changes bytes in place and does not create a file, so a wrong path ends in the
    // exception below.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot patch " + path);
}
}  // namespace

void PatchU16(const std::string& path, std::size_t offset, std::uint16_t value) {
    std::string b(2, '\0');
    PutU16(b, 0, value);
    PatchBytes(path, offset, b);
}

void PatchU32(const std::string& path, std::size_t offset, std::uint32_t value) {
    std::string b(4, '\0');
    PutU32(b, 0, value);
    PatchBytes(path, offset, b);
}

}  // namespace norvane::paradox_test
