// Windows-style ini files: sections and keys compared case-insensitively,
// files read as GBK or UTF-8 and written back in their own encoding. A save
// changes the lines of the keys written and nothing else: every other line
// keeps its bytes, whatever they are. None of these helpers creates a file.
// Texts in and out are UTF-8.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

class IniFile {
public:
    // Loads path; Exists() is false when it cannot be read, and Error()
    // says why (as does a failed Save). Only regular files up to kMaxBytes
    // are read.
    explicit IniFile(const std::string &path);
    bool Exists() const { return exists_; }
    const std::string &Error() const { return error_; }
    static constexpr size_t kMaxBytes = 16u << 20;

    bool Has(const std::string &section, const std::string &key) const;
    std::string Read(const std::string &section, const std::string &key, const std::string &def = "0") const;
    void Write(const std::string &section, const std::string &key, const std::string &value);
    bool DeleteKey(const std::string &section, const std::string &key);
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(const std::string &section) const;
    // Writes back through a temporary file; false when the file is gone or
    // the write failed, and the file keeps its old bytes.
    bool Save() const;

private:
    struct Line {
        std::string raw;    // the bytes of the line, without its end
        std::string eol;    // its own line end ("" for a last line without one)
        std::string key;    // UTF-8; empty for comments, blanks and others
        std::string value;  // UTF-8
        bool utf8 = false;  // read as UTF-8 (a UTF-8 line in a GBK file too)
        bool gone = false;  // deleted: not written back
    };
    struct Section {
        std::string name;  // empty for lines before the first header
        Line header;
        std::vector<Line> lines;
        // Folded key -> live lines holding it, in file order: one pass
        // at load, so a section of many keys reads in linear time.
        std::unordered_map<std::string, std::vector<size_t>> keys;
    };
    Section *Find(const std::string &name);
    const Section *Find(const std::string &name) const;
    const Line *FindLine(const std::string &section, const std::string &key) const;
    std::string Encode(const std::string &utf8, bool asUtf8) const;

    std::string path_;
    mutable std::string error_;
    bool exists_ = false;
    bool gbk_ = false;
    bool crlf_ = true;
    bool bom_ = false;
    std::vector<Section> sections_;
    std::unordered_map<std::string, size_t> sectionIndex_;  // folded name -> first section
};

std::string IniRead(const std::string &file, const std::string &section, const std::string &key);
bool IniWrite(const std::string &file, const std::string &section, const std::string &key, const std::string &value);
bool IniAppendUnique(const std::string &file, const std::string &section, const std::string &value);
bool IniRemoveAt(const std::string &file, const std::string &section, int index);
bool IniDeleteKey(const std::string &file, const std::string &section, const std::string &key);
bool IniClearList(const std::string &file, const std::string &section);

}  // namespace kit
