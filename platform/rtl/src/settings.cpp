/*
 * Reads and edits an INI-style settings file. Open loads the text through RegularFile, and
 * FromText turns it into sections of name and value pairs that ignore ASCII case; the Read methods
 * look values up there and fall back to the caller's default. The static Write works on the file's
 * lines instead of the parsed map, so comments and unknown lines survive, and it does not update a
 * store that is already open. Both sides rely on Classify, so they agree on what a line means.
 */
#include "norvane/rtl/settings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "norvane/rtl/exceptions.h"
#include "norvane/rtl/install_layout.h"
#include "norvane/rtl/regular_file.h"

namespace norvane {
namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// ASCII only, whatever the locale; bytes of accented letters compare as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// A value keeps blanks at its ends only inside double quotes.
std::string Unquote(std::string_view v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

// A leading quote needs quoting too, or Unquote could strip quotes that belong to the value: "a"
// is stored as ""a"" and reads back as "a".
std::string Quote(std::string_view v) {
    bool needs = !v.empty() &&
                 (v.front() == ' ' || v.back() == ' ' || v.front() == '\t' || v.back() == '\t' || v.front() == '"');
    return needs ? "\"" + std::string(v) + "\"" : std::string(v);
}

std::vector<std::string> SplitLines(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            // A final line break adds no empty line: "a\nb\n" gives two lines, so rewriting a file
            // does not make it grow. A carriage return stays on its line and is trimmed by
            // Classify.
            if (start < text.size()) lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

// Section name of a header line "[name]", or empty when the line is no header.
// A line that opens a bracket and never closes it is a malformed header.
enum class LineKind { Blank, Header, BadHeader, Pair, Bad };
// The results in a and b are views into line, so the line must outlive them. A header sets a to
// the section name; a pair sets a to the name and b to the value, still quoted.
LineKind Classify(std::string_view line, std::string_view* a, std::string_view* b) {
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') return LineKind::Blank;
    if (line.front() == '[') {
        if (line.back() != ']' || line.size() < 3) return LineKind::BadHeader;
        *a = Trim(line.substr(1, line.size() - 2));
        return a->empty() ? LineKind::BadHeader : LineKind::Header;
    }
    // The first "=" splits the line, so "a=b=c" is the name "a" with the value "b=c".
    auto eq = line.find('=');
    if (eq == std::string_view::npos) return LineKind::Bad;
    *a = Trim(line.substr(0, eq));
    *b = Trim(line.substr(eq + 1));
    return a->empty() ? LineKind::Bad : LineKind::Pair;
}

// The settings file is named by an environment variable or a command line, and
// a program that reads it may be a scheduled job: a FIFO or a device there
// must be refused, never waited on.
std::string ReadFile(const std::string& path) {
    RegularFile file(path);
    std::string text;
    if (!file.ok() || !file.ReadAll(text))
        throw ESettingsError("The settings file " + path + " " + file.problem() + ".");
    return text;
}

// Writes a temporary file beside the target and renames it over, so a reader finds either the old
// text or the new, not half of it. A folder that could not be created shows up as a failure to
// open the temporary file.
void WriteFileAtomically(const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw ESettingsError("Cannot create the settings file " + path + ": " + std::strerror(errno));
        out << text;
        out.flush();
        if (!out) {
            fs::remove(tmp, ec);
            throw ESettingsError("Cannot write the settings file " + path);
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw ESettingsError("Cannot write the settings file " + path);
    }
}

}  // namespace

// Orders by lower-cased characters, so "DataRoot" and "dataroot" are the same key in the map.
bool SettingsStore::NoCaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

std::string SettingsStore::DefaultPath() {
    const char* env = std::getenv(kSettingsEnv);
    return env && *env ? std::string(env) : std::string(kDefaultSettingsPath);
}

SettingsStore SettingsStore::Open() { return Open(DefaultPath()); }

SettingsStore SettingsStore::Open(const std::string& path) {
    RegularFile file(path);
    if (file.missing()) {
        // Created on first use, as the machine-wide key would be.
        try {
            WriteFileAtomically(path, std::string("[") + kSettingsSection + "]\n");
        } catch (const ESettingsError&) {
            throw;
        } catch (const std::exception& e) {
            throw ESettingsError("Cannot create the settings file " + path + ": " + e.what());
        }
        // Parsed from the same text that was just written, so the new file need not be read back.
        return FromText(std::string("[") + kSettingsSection + "]\n", path);
    }
    std::string text;
    if (!file.ok() || !file.ReadAll(text))
        throw ESettingsError("The settings file " + path + " " + file.problem() + ".");
    return FromText(text, path);
}

SettingsStore SettingsStore::FromText(std::string_view text, std::string path) {
    SettingsStore s;
    s.path_ = std::move(path);
    Section* current = nullptr;  // values before any header, or after a bad one, belong nowhere
    for (const std::string& line : SplitLines(text)) {
        std::string_view a, b;
        switch (Classify(line, &a, &b)) {
            case LineKind::Header:
                // A repeated header goes on filling the section it named before, whatever its
                // case.
                current = &s.sections_[std::string(a)];
                break;
            case LineKind::BadHeader:
                // Pairs below a malformed header are dropped rather than credited to the section
                // above it.
                current = nullptr;
                break;
            case LineKind::Pair:
                // A later pair with the same name replaces the earlier one; Write depends on this
                // when it picks the line to change.
                if (current) (*current)[std::string(a)] = Unquote(b);
                break;
            case LineKind::Blank:
            case LineKind::Bad:
                break;
        }
    }
    return s;
}

// An entry with nothing after "=" returns an empty string, not nullopt, so ReadString gives "" for
// it and not the default.
std::optional<std::string> SettingsStore::Value(std::string_view section, std::string_view name) const {
    auto sec = sections_.find(section);
    if (sec == sections_.end()) return std::nullopt;
    auto it = sec->second.find(name);
    if (it == sec->second.end()) return std::nullopt;
    return it->second;
}

std::string SettingsStore::ReadString(std::string_view name, std::string_view def, std::string_view section) const {
    auto v = Value(section, name);
    return v ? *v : std::string(def);
}

int SettingsStore::ReadInteger(std::string_view name, int def, std::string_view section) const {
    auto v = Value(section, name);
    if (!v) return def;
    std::string_view t = Trim(*v);
    // from_chars does not accept a leading plus sign.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int out = 0;
    auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), out);
    // The whole text must be a number that fits: "12x" and "99999999999" both give the default.
    if (t.empty() || err != std::errc() || end != t.data() + t.size()) return def;
    return out;
}

bool SettingsStore::ReadBool(std::string_view name, bool def, std::string_view section) const {
    auto v = Value(section, name);
    if (!v) return def;
    std::string_view t = Trim(*v);
    for (const char* yes : {"1", "y", "yes", "true", "on"})
        if (EqualNoCase(t, yes)) return true;
    for (const char* no : {"0", "n", "no", "false", "off"})
        if (EqualNoCase(t, no)) return false;
    // Other words, such as "2" or "maybe", count as not set.
    return def;
}

std::string SettingsStore::DataRoot() const { return ReadString(setting::kDataRoot, kDefaultDataRoot); }

// An empty entry counts as unset here, unlike in ReadString, and the folder of the installed
// library is used.
std::string SettingsStore::ProgramDir() const {
    auto v = Value(kSettingsSection, setting::kProgramDir);
    return v && !v->empty() ? *v : LibraryDir();
}

std::string SettingsStore::LanguageDir() const {
    auto v = Value(kSettingsSection, setting::kLanguageDir);
    return v && !v->empty() ? *v : std::string(kDefaultLanguageDir);
}

void SettingsStore::Write(const std::string& path, std::string_view section, std::string_view name,
                          std::string_view value) {
    // These characters would change how the line is read back: "=" would split the name early, "["
    // could make the entry a header, and a line break would start another line.
    if (Trim(name).empty() || name.find_first_of("=\n\r[") != std::string_view::npos ||
        section.find_first_of("]\n\r") != std::string_view::npos || Trim(section).empty())
        throw ESettingsError("Invalid settings name");
    if (value.find_first_of("\n\r") != std::string_view::npos)
        throw ESettingsError("A setting cannot hold a line break");
    std::string text;
    std::error_code ec;
    // ReadFile throws if an existing file cannot be read, so its contents are not replaced by this
    // one entry.
    if (fs::exists(path, ec)) text = ReadFile(path);
    std::vector<std::string> lines = SplitLines(text);
    const std::string entry = std::string(Trim(name)) + "=" + Quote(value);

    bool inSection = false;
    std::size_t lastOfSection = std::string::npos;  // line after which to append
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view a, b;
        LineKind k = Classify(lines[i], &a, &b);
        if (k == LineKind::Header || k == LineKind::BadHeader) {
            // A malformed header ends the section here as well, as in FromText; an entry added
            // below it would not be read.
            inSection = k == LineKind::Header && EqualNoCase(a, Trim(section));
            if (inSection) lastOfSection = i;
        } else if (inSection) {
            // Blank and comment lines do not move the insertion point. For "[A]", "x=1", "", "[B]"
            // it stays at index 1, and the new entry goes in at index 2, above the empty line.
            if (k != LineKind::Blank) lastOfSection = i;
            // The last match is kept, since that is the one FromText lets win.
            if (k == LineKind::Pair && EqualNoCase(a, Trim(name))) found = i;
        }
    }
    if (found != std::string::npos) {
        lines[found] = entry;
    } else if (lastOfSection != std::string::npos) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1, entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(Trim(section)) + "]");
        lines.push_back(entry);
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    WriteFileAtomically(path, out);
}

// Follows the Linux link to the running executable, so the result does not depend on the working
// directory unless the link cannot be read.
std::string RunningProgramDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

}  // namespace norvane
