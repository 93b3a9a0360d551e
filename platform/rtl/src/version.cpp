/*
 * Reads a four-part version number from a named section of an ELF file, without loading the file
 * as a library. ReadSections checks the ELF header and brings 32-bit and 64-bit section tables to
 * one shape; FileVersion then finds the section by name and decodes its note, and FileVersionText
 * formats the parts. A file that does not fit at some step gives nullopt, or empty text from
 * FileVersionText.
 */
#include "norvane/rtl/version.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace norvane {
namespace {

constexpr char kSectionName[] = ".note.norvane.version";
constexpr char kMagic[8] = {'N', 'V', 'V', 'E', 'R', 'S', '1', '\0'};
constexpr std::size_t kNoteSize = 16;  // magic + four 16-bit parts

bool ReadAt(std::ifstream& in, std::uint64_t off, void* buf, std::size_t n) {
    // An earlier short read leaves the stream in a failed state, in which the seek would fail too.
    in.clear();
    in.seekg(static_cast<std::streamoff>(off));
    in.read(static_cast<char*>(buf), static_cast<std::streamsize>(n));
    return static_cast<std::size_t>(in.gcount()) == n;
}

// Section headers of a 64-bit little-endian ELF file, converted to one shape.
struct Section {
    std::uint32_t name;
    std::uint64_t offset, size;
    std::uint32_t type;
};

std::optional<std::vector<Section>> ReadSections(std::ifstream& in, std::uint16_t* shstrndx) {
    unsigned char ident[EI_NIDENT];
    if (!ReadAt(in, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return std::nullopt;
    if (ident[EI_DATA] != ELFDATA2LSB) return std::nullopt;
    std::vector<Section> out;
    if (ident[EI_CLASS] == ELFCLASS64) {
        Elf64_Ehdr eh;
        // The entry size must match the struct, because the loop steps through the table by sizeof
        // sh; the cap on the count bounds the work a damaged header can cause.
        if (!ReadAt(in, 0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum > 4096)
            return std::nullopt;
        for (unsigned i = 0; i < eh.e_shnum; ++i) {
            Elf64_Shdr sh;
            if (!ReadAt(in, eh.e_shoff + i * sizeof sh, &sh, sizeof sh)) return std::nullopt;
            out.push_back({sh.sh_name, sh.sh_offset, sh.sh_size, sh.sh_type});
        }
        *shstrndx = eh.e_shstrndx;
    } else if (ident[EI_CLASS] == ELFCLASS32) {
        Elf32_Ehdr eh;
        if (!ReadAt(in, 0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Elf32_Shdr) || eh.e_shnum > 4096)
            return std::nullopt;
        for (unsigned i = 0; i < eh.e_shnum; ++i) {
            Elf32_Shdr sh;
            if (!ReadAt(in, eh.e_shoff + i * sizeof sh, &sh, sizeof sh)) return std::nullopt;
            out.push_back({sh.sh_name, sh.sh_offset, sh.sh_size, sh.sh_type});
        }
        *shstrndx = eh.e_shstrndx;
    } else {
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<std::array<std::uint16_t, 4>> FileVersion(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::uint16_t shstrndx = 0;
    auto sections = ReadSections(in, &shstrndx);
    // This also covers a file with no section headers, where the index 0 is already out of range.
    if (!sections || shstrndx >= sections->size()) return std::nullopt;
    const Section& names = (*sections)[shstrndx];
    if (names.size > (1u << 24)) return std::nullopt;
    // The extra zero byte ends the last name even if the table does not, so strcmp stops inside
    // the buffer.
    std::vector<char> strtab(names.size + 1, '\0');
    if (!ReadAt(in, names.offset, strtab.data(), names.size)) return std::nullopt;
    for (const Section& s : *sections) {
        if (s.name >= names.size || std::strcmp(strtab.data() + s.name, kSectionName) != 0) continue;
        // A NOBITS section takes no room in the file, so its offset leads to no data of its own.
        if (s.type == SHT_NOBITS || s.size < kNoteSize) continue;
        unsigned char note[kNoteSize];
        if (!ReadAt(in, s.offset, note, sizeof note) || std::memcmp(note, kMagic, sizeof kMagic) != 0) continue;
        std::array<std::uint16_t, 4> parts{};
        // Each part is stored low byte first: the bytes 2 and 1 give 2 + 256 = 258.
        for (int i = 0; i < 4; ++i) parts[i] = static_cast<std::uint16_t>(note[8 + 2 * i] | (note[9 + 2 * i] << 8));
        return parts;
    }
    return std::nullopt;
}

std::string FileVersionText(const std::string& file, std::uint16_t n) {
    if (n == 0 || n > 4) n = 4;
    auto v = FileVersion(file);
    if (!v) return {};
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += '.';
        out += std::to_string((*v)[i]);
    }
    return out;
}

}  // namespace norvane
