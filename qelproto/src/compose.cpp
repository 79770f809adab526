/*
 * Turns a command code and an array of double parameters into a Qel request frame. TParams guards
 * every read of the caller's array and converts values to integers with saturation. The H2, H4, H8
 * and X helpers append hex text, and Info builds each command's INFO, clamping counts so INFO
 * stays within the twelve-bit LENID. ComposeQelFrame takes the address from element 0 and the
 * version from element 1, adds CID1 and the catalogue's CID2, and hands them with INFO to
 * kit::ComposeFrame.
 */
#include "compose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "catalogue.h"
#include "kit/clock.h"
#include "kit/frame.h"

namespace qel {
namespace {

// LENID is twelve bits: no INFO may be longer.
constexpr int64_t kMaxInfo = 4095;

class TParams {
public:
    // count_ is the highest readable index, so the array must hold count + 1 elements (0..count).
    // A null array sets it to -1, so every read yields 0.
    TParams(int count, const double *values)
        : given_(count), count_(values ? (count < 0 ? 0 : count) : -1), values_(values) {}

    // The parameter count as the caller gave it.
    int Given() const { return given_; }

    double Raw(int n) const { return (n >= 0 && n <= count_) ? values_[n] : 0.0; }
    // Truncated toward zero; NaN and out-of-range values saturate so that
    // only the low bits of something defined are written.
    int64_t Int(int n) const {
        // e.g. -3.7 gives -3. The saturation bounds lie slightly inside the int64 range, so the
        // cast is always defined.
        double v = Raw(n);
        if (std::isnan(v)) return 0;
        if (v >= 9.2e18) return INT64_MAX;
        if (v <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(v);
    }
    // How many elements from first on the array holds.
    int64_t Available(int first) const { return count_ >= first ? count_ - first + 1 : 0; }

private:
    int given_;
    int count_;
    const double *values_;
};

void H2(std::string &out, int64_t v) { kit::AppendHex2(out, static_cast<uint8_t>(v & 0xFF)); }
void H4(std::string &out, int64_t v) { kit::AppendHex4(out, static_cast<uint16_t>(v & 0xFFFF)); }
// Writes the high 16 bits, then the low 16 bits, as eight characters.
void H8(std::string &out, int64_t v) {
    H4(out, v >> 16);
    H4(out, v);
}
// The text carried as bytes, two hex characters each.
void X(std::string &out, const std::string &text) {
    // Each byte of the text becomes its two-character hex code, e.g. "12" becomes "3132".
    for (char ch : text) H2(out, static_cast<unsigned char>(ch));
}

void Digits(std::string &out, int value, int width) {
    char b[16];
    // Zero-padded to the given width, e.g. 5 with width 2 gives "05".
    std::snprintf(b, sizeof b, "%0*d", width, value);
    out += b;
}

void NowHex(std::string &out, const kit::LocalTime &t, bool sundayFirst) {
    H4(out, t.year);
    H2(out, t.month);
    H2(out, t.day);
    // With sundayFirst, a weekday d is sent as d % 7 + 1, e.g. 7 becomes 1 and 1 becomes 2.
    H2(out, sundayFirst ? t.dayOfWeek % 7 + 1 : t.dayOfWeek);
    H2(out, t.hour);
    H2(out, t.minute);
    H2(out, t.second);
}

bool AllDigits(const std::string &s) {
    if (s.empty()) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// YYYYMMDDHHNNSS as a number; false when it is no valid date and time.
bool ParsePackedDate(double value, kit::LocalTime &t) {
    // e.g. 20240115123045.0 gives "20240115123045", split into 2024, 01, 15, 12, 30 and 45. A
    // shorter text leaves a part empty, and a minus sign makes the year part fail. Characters
    // after the fourteenth are ignored.
    const std::string s = DecimalText(value);
    auto cut = [&s](size_t at, size_t len) { return at < s.size() ? s.substr(at, len) : std::string(); };
    const std::string parts[6] = {cut(0, 4), cut(4, 2), cut(6, 2), cut(8, 2), cut(10, 2), cut(12, 2)};
    for (const std::string &p : parts)
        if (!AllDigits(p)) return false;
    int v[6];
    for (int i = 0; i < 6; ++i) v[i] = std::stoi(parts[i]);
    // Month is tested before DaysIn is called, and the || chain stops at the first failure, so
    // DaysIn always gets a month from 1 to 12.
    if (v[0] < 1 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > DaysIn(v[0], v[1]) || v[3] > 23 || v[4] > 59 ||
        v[5] > 59)
        return false;
    t.year = v[0], t.month = v[1], t.day = v[2];
    t.hour = v[3], t.minute = v[4], t.second = v[5];
    t.dayOfWeek = kit::DayOfWeek(t.year, t.month, t.day);
    return true;
}

std::string Info(int code, const TParams &p) {
    std::string info;
    switch (code) {
    case 1006:
        // INFO holds the device index, the record flag as two bytes, then the state byte.
        H2(info, p.Int(2));
        H2(info, p.Int(3) / 256);
        H2(info, p.Int(3));
        H2(info, p.Int(4));
        // Only flag 65522 sends the caller's dates. Each part is reduced modulo 100 and follows a
        // zero byte, e.g. year 2012 becomes "00" then "0C".
        if (p.Int(3) == 65522) {
            info += "00";
            for (int n = 5; n <= 7; ++n) H2(info, p.Int(n) % 100);
            info += "00";
            for (int n = 8; n <= 10; ++n) H2(info, p.Int(n) % 100);
        } else {
            // Any other flag sends the current local time, with the weekday unmapped.
            NowHex(info, kit::NowLocal(), false);
        }
        break;
    case 1008: {
        std::string table;
        H2(table, p.Int(2));
        // The table number is written as hex, then each of those characters as a byte: 64 gives
        // "40", then "3430", followed by a "2C" comma byte.
        X(info, table);
        info += "2C";
        break;
    }
    case 2000:
    case 3000:
    case 3001:
        H2(info, p.Int(2));
        H2(info, p.Int(3));
        break;
    case 2001:
        H2(info, p.Int(2));
        H4(info, p.Int(3));
        break;
    case 2003: H2(info, p.Int(2)); break;
    case 2005: {
        // Counts larger than the array or the frame can carry are lowered
        // to what is actually sent, so the device never reads past INFO.
        int64_t a = p.Int(2);
        // The 8 covers the two four-character counts. Example: with a = 100, the analog values
        // take 400 characters, so b may be at most (4095 - 8 - 400) / 2 = 1843.
        a = a < 0 ? 0 : std::min({a, p.Available(3), (kMaxInfo - 8) / 4});
        int64_t b = p.Int(103);
        b = b < 0 ? 0 : std::min({b, p.Available(104), (kMaxInfo - 8 - 4 * a) / 2});
        H4(info, a);
        for (int i = 0; i < a; ++i) H4(info, p.Int(3 + i));
        H4(info, b);
        for (int i = 0; i < b; ++i) H2(info, p.Int(104 + i));
        break;
    }
    case 2007:
        H4(info, p.Int(2));
        H8(info, p.Int(3));
        break;
    case 2009: {
        kit::LocalTime t;
        if (p.Given() == 4) {
            // The control queue hands a packed date and time in element 3.
            if (!ParsePackedDate(p.Raw(3), t)) t = kit::NowLocal();
            NowHex(info, t, true);
        } else {
            H4(info, p.Int(2));
            for (int n = 3; n <= 8; ++n) H2(info, p.Int(n));
        }
        break;
    }
    case 2010: {
        std::string periods;
        int k = 0;
        // Stops at the first period whose first element is 255, e.g. 8 followed by 255 sends a
        // count of 1 and eight characters.
        for (; k < 5 && p.Int(2 + 4 * k) != 255; ++k)
            for (int j = 0; j < 4; ++j) H2(periods, p.Int(2 + 4 * k + j));
        H2(info, k);
        info += periods;
        break;
    }
    case 2011:
        X(info, DecimalText(p.Raw(2)));
        info += "2C";
        X(info, DecimalText(p.Raw(3)));
        // The second text is closed by a zero byte instead of a comma.
        info += "00";
        break;
    case 2013: {
        int64_t k = p.Int(2);
        k = k < 0 ? 0 : std::min(k, p.Available(3));
        std::string values;
        int64_t sent = 0;
        for (; sent < k; ++sent) {
            std::string one;
            X(one, DecimalText(p.Raw(3 + static_cast<int>(sent))));
            one += "2C";
            // The 4 counts the count field written before the values. sent is the number actually
            // written, which may be below k.
            if (4 + static_cast<int64_t>(values.size() + one.size()) > kMaxInfo) break;
            values += one;
        }
        H4(info, sent);
        info += values;
        break;
    }
    case 2014:
    case 2015:
        X(info, DecimalText(p.Raw(2)));
        info += "2C";
        break;
    case 3002: {
        // Packed decimal on the device's side: the digits go out as they are.
        const kit::LocalTime t = kit::NowLocal();
        Digits(info, t.year, 4);
        for (int v : {t.month, t.day, t.hour, t.minute, t.second}) Digits(info, v, 2);
        break;
    }
    // The text is fixed and never taken from the parameters.
    case 3003: info = "19500101223344"; break;
    default: break;
    }
    return info;
}

}  // namespace

// e.g. 2.9 gives "2.900000", which becomes "2.9"; 255 becomes "255". NaN and infinity have no
// point and pass unchanged.
std::string DecimalText(double value) {
    char b[400];
    // %.6f of 1e308 needs about 316 characters, which this buffer holds.
    std::snprintf(b, sizeof b, "%.6f", value);
    std::string s = b;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A tiny negative value prints as "-0.000000", which is trimmed to "-0" and then replaced.
    if (s == "-0") s = "0";
    return s;
}

std::string ComposeQelFrame(int code, int paramCount, const double *params) {
    const TParams p(paramCount, params);
    // Only two characters fit VER; a version above 99 keeps its last two digits.
    int64_t version = p.Int(1);
    // INT64_MIN has no positive counterpart, so it maps to 0. Examples: -5 gives 5 and 120 gives
    // 20.
    if (version < 0) version = version == INT64_MIN ? 0 : -version;
    const int ver = static_cast<int>(version % 100);
    // Code 2004 always goes to address 0xFF, whatever element 0 holds.
    const uint8_t adr = code == 2004 ? 0xFF : static_cast<uint8_t>(p.Int(0) & 0xFF);
    const uint8_t cid1 = (code == 3000 || code == 3001) ? 0xD0 : 0x90;
    // The mask turns 1008's value into 0xFC. An unknown code gets CID2 0 and an empty INFO.
    const uint8_t cid2 = static_cast<uint8_t>(SendCid2(code) & 0xFF);
    return kit::ComposeFrame(ver, adr, cid1, cid2, Info(code, p));
}

}  // namespace qel
