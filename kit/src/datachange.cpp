/*
 * Converts between text, numbers and uppercase hex strings, building on the hex helpers of the
 * frame code. TClFile wraps a file name for whole-file reads, line appends, deletion and a
 * first-match text replacement. AppendLine and ReadAll each open by name, do their work and close,
 * so they see changes other writers made in between. Replace reads through ReadAll and writes back
 * through WriteFileSafely.
 */
#include "kit/datachange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/clock.h"
#include "kit/frame.h"
#include "kit/safefile.h"

namespace kit {
namespace {

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string NowAsHex() {
    LocalTime t = NowLocal();
    // A year outside 0..65535 cannot fit the four hex digits, so the result is empty.
    if (t.year < 0 || t.year > 0xFFFF) return {};
    std::string s = WordToHex4(static_cast<uint16_t>(t.year));
    // Six two-digit fields follow the year, 16 characters in all; 2024-03-05 gives a result
    // starting with 07E80305.
    for (int v : {t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second}) AppendHex2(s, static_cast<uint8_t>(v));
    return s;
}

int64_t HexToInt(const std::string &hex) {
    // Fifteen hex digits reach at most 2^60 - 1, so v never overflows int64. -1 marks empty, too
    // long or non-hex input.
    if (hex.empty() || hex.size() > 15) return -1;
    int64_t v = 0;
    for (char c : hex) {
        int d = HexDigit(c);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

double HexToFloat(const std::string &hex8) {
    if (hex8.size() != 8) return -1.0;
    uint32_t bits = 0;
    // The first pair is the lowest byte: "0000803F" gives bits 0x3F800000, which is 1.0f.
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        int h = HexDigit(hex8[static_cast<size_t>(2 * i)]), l = HexDigit(hex8[static_cast<size_t>(2 * i + 1)]);
        if (h < 0 || l < 0) return -1.0;
        b = static_cast<uint8_t>(h * 16 + l);
        bits |= static_cast<uint32_t>(b) << (8 * i);
    }
    float f;
    // memcpy copies the bit pattern into the float as it stands, with no numeric conversion.
    std::memcpy(&f, &bits, sizeof f);
    return static_cast<double>(f);
}

std::string HexToChars(const std::string &hex) {
    std::string out;
    // A trailing odd character has no partner and is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int h = HexDigit(hex[i]), l = HexDigit(hex[i + 1]);
        if (h < 0 || l < 0) {
            out.clear();
            continue;
        }
        out.push_back(static_cast<char>(h * 16 + l));
    }
    return out;
}

std::string CharsToHex(const std::string &text) {
    return BytesToHex(reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

std::string DecimalToHex8(const std::string &decimal) {
    // leading part * 100000 + last five digits is the number itself; taken
    // modulo 2^32 digit by digit so any length wraps the same way.
    size_t i = 0;
    bool negative = false;
    if (i < decimal.size() && (decimal[i] == '-' || decimal[i] == '+')) negative = decimal[i++] == '-';
    if (i >= decimal.size()) return {};
    uint32_t v = 0;
    for (; i < decimal.size(); ++i) {
        char c = decimal[i];
        if (c < '0' || c > '9') return {};
        v = v * 10u + static_cast<uint32_t>(c - '0');
    }
    // Two's complement on 32 bits: "-1" gives v = 1, then ~1 + 1 = 0xFFFFFFFF, written as
    // "FFFFFFFF".
    if (negative) v = ~v + 1u;
    return LongToHex8(v);
}

void TClFile::SetFileName(const std::string &name) {
    Close();
    name_ = name;
}

bool TClFile::Open() {
    Close();
    if (name_.empty()) return false;
    // O_CREAT means opening a missing name creates an empty file, so ReadAll and Replace on a
    // missing name leave an empty file behind.
    handle_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (handle_ < 0) return false;
    struct stat st {};
    // size_ is the length at open time, and ReadAll reads no more than that even if the file grows
    // meanwhile.
    size_ = ::fstat(handle_, &st) == 0 ? st.st_size : 0;
    return true;
}

void TClFile::Close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

bool TClFile::AppendLine(const std::string &text) {
    if (!Open()) return false;
    ::lseek(handle_, 0, SEEK_END);
    // The write lands at the end found by the lseek above, because this descriptor is opened
    // without O_APPEND.
    bool ok = WriteAll(handle_, text + "\r\n");
    Close();
    return ok;
}

bool TClFile::Delete() {
    Close();
    return !name_.empty() && ::unlink(name_.c_str()) == 0;
}

std::string TClFile::ReadAll() {
    if (!Open()) return {};
    std::string out;
    out.resize(static_cast<size_t>(size_));
    size_t done = 0;
    while (done < out.size()) {
        // pread reads at the running offset. A zero return, when the file shrank since open, stops
        // the loop, and the result is cut to the bytes actually read.
        ssize_t n = ::pread(handle_, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    Close();
    return out;
}

bool TClFile::Replace(const std::string &oldText, const std::string &newText) {
    if (oldText.empty()) return false;
    std::string text = ReadAll();
    // Only the first occurrence is replaced.
    size_t at = text.find(oldText);
    if (at == std::string::npos) return false;
    text.replace(at, oldText.size(), newText);
    // Written beside and renamed over, so a failed write loses nothing.
    return WriteFileSafely(name_, text + "\r\n", nullptr);
}

bool ReplaceInFile(const std::string &file, const std::string &oldText, const std::string &newText) {
    TClFile f(file);
    return f.Replace(oldText, newText);
}

}  // namespace kit
