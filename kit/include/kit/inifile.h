// Windows-style ini files: sections and keys compared case-insensitively,
// files read as GBK or UTF-8 and written back in their own encoding. None of
// these helpers creates a file. Texts in and out are UTF-8.
#pragma once
#include <string>
#include <vector>

namespace kit {

class IniFile {
public:
    // Loads path; Exists() is false when it cannot be read, and Error()
    // says why. Only regular files up to kMaxBytes are read.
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
    // Writes back in the file's encoding; false when the file is gone.
    bool Save() const;

private:
    struct Line {
        std::string text;  // the line as read (UTF-8), for untouched lines
        std::string key;   // empty for section headers, comments, blanks
        std::string value;
    };
    struct Section {
        std::string name;  // empty for lines before the first header
        std::string header;
        std::vector<Line> lines;
    };
    Section *Find(const std::string &name);
    const Section *Find(const std::string &name) const;

    std::string path_;
    std::string error_;
    bool exists_ = false;
    bool gbk_ = false;
    bool crlf_ = true;
    std::vector<Section> sections_;
};

std::string IniRead(const std::string &file, const std::string &section, const std::string &key);
bool IniWrite(const std::string &file, const std::string &section, const std::string &key, const std::string &value);
bool IniAppendUnique(const std::string &file, const std::string &section, const std::string &value);
bool IniRemoveAt(const std::string &file, const std::string &section, int index);
bool IniDeleteKey(const std::string &file, const std::string &section, const std::string &key);
bool IniClearList(const std::string &file, const std::string &section);

}  // namespace kit
