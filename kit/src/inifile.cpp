#include "kit/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "kit/textcodec.h"

namespace kit {
namespace {

std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool Same(const std::string &a, const std::string &b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

int ToInt(const std::string &s) {
    try {
        size_t used = 0;
        int v = std::stoi(s, &used);
        return used == s.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

namespace {

// Reads a whole regular file of at most limit bytes. A FIFO, a device or a
// directory is refused without blocking on it; so is a file too large.
bool ReadBounded(const std::string &path, size_t limit, std::string &out, std::string &error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        error = path + ": file too large (" + std::to_string(st.st_size) + " bytes, at most " +
                std::to_string(limit) + ")";
        ::close(fd);
        return false;
    }
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > limit) {  // grew while we read
            error = path + ": file too large";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

}  // namespace

IniFile::IniFile(const std::string &path) : path_(path) {
    std::string raw;
    if (!ReadBounded(path, kMaxBytes, raw, error_)) return;
    exists_ = true;
    if (raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    gbk_ = LooksLikeGbk(raw);
    crlf_ = raw.find("\r\n") != std::string::npos || raw.find('\n') == std::string::npos;
    std::string text = gbk_ ? GbkToUtf8(raw) : raw;

    sections_.push_back(Section{});
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
            Section s;
            s.name = Trim(t.substr(1, t.find(']') - 1));
            s.header = line;
            sections_.push_back(std::move(s));
            continue;
        }
        Line l;
        l.text = line;
        size_t eq = line.find('=');
        if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos) {
            l.key = Trim(line.substr(0, eq));
            l.value = Trim(line.substr(eq + 1));
        }
        sections_.back().lines.push_back(std::move(l));
    }
}

IniFile::Section *IniFile::Find(const std::string &name) {
    for (size_t i = 1; i < sections_.size(); ++i)
        if (Same(sections_[i].name, name)) return &sections_[i];
    return nullptr;
}

const IniFile::Section *IniFile::Find(const std::string &name) const {
    return const_cast<IniFile *>(this)->Find(name);
}

bool IniFile::Has(const std::string &section, const std::string &key) const {
    const Section *s = Find(section);
    if (!s) return false;
    for (const Line &l : s->lines)
        if (!l.key.empty() && Same(l.key, key)) return true;
    return false;
}

std::string IniFile::Read(const std::string &section, const std::string &key, const std::string &def) const {
    const Section *s = Find(section);
    if (!s) return def;
    for (const Line &l : s->lines)
        if (!l.key.empty() && Same(l.key, key)) return l.value;
    return def;
}

void IniFile::Write(const std::string &section, const std::string &key, const std::string &value) {
    Section *s = Find(section);
    if (!s) {
        sections_.push_back(Section{section, "[" + section + "]", {}});
        s = &sections_.back();
    }
    for (Line &l : s->lines) {
        if (!l.key.empty() && Same(l.key, key)) {
            l.value = value;
            l.text = l.key + "=" + value;  // the key keeps its own spelling
            return;
        }
    }
    // After the last non-blank line of the section, so blank separators stay.
    auto at = s->lines.end();
    while (at != s->lines.begin() && Trim((at - 1)->text).empty()) --at;
    s->lines.insert(at, Line{key + "=" + value, key, value});
}

bool IniFile::DeleteKey(const std::string &section, const std::string &key) {
    Section *s = Find(section);
    if (!s) return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (!it->key.empty() && Same(it->key, key)) {
            s->lines.erase(it);
            return true;
        }
    }
    return false;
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
            if (!l.key.empty()) out.push_back(l.key);
    return out;
}

bool IniFile::Save() const {
    const char *eol = crlf_ ? "\r\n" : "\n";
    std::string text;
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (i > 0) text += sections_[i].header + eol;
        for (const Line &l : sections_[i].lines) text += l.text + eol;
    }
    std::string bytes = gbk_ ? Utf8ToGbk(text) : text;
    // Never create: the file must still be there. Written beside it and
    // renamed over it, so a write that fails leaves the old file whole.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string tmp = path_ + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

std::string IniRead(const std::string &file, const std::string &section, const std::string &key) {
    IniFile f(file);
    if (!f.Exists()) return "0";
    return f.Read(section, key, "0");
}

bool IniWrite(const std::string &file, const std::string &section, const std::string &key, const std::string &value) {
    IniFile f(file);
    if (!f.Exists()) return false;
    f.Write(section, key, value);
    return f.Save();
}

bool IniAppendUnique(const std::string &file, const std::string &section, const std::string &value) {
    IniFile f(file);
    if (!f.Exists()) return false;
    int count = ToInt(f.Read(section, "Count", "0"));
    for (int i = 1; i <= count; ++i)
        if (f.Has(section, std::to_string(i)) && f.Read(section, std::to_string(i), "") == value) return true;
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
    for (int k = index; k < count; ++k) f.Write(section, std::to_string(k), f.Read(section, std::to_string(k + 1), ""));
    f.Write(section, "Count", std::to_string(count - 1));
    f.DeleteKey(section, std::to_string(count));
    return f.Save();
}

bool IniDeleteKey(const std::string &file, const std::string &section, const std::string &key) {
    IniFile f(file);
    if (!f.Exists()) return false;
    if (f.DeleteKey(section, key)) return f.Save();
    return true;
}

bool IniClearList(const std::string &file, const std::string &section) {
    IniFile f(file);
    if (!f.Exists()) return false;
    int count = ToInt(f.Read(section, "Count", "0"));
    if (count <= 0) return true;
    for (int k = 1; k <= count; ++k) f.DeleteKey(section, std::to_string(k));
    f.DeleteKey(section, "Count");
    return f.Save();
}

}  // namespace kit
