/*
 * Loads an INI file into sections of lines that keep their original bytes and line ends, so
 * unedited lines are written back as they were read. sections_[0] holds the lines before the first
 * header. sectionIndex_ and each section's keys map give case-folded lookups into sections_ and
 * lines. Write edits a line in place or inserts one, DeleteKey only marks lines gone, and Save
 * rebuilds the text and replaces the file. Each free Ini* function loads, changes and saves a
 * file, treating a numbered list as keys 1..Count.
 */
#include "kit/inifile.h"

#include "kit/translate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "kit/safefile.h"
#include "kit/textcodec.h"

namespace kit {
namespace {

std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

int ToInt(const std::string &s) {
    try {
        size_t used = 0;
        // stoi throws when there are no digits or on overflow; a partly numeric string such as
        // "12ab" also yields 0.
        int v = std::stoi(s, &used);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

namespace {

std::string Fold(const std::string &s) {
    // Only ASCII letters fold, so names that differ in non-ASCII case never match.
    std::string out = s;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool IsBlank(const std::string &raw) { return raw.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

IniFile::IniFile(const std::string &path) : path_(path) {
    std::string raw;
    if (!ReadWholeFile(path, kMaxBytes, raw, &error_)) return;
    exists_ = true;
    size_t pos = 0;
    // A leading UTF-8 byte-order mark is skipped for parsing and put back by Save.
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom_ = true;
        pos = 3;
    }
    const std::string_view body = std::string_view(raw).substr(pos);
    gbk_ = LooksLikeGbk(body);
    // A file with no newline at all counts as CRLF, so lines added to it end in "\r\n".
    crlf_ = body.find("\r\n") != std::string_view::npos || body.find('\n') == std::string_view::npos;

    // This is the unnamed leading section; Sections() skips it, and no name lookup reaches it.
    sections_.push_back(Section{});
    while (pos < raw.size()) {
        size_t nl = raw.find('\n', pos);
        Line l;
        l.raw = raw.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? raw.size() : nl + 1;
        if (nl != std::string::npos) l.eol = "\n";
        if (!l.raw.empty() && l.raw.back() == '\r') {
            l.raw.pop_back();
            // A bare '\r' on the very last line stays as that line's end, "\r".
            l.eol.insert(0, "\r");
        }
        // Each line on its own: a UTF-8 line in a GBK file still reads right.
        // ASCII reads the same either way and takes the file's encoding.
        const bool ascii = std::all_of(l.raw.begin(), l.raw.end(), [](char c) { return (c & 0x80) == 0; });
        l.utf8 = ascii ? !gbk_ : !gbk_ || !LooksLikeGbk(l.raw);
        const std::string line = ascii || l.utf8 ? l.raw : GbkToUtf8(l.raw);
        std::string t = Trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
            Section s;
            s.name = Trim(t.substr(1, t.find(']') - 1));
            s.header = std::move(l);
            // emplace keeps the first entry for a name. A repeated header gets its own section
            // that lookups never reach, but its lines are still saved.
            sectionIndex_.emplace(Fold(s.name), sections_.size());
            sections_.push_back(std::move(s));
            continue;
        }
        size_t eq = line.find('=');
        if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos) {
            l.key = Trim(line.substr(0, eq));
            l.value = Trim(line.substr(eq + 1));
        }
        Section &s = sections_.back();
        // Every line with a key records its index here. Read and Write use the first index, and
        // DeleteKey removes the first.
        if (!l.key.empty()) s.keys[Fold(l.key)].push_back(s.lines.size());
        s.lines.push_back(std::move(l));
    }
}

IniFile::Section *IniFile::Find(const std::string &name) {
    auto it = sectionIndex_.find(Fold(name));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section *IniFile::Find(const std::string &name) const {
    return const_cast<IniFile *>(this)->Find(name);
}

const IniFile::Line *IniFile::FindLine(const std::string &section, const std::string &key) const {
    const Section *s = Find(section);
    if (!s) return nullptr;
    auto it = s->keys.find(Fold(key));
    return it == s->keys.end() || it->second.empty() ? nullptr : &s->lines[it->second.front()];
}

std::string IniFile::Encode(const std::string &utf8, bool asUtf8) const {
    return asUtf8 || !gbk_ ? utf8 : Utf8ToGbk(utf8);
}

bool IniFile::Has(const std::string &section, const std::string &key) const { return FindLine(section, key); }

std::string IniFile::Read(const std::string &section, const std::string &key, const std::string &def) const {
    const Line *l = FindLine(section, key);
    return l ? l->value : def;
}

void IniFile::Write(const std::string &section, const std::string &key, const std::string &value) {
    Section *s = Find(section);
    if (!s) {
        Section fresh;
        fresh.name = section;
        fresh.header.raw = "[" + Encode(section, false) + "]";
        fresh.header.eol = crlf_ ? "\r\n" : "\n";
        sectionIndex_.emplace(Fold(section), sections_.size());
        sections_.push_back(std::move(fresh));
        s = &sections_.back();
    }
    std::vector<size_t> &at = s->keys[Fold(key)];
    if (!at.empty()) {
        Line &l = s->lines[at.front()];
        // Only this line changes; the key keeps its own spelling and bytes
        // ('=' is never a GBK trail byte, so it splits the raw line too).
        const size_t eq = l.raw.find('=');
        const size_t b = l.raw.find_first_not_of(" \t");
        // For "  Port = 80" and value 90, the line becomes "Port=90": leading blanks and blanks
        // around '=' go, and the key's bytes stay. The value is encoded in the line's own
        // encoding.
        l.raw = l.raw.substr(b, l.raw.find_last_not_of(" \t", eq - 1) - b + 1) + "=" + Encode(value, l.utf8);
        l.value = value;
        return;
    }
    // After the last line still written in the section, so blank
    // separators stay below it; only blanks and deleted lines move.
    size_t pos = s->lines.size();
    while (pos > 0 && (s->lines[pos - 1].gone || IsBlank(s->lines[pos - 1].raw))) --pos;
    Line l;
    l.key = key;
    l.value = value;
    l.utf8 = !gbk_;
    l.raw = Encode(key, false) + "=" + Encode(value, false);
    l.eol = crlf_ ? "\r\n" : "\n";
    // Indices at or after pos belong only to blank lines, which have no key, or to gone lines,
    // whose index DeleteKey already removed. So this insert shifts no index stored in keys.
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(l));
    at.push_back(pos);
}

bool IniFile::DeleteKey(const std::string &section, const std::string &key) {
    Section *s = Find(section);
    if (!s) return false;
    auto it = s->keys.find(Fold(key));
    if (it == s->keys.end() || it->second.empty()) return false;
    // The line stays in lines so stored indices keep pointing right; Save skips it.
    s->lines[it->second.front()].gone = true;
    it->second.erase(it->second.begin());
    return true;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (size_t i = 1; i < sections_.size(); ++i) out.push_back(sections_[i].name);
    return out;
}

std::vector<std::string> IniFile::Keys(const std::string &section) const {
    std::vector<std::string> out;
    if (const Section *s = Find(section))
        for (const Line &l : s->lines)
            if (!l.key.empty() && !l.gone) out.push_back(l.key);
    return out;
}

bool IniFile::Save() const {
    const std::string eol = crlf_ ? "\r\n" : "\n";
    std::string bytes = bom_ ? "\xEF\xBB\xBF" : "";
    // A line that ended the file without a full end gets one before
    // another line follows it.
    std::string pending;
    auto put = [&](const Line &l) {
        bytes += pending + l.raw + l.eol;
        // A final line with no end gets the file's line end before the next line. One ending in a
        // bare '\r' gets "\n", completing "\r\n".
        pending = l.eol.empty() ? eol : l.eol == "\r" ? "\n" : "";
    };
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0) put(sections_[i].header);
        for (const Line &l : sections_[i].lines)
            if (!l.gone) put(l);
    }
    // Never create: the file must still be there.
    struct stat st {};
    // A missing path or a non-regular file fails with a message instead of being created.
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = Format(translate("kit::IniFile", "%1：文件不存在"), {path_});
        return false;
    }
    return WriteFileSafely(path_, bytes, &error_);
}

std::string IniRead(const std::string &file, const std::string &section, const std::string &key) {
    IniFile f(file);
    // A missing file and a missing key both read as "0".
    if (!f.Exists()) return "0";
    return f.Read(section, key, "0");
}

bool IniWrite(const std::string &file, const std::string &section, const std::string &key, const std::string &value) {
    IniFile f(file);
    if (!f.Exists()) return false;
    f.Write(section, key, value);
    return f.Save();
}

namespace {

// The numbered entries 1..count that the section holds, read from its keys
// rather than by counting up to count: a damaged Count stays cheap.
std::vector<std::string> ListKeys(const IniFile &f, const std::string &section, int count) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string &k : f.Keys(section)) {
        const int n = ToInt(k);
        if (n >= 1 && n <= count && std::to_string(n) == k && seen.insert(k).second) out.push_back(k);
    }
    return out;
}

}  // namespace

bool IniAppendUnique(const std::string &file, const std::string &section, const std::string &value) {
    IniFile f(file);
    if (!f.Exists()) return false;
    int count = ToInt(f.Read(section, "Count", "0"));
    // A Count beyond the file's byte limit cannot be real, and the bound keeps count + 1 from
    // overflowing.
    if (count < 0 || count >= static_cast<int>(IniFile::kMaxBytes)) return false;
    for (const std::string &k : ListKeys(f, section, count))
        if (f.Read(section, k, "") == value) return true;
    // An equal value already in the list returns true above without writing. Otherwise the new
    // entry is written first, then Count.
    f.Write(section, std::to_string(count + 1), value);
    f.Write(section, "Count", std::to_string(count + 1));
    return f.Save();
}

bool IniRemoveAt(const std::string &file, const std::string &section, int index) {
    IniFile f(file);
    if (!f.Exists()) return false;
    int count = ToInt(f.Read(section, "Count", "0"));
    // An index outside the list would drop the last entry: leave it alone.
    if (count <= 0 || index < 1 || index > count) return true;
    // A Count beyond the keys the section holds is damaged: moving entries
    // up to it would only write empty ones.
    if (count > static_cast<int>(f.Keys(section).size())) return false;
    // Each later entry moves down one. With Count 3 and index 1, key 1 takes the value of key 2,
    // key 2 takes the value of key 3, Count becomes 2 and key 3 is removed.
    for (int k = index; k < count; ++k) f.Write(section, std::to_string(k), f.Read(section, std::to_string(k + 1), ""));
    f.Write(section, "Count", std::to_string(count - 1));
    f.DeleteKey(section, std::to_string(count));
    return f.Save();
}

bool IniDeleteKey(const std::string &file, const std::string &section, const std::string &key) {
    IniFile f(file);
    if (!f.Exists()) return false;
    if (f.DeleteKey(section, key)) return f.Save();
    // A key that is not there is not an error, and the file is left untouched.
    return true;
}

bool IniClearList(const std::string &file, const std::string &section) {
    IniFile f(file);
    if (!f.Exists()) return false;
    int count = ToInt(f.Read(section, "Count", "0"));
    if (count <= 0) return true;
    // Only the numbered keys 1..Count in canonical form and Count itself are removed; any other
    // key in the section stays.
    for (const std::string &k : ListKeys(f, section, count)) f.DeleteKey(section, k);
    f.DeleteKey(section, "Count");
    return f.Save();
}

}  // namespace kit
