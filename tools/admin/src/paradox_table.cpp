#include "norvane/admin/paradox_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <paradox.h>
}

#include "norvane/rtl/regular_file.h"

namespace norvane::admin {

namespace {

// ---- byte sources ----------------------------------------------------------

class FileSource : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t n) const override {
        if (offset > size_ || n > size_ - offset) return false;
        auto* p = static_cast<char*>(out);
        while (n > 0) {
            ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, void* out, std::size_t n) const override {
        if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
        std::memcpy(out, bytes_.data() + offset, n);
        return true;
    }

private:
    std::string_view bytes_;
};

// ---- header layout -----------------------------------------------------------

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kBaseHeader = 0x58;
constexpr std::size_t kExtendedHeader = 0x78;  // tables of version 4 and later

std::optional<ParadoxType> TypeFromCode(unsigned char code) {
    switch (code) {
        case pxfAlpha:
            return ParadoxType::Alpha;
        case pxfDate:
            return ParadoxType::Date;
        case pxfShort:
            return ParadoxType::Short;
        case pxfLong:
            return ParadoxType::Long;
        case pxfCurrency:
            return ParadoxType::Money;
        case pxfNumber:
            return ParadoxType::Number;
        case pxfLogical:
            return ParadoxType::Logical;
        case pxfMemoBLOb:
            return ParadoxType::Memo;
        case pxfBLOb:
            return ParadoxType::Blob;
        case pxfFmtMemoBLOb:
            return ParadoxType::FmtMemo;
        case pxfOLE:
            return ParadoxType::Ole;
        case pxfGraphic:
            return ParadoxType::Graphic;
        case pxfTime:
            return ParadoxType::Time;
        case pxfTimestamp:
            return ParadoxType::Timestamp;
        case pxfAutoInc:
            return ParadoxType::AutoInc;
        case pxfBCD:
            return ParadoxType::Bcd;
        case pxfBytes:
            return ParadoxType::Bytes;
        default:
            return std::nullopt;
    }
}

bool IsBlob(ParadoxType t) {
    return t == ParadoxType::Memo || t == ParadoxType::FmtMemo || t == ParadoxType::Blob || t == ParadoxType::Ole ||
           t == ParadoxType::Graphic;
}

// What the pre-check learns from the header.
struct Layout {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;
    int firstBlock = 0;
    int fileVersion = 0;
    std::int64_t records = 0;
    std::vector<std::pair<ParadoxType, int>> fields;
    int codePage = 0;
    std::int64_t blocks = 0;  // in the chain, empty ones included
};

// ---- pxlib glue ---------------------------------------------------------------

std::once_flag gBoot;

struct PxMessages {
    std::string last;
};

void PxErrorHandler(pxdoc_t*, int, const char* msg, void* data) {
    if (data && msg) static_cast<PxMessages*>(data)->last = msg;
}

// A stdio stream over a ByteSource, so that pxlib reads files and buffers alike.
struct Cookie {
    const ByteSource* src;
    std::uint64_t pos = 0;
};

ssize_t CookieRead(void* c, char* buf, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    const std::uint64_t size = k->src->size();
    if (k->pos >= size) return 0;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - k->pos));
    if (!k->src->read(k->pos, buf, take)) return -1;
    k->pos += take;
    return static_cast<ssize_t>(take);
}

int CookieSeek(void* c, off64_t* offset, int whence) {
    auto* k = static_cast<Cookie*>(c);
    std::int64_t base = whence == SEEK_SET   ? 0
                        : whence == SEEK_CUR ? static_cast<std::int64_t>(k->pos)
                                             : static_cast<std::int64_t>(k->src->size());
    std::int64_t to = base + *offset;
    if (to < 0) return -1;
    k->pos = static_cast<std::uint64_t>(to);
    *offset = to;
    return 0;
}

int CookieClose(void*) { return 0; }

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const char* ParadoxTypeName(ParadoxType t) {
    switch (t) {
        case ParadoxType::Alpha:
            return "alpha";
        case ParadoxType::Date:
            return "date";
        case ParadoxType::Short:
            return "short";
        case ParadoxType::Long:
            return "long integer";
        case ParadoxType::Money:
            return "money";
        case ParadoxType::Number:
            return "number";
        case ParadoxType::Logical:
            return "logical";
        case ParadoxType::Memo:
            return "memo";
        case ParadoxType::Blob:
            return "binary";
        case ParadoxType::FmtMemo:
            return "formatted memo";
        case ParadoxType::Ole:
            return "OLE";
        case ParadoxType::Graphic:
            return "graphic";
        case ParadoxType::Time:
            return "time";
        case ParadoxType::Timestamp:
            return "timestamp";
        case ParadoxType::AutoInc:
            return "auto-increment";
        case ParadoxType::Bcd:
            return "BCD";
        case ParadoxType::Bytes:
            return "bytes";
    }
    return "unknown";
}

int ParadoxFixedSize(ParadoxType t) {
    switch (t) {
        case ParadoxType::Date:
        case ParadoxType::Long:
        case ParadoxType::Time:
        case ParadoxType::AutoInc:
            return 4;
        case ParadoxType::Short:
            return 2;
        case ParadoxType::Money:
        case ParadoxType::Number:
        case ParadoxType::Timestamp:
            return 8;
        case ParadoxType::Logical:
            return 1;
        case ParadoxType::Bcd:
            return 17;
        default:
            return 0;
    }
}

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path) {
    // A FIFO named like a table would hold the import in its open for ever.
    RegularFile file(path);
    if (!file.ok()) throw ParadoxError(path + ": " + file.problem());
    const std::uint64_t size = file.size();
    return std::make_unique<FileSource>(file.release(), size);
}

std::unique_ptr<ByteSource> BufferSource(std::string_view bytes) { return std::make_unique<MemorySource>(bytes); }

std::int32_t ParadoxDateToTDate(std::int64_t paradoxDays) {
    // Paradox counts 1 January 0001 as day 1; 30 December 1899 is day 693594.
    return static_cast<std::int32_t>(paradoxDays - 693594);
}

double ParadoxTimestampToTDateTime(double paradoxMilliseconds) { return paradoxMilliseconds / 86400000.0 - 693594.0; }

std::string FindFileNoCase(const std::string& directory, const std::string& name) {
    const std::string exact = directory + "/" + name;
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(directory.c_str());
    if (!d) return {};
    std::string found;
    const std::string want = Lower(name);
    while (dirent* e = ::readdir(d)) {
        if (Lower(e->d_name) == want) {
            found = directory + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// ---- the table -----------------------------------------------------------------

struct ParadoxTable::Impl {
    std::unique_ptr<ByteSource> data;
    std::unique_ptr<ByteSource> memo;
    std::string memoName;
    std::string header;  // what pxlib reads
    std::unique_ptr<ByteSource> headerSource;
    Layout layout;
    pxdoc_t* px = nullptr;
    FILE* stream = nullptr;
    Cookie cookie{};
    PxMessages messages;
    iconv_t conv = reinterpret_cast<iconv_t>(-1);
    std::vector<int> offsets;  // of each field in the record
    // Walk through the data blocks.
    int block = 0;  // current block number, 0 before the first
    int recordsInBlock = 0;
    int indexInBlock = 0;
    std::int64_t blocksWalked = 0;
    std::vector<unsigned char> blockBytes;
    std::vector<unsigned char> memoBlock;

    ~Impl() {
        if (px) {
            PX_close(px);
            PX_delete(px);
        }
        if (stream) std::fclose(stream);
        if (conv != reinterpret_cast<iconv_t>(-1)) iconv_close(conv);
    }
};

namespace {

[[noreturn]] void Fail(const std::string& name, const std::string& what) { throw ParadoxError(name + ": " + what); }

std::uint64_t BlockOffset(const Layout& l, int block) {
    return static_cast<std::uint64_t>(l.headerSize) + static_cast<std::uint64_t>(block - 1) * l.blockSize;
}

// Records in a block from its header: the offset of its last record, negative
// when the block is empty.
int RecordsInBlock(const Layout& l, const unsigned char* header) {
    const auto lastOffset = static_cast<std::int16_t>(U16(header + 4));
    if (lastOffset < 0) return 0;
    return lastOffset / l.recordSize + 1;
}

// Checks the header and the chain of data blocks before pxlib sees the file, so
// that nothing downstream trusts a number the file has not backed.
Layout CheckStructure(const std::string& name, const ByteSource& src) {
    const std::uint64_t size = src.size();
    unsigned char h[kExtendedHeader] = {};
    if (size < kBaseHeader || !src.read(0, h, kBaseHeader))
        Fail(name, "is too short to be a Paradox table (" + std::to_string(size) + " bytes)");
    Layout l;
    l.recordSize = U16(h + 0x00);
    l.headerSize = U16(h + 0x02);
    const int fileType = h[0x04];
    const int maxTableSize = h[0x05];
    l.records = U32(h + 0x06);
    l.firstBlock = U16(h + 0x0E);
    const int numFields = U16(h + 0x21);
    l.fileVersion = h[0x39];
    if (fileType != pxfFileTypIndexDB && fileType != pxfFileTypNonIndexDB)
        Fail(name, "is not a Paradox data table (file type " + std::to_string(fileType) + ")");
    if (maxTableSize != 1 && maxTableSize != 2 && maxTableSize != 3 && maxTableSize != 4 && maxTableSize != 8 &&
        maxTableSize != 16 && maxTableSize != 32)
        Fail(name, "has a damaged header (block size " + std::to_string(maxTableSize) + ")");
    l.blockSize = maxTableSize * 1024;
    const bool extended = l.fileVersion >= 5;
    const std::size_t fieldInfo = extended ? kExtendedHeader : kBaseHeader;
    if (extended && !src.read(0, h, kExtendedHeader)) Fail(name, "is truncated in its header");
    if (static_cast<std::uint64_t>(l.headerSize) > size) Fail(name, "is truncated in its header");
    if (numFields < 1 || numFields > 255 || l.recordSize < 1 ||
        fieldInfo + 2u * static_cast<unsigned>(numFields) > static_cast<unsigned>(l.headerSize))
        Fail(name, "has a damaged header (" + std::to_string(numFields) + " fields, records of " +
                       std::to_string(l.recordSize) + " bytes)");
    const std::uint32_t encryption = extended ? U32(h + 0x5C) : U32(h + 0x25);
    if (encryption != 0)
        Fail(name,
             "is protected by a password; save an unprotected copy of the table in the old system and "
             "import that copy");
    if (extended) l.codePage = U16(h + 0x6A);

    std::vector<unsigned char> info(2u * static_cast<unsigned>(numFields));
    if (!src.read(fieldInfo, info.data(), info.size())) Fail(name, "is truncated in its header");
    int total = 0;
    for (int i = 0; i < numFields; ++i) {
        auto type = TypeFromCode(info[2 * i]);
        int len = info[2 * i + 1];
        if (!type)
            Fail(name, "field " + std::to_string(i + 1) + " has an unknown type (" + std::to_string(info[2 * i]) + ")");
        // A BCD field's header byte gives its decimals; it always takes 17 bytes.
        if (*type == ParadoxType::Bcd) {
            if (len > 32) Fail(name, "has a damaged header (a BCD field with " + std::to_string(len) + " decimals)");
            len = 17;
        }
        const int fixed = ParadoxFixedSize(*type);
        if (len == 0 || (fixed != 0 && len != fixed) || (IsBlob(*type) && len < 10))
            Fail(name, "has a damaged header (field " + std::to_string(i + 1) + " of " + ParadoxTypeName(*type) +
                           " with " + std::to_string(len) + " bytes)");
        l.fields.emplace_back(*type, len);
        total += len;
    }
    if (total != l.recordSize)
        Fail(name, "has a damaged header (records of " + std::to_string(l.recordSize) + " bytes, fields of " +
                       std::to_string(total) + ")");
    if (l.recordSize + 6 > l.blockSize) Fail(name, "has a damaged header (records longer than a block)");

    // Walk the chain of data blocks once: each within the file, none twice.
    const std::uint64_t maxBlocks =
        size > static_cast<std::uint64_t>(l.headerSize) ? (size - l.headerSize) / l.blockSize + 1 : 0;
    std::int64_t counted = 0;
    std::uint64_t walked = 0;
    for (int b = l.firstBlock; b != 0;) {
        unsigned char bh[6];
        // A block that is not there is a cut file, even the first one of a
        // file that ends with its header; only blocks that are there can
        // run in a circle.
        if (!src.read(BlockOffset(l, b), bh, sizeof bh))
            Fail(name, "is truncated (data block " + std::to_string(b) + " lies beyond the end of the file)");
        if (++walked > maxBlocks) Fail(name, "is damaged (its data blocks run in a circle)");
        const int n = RecordsInBlock(l, bh);
        if (6 + static_cast<std::int64_t>(n) * l.recordSize > l.blockSize)
            Fail(name, "is damaged (data block " + std::to_string(b) + " claims more records than it holds)");
        if (BlockOffset(l, b) + 6 + static_cast<std::uint64_t>(n) * l.recordSize > size)
            Fail(name, "is truncated (data block " + std::to_string(b) + " is cut short)");
        counted += n;
        b = U16(bh);
    }
    l.blocks = static_cast<std::int64_t>(walked);
    if (counted != l.records)
        Fail(name, "has a header that gives " + std::to_string(l.records) + " records where its data blocks hold " +
                       std::to_string(counted) + "; the table is damaged (repair it in the old system)");
    return l;
}

}  // namespace

ParadoxTable::ParadoxTable(std::string name, std::unique_ptr<ByteSource> data, std::unique_ptr<ByteSource> memo,
                           std::string memoName, int codePage)
    : name_(std::move(name)), impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    m.data = std::move(data);
    m.memo = std::move(memo);
    m.memoName = std::move(memoName);
    m.layout = CheckStructure(name_, *m.data);
    recordCount_ = m.layout.records;
    headerCodePage_ = m.layout.codePage;

    std::call_once(gBoot, [] { PX_boot(); });
    m.px = PX_new3(PxErrorHandler, nullptr, nullptr, nullptr, &m.messages);
    if (!m.px) Fail(name_, "cannot be opened (out of memory)");
    // pxlib sees the header alone, told that the table is empty and not
    // protected: the data blocks are walked here, after the checks above, and
    // never by pxlib (which follows a damaged chain for ever, or "decrypts" a
    // header byte that a damage flipped).
    m.header.resize(static_cast<std::size_t>(m.layout.headerSize));
    if (!m.data->read(0, m.header.data(), m.header.size())) Fail(name_, "is truncated in its header");
    for (std::size_t at : {0x06, 0x0A, 0x0C, 0x0E, 0x10, 0x25})
        std::memset(&m.header[at], 0, at == 0x06 || at == 0x25 ? 4 : 2);
    if (m.layout.fileVersion >= 5) std::memset(&m.header[0x5C], 0, 4);
    m.headerSource = BufferSource(m.header);
    m.cookie.src = m.headerSource.get();
    m.stream = fopencookie(&m.cookie, "rb", cookie_io_functions_t{CookieRead, nullptr, CookieSeek, CookieClose});
    if (!m.stream) Fail(name_, "cannot be opened");
    if (PX_open_fp(m.px, m.stream) < 0)
        Fail(name_,
             "cannot be read as a Paradox table" + (m.messages.last.empty() ? "" : " (" + m.messages.last + ")"));
    const pxhead_t* head = m.px->px_head;
    if (!head || head->px_numfields != static_cast<int>(m.layout.fields.size()) ||
        head->px_recordsize != m.layout.recordSize)
        Fail(name_, "has a damaged header");
    if (head->px_encryption != 0) Fail(name_, "is protected by a password");
    int offset = 0;
    for (int i = 0; i < head->px_numfields; ++i) {
        const pxfield_t& f = head->px_fields[i];
        ParadoxField field;
        field.name = f.px_fname ? f.px_fname : "";
        field.type = m.layout.fields[i].first;
        field.size = m.layout.fields[i].second;
        if (f.px_flen != field.size) Fail(name_, "has a damaged header");
        if (field.name.empty()) Fail(name_, "has a damaged header (field " + std::to_string(i + 1) + " has no name)");
        fields_.push_back(field);
        m.offsets.push_back(offset);
        offset += field.size;
    }

    codePage_ = codePage != 0 ? codePage : (headerCodePage_ != 0 ? headerCodePage_ : 437);
    const std::string from = "CP" + std::to_string(codePage_);
    m.conv = iconv_open("UTF-8", from.c_str());
    if (m.conv == reinterpret_cast<iconv_t>(-1))
        Fail(name_, "uses code page " + std::to_string(codePage_) +
                        ", which this system cannot read; name the right one with --code-page");
    m.blockBytes.resize(static_cast<std::size_t>(m.layout.blockSize));
}

ParadoxTable::~ParadoxTable() = default;

std::unique_ptr<ParadoxTable> ParadoxTable::Open(const std::string& path, int codePage) {
    auto data = OpenFileSource(path);
    // Whether the table needs its memo file shows in the field types.
    std::unique_ptr<ByteSource> memo;
    std::string memoName;
    {
        auto slash = path.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
        std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        auto dot = base.find_last_of('.');
        if (dot != std::string::npos) base.erase(dot);
        const std::string found = FindFileNoCase(dir, base + ".MB");
        memoName = found.empty() ? dir + "/" + base + ".MB" : found;
        if (!found.empty()) memo = OpenFileSource(found);
    }
    auto table = std::make_unique<ParadoxTable>(path, std::move(data), std::move(memo), memoName, codePage);
    if (!table->impl_->memo) {
        for (const auto& f : table->fields())
            if (IsBlob(f.type))
                throw ParadoxError(table->memoName() + ": the memo file of " + path + " is missing (its field " +
                                   f.name + " keeps its text there)");
    }
    return table;
}

const std::string& ParadoxTable::memoName() const { return impl_->memoName; }

namespace {

// Converts code-page text to UTF-8; false when a byte is no character of it.
bool ToUtf8(iconv_t conv, const char* in, std::size_t n, std::string& out) {
    out.clear();
    if (n == 0) return true;
    iconv(conv, nullptr, nullptr, nullptr, nullptr);
    out.resize(n * 4 + 4);
    char* src = const_cast<char*>(in);
    std::size_t left = n;
    char* dst = out.data();
    std::size_t room = out.size();
    if (iconv(conv, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) return false;
    out.resize(out.size() - room);
    return true;
}

}  // namespace

bool ParadoxTable::Next(std::vector<ParadoxValue>& values) {
    Impl& m = *impl_;
    const Layout& l = m.layout;
    auto fail = [&](const std::string& what) { Fail(name_, "record " + std::to_string(recordNo_) + ": " + what); };
    while (m.indexInBlock >= m.recordsInBlock) {
        int next = m.block == 0 ? l.firstBlock : U16(m.blockBytes.data());
        if (next == 0 || recordNo_ >= recordCount_) return false;
        // The chain was walked when the table opened; a file that changed since
        // is caught here rather than trusted.
        if (++m.blocksWalked > l.blocks) Fail(name_, "changed while it was read");
        const std::uint64_t pos = BlockOffset(l, next);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(l.blockSize), m.data->size() - std::min(pos, m.data->size())));
        if (want < 6 || !m.data->read(pos, m.blockBytes.data(), want)) Fail(name_, "changed while it was read");
        m.block = next;
        m.recordsInBlock = RecordsInBlock(l, m.blockBytes.data());
        if (6 + static_cast<std::size_t>(m.recordsInBlock) * l.recordSize > want)
            Fail(name_, "changed while it was read");
        m.indexInBlock = 0;
    }
    ++recordNo_;
    char* rec =
        reinterpret_cast<char*>(m.blockBytes.data()) + 6 + static_cast<std::size_t>(m.indexInBlock) * l.recordSize;
    ++m.indexInBlock;

    values.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const ParadoxField& f = fields_[i];
        ParadoxValue& v = values[i];
        v.null = true;
        v.integer = 0;
        v.real = 0;
        v.text.clear();
        char* p = rec + m.offsets[i];
        // Paradox stores numbers with their sign bit flipped, so that a field
        // of zero bytes only is an empty one, whatever pxlib makes of it.
        if (ParadoxFixedSize(f.type) != 0 && f.type != ParadoxType::Bcd &&
            std::all_of(p, p + f.size, [](char c) { return c == 0; }))
            continue;
        switch (f.type) {
            case ParadoxType::Alpha: {
                const std::size_t n = strnlen(p, static_cast<std::size_t>(f.size));
                if (n == 0) break;
                if (!ToUtf8(m.conv, p, n, v.text))
                    fail("field " + f.name + " holds a character that is not in code page " +
                         std::to_string(codePage_) + " (name the right one with --code-page)");
                v.null = false;
                break;
            }
            case ParadoxType::Short: {
                short s = 0;
                int r = PX_get_data_short(m.px, p, f.size, &s);
                if (r < 0) fail("field " + f.name + " cannot be read");
                if (r > 0) {
                    v.null = false;
                    v.integer = s;
                }
                break;
            }
            case ParadoxType::Long:
            case ParadoxType::AutoInc:
            case ParadoxType::Date:
            case ParadoxType::Time: {
                long x = 0;
                int r = PX_get_data_long(m.px, p, f.size, &x);
                if (r < 0) fail("field " + f.name + " cannot be read");
                if (r > 0) {
                    v.null = false;
                    v.integer = x;
                }
                break;
            }
            case ParadoxType::Money:
            case ParadoxType::Number:
            case ParadoxType::Timestamp: {
                double d = 0;
                int r = PX_get_data_double(m.px, p, f.size, &d);
                if (r < 0) fail("field " + f.name + " cannot be read");
                if (r > 0) {
                    v.null = false;
                    v.real = d;
                }
                break;
            }
            case ParadoxType::Logical: {
                char b = 0;
                int r = PX_get_data_byte(m.px, p, f.size, &b);
                if (r < 0) fail("field " + f.name + " cannot be read");
                if (r > 0) {
                    v.null = false;
                    v.integer = b != 0 ? 1 : 0;
                }
                break;
            }
            case ParadoxType::Bcd: {
                // A first byte of zero is an empty value. pxlib says so too, but it
                // keeps the text it made for it: 37 bytes lost per empty value read.
                if (static_cast<unsigned char>(p[0]) == 0) break;
                char* s = nullptr;
                const int decimals = m.px->px_head->px_fields[i].px_fdc;
                const int r = PX_get_data_bcd(m.px, reinterpret_cast<unsigned char*>(p), decimals, &s);
                if (r > 0 && s) {
                    v.null = false;
                    v.text = s;
                }
                if (s) m.px->free(m.px, s);
                if (r < 0) fail("field " + f.name + " cannot be read");
                break;
            }
            case ParadoxType::Bytes: {
                // Bytes carry no end mark: trailing zeros are part of the value,
                // and a field of zeros only is empty.
                bool any = false;
                for (int k = 0; k < f.size; ++k) any = any || p[k] != 0;
                if (any) {
                    v.null = false;
                    v.text.assign(p, static_cast<std::size_t>(f.size));
                }
                break;
            }
            case ParadoxType::Memo:
            case ParadoxType::FmtMemo: {
                std::string raw;
                if (!ReadBlob(i, p, raw)) break;
                if (!ToUtf8(m.conv, raw.data(), strnlen(raw.data(), raw.size()), v.text))
                    fail("field " + f.name + " holds a character that is not in code page " +
                         std::to_string(codePage_) + " (name the right one with --code-page)");
                v.null = v.text.empty();
                break;
            }
            case ParadoxType::Blob:
            case ParadoxType::Ole:
            case ParadoxType::Graphic:
                // Pictures and binary objects have no place in our tables: only
                // whether there is one is told.
                v.null = U32(reinterpret_cast<unsigned char*>(p) + f.size - 6) == 0;
                break;
        }
    }
    return true;
}

bool ParadoxTable::ReadBlob(std::size_t fieldIndex, const char* p, std::string& out) {
    Impl& m = *impl_;
    const ParadoxField& f = fields_[fieldIndex];
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const std::size_t leader = static_cast<std::size_t>(f.size - 10);
    const std::uint32_t offset = U32(u + leader);
    const std::uint32_t length = U32(u + leader + 4);
    out.clear();
    if (length == 0) return false;
    auto bad = [&](const std::string& what) {
        Fail(m.memoName, "record " + std::to_string(recordNo_) + " of " + name_ + ", field " + f.name + ": " + what);
    };
    if (length <= leader) {
        out.assign(p, length);
        return true;
    }
    if (!m.memo) bad("the memo file is missing");
    const std::uint64_t blockStart = offset & 0xFFFFFF00u;
    const unsigned index = offset & 0xFFu;
    unsigned char head[9];
    if (blockStart == 0 || !m.memo->read(blockStart, head, sizeof head))
        bad("the memo lies beyond the end of the file");
    if (index == 0xFF) {
        // A block of its own: type 2, the length again, then the text.
        if (head[0] != 2) bad("the memo file is damaged (no memo block where the record points)");
        if (U32(head + 3) != length) bad("the memo file is damaged (the memo's length disagrees with the record)");
        if (length > m.memo->size() - std::min<std::uint64_t>(m.memo->size(), blockStart + 9))
            bad("the memo file is truncated");
        out.resize(length);
        if (!m.memo->read(blockStart + 9, out.data(), length)) bad("the memo file is truncated");
        return true;
    }
    // A block shared by small memos: type 3, then 64 entries of five bytes.
    if (head[0] != 3 || index >= 64) bad("the memo file is damaged (no memo block where the record points)");
    unsigned char entry[5];
    if (!m.memo->read(blockStart + 12 + 5u * index, entry, sizeof entry)) bad("the memo file is truncated");
    // In 64 bits: a length near 4 GB would wrap a 32-bit sum past the check.
    const std::uint64_t inBlock = 16u * static_cast<std::uint64_t>(entry[0]);
    const std::uint64_t dataStart = blockStart + inBlock;
    if (entry[0] == 0 || inBlock + length > 4096u) bad("the memo file is damaged (a memo runs past its block)");
    out.resize(length);
    if (!m.memo->read(dataStart, out.data(), length)) bad("the memo file is truncated");
    return true;
}

}  // namespace norvane::admin
