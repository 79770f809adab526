// Conversion helpers and the whole-file text helper of the console pages.
#pragma once
#include <cstdint>
#include <string>

namespace kit {

// 16 hex digits: year(4) month day weekday(Mon 01..Sun 07) hour minute second.
std::string NowAsHex();
// Value of hex text without prefix; -1 when it is not a hex number.
int64_t HexToInt(const std::string &hex);
// IEEE single from 8 hex digits, first pair lowest; -1.0 when not hex.
double HexToFloat(const std::string &hex8);
// One character per pair; a bad pair empties what was collected so far.
std::string HexToChars(const std::string &hex);
// Every byte as two upper-case hex digits.
std::string CharsToHex(const std::string &text);
// Decimal text to 8 hex digits; 6 or more characters are read as
// leading part * 100000 + last 5 digits; wraps at 32 bits.
std::string DecimalToHex8(const std::string &decimal);

// Whole-file text helper. Texts are the file's bytes.
class TClFile {
public:
    TClFile() = default;
    explicit TClFile(const std::string &name) { SetFileName(name); }
    ~TClFile() { Close(); }
    TClFile(const TClFile &) = delete;
    TClFile &operator=(const TClFile &) = delete;

    void SetFileName(const std::string &name);
    const std::string &FileName() const { return name_; }
    // Read-write, created when missing; false when neither works.
    bool Open();
    void Close();
    bool AppendLine(const std::string &text);  // text + "\r\n"
    bool Delete();
    std::string ReadAll();
    // Replaces the first occurrence; the rewritten file gains a CR LF.
    bool Replace(const std::string &oldText, const std::string &newText);
    int64_t Size() const { return size_; }

private:
    std::string name_;
    int handle_ = -1;
    int64_t size_ = 0;
};

bool ReplaceInFile(const std::string &file, const std::string &oldText, const std::string &newText);

}  // namespace kit
