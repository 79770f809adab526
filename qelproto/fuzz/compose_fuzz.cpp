// Any command code and parameter array into _ComposeCodeStr: the frame
// never exceeds the contract's longest text and is always well formed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "protoapi.h"

namespace {

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the composer writes upper case only
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// "~", hex text, CR; LENGTH and CHKSUM verified here without the kit.
void CheckFrame(const char *text, int length) {
    Check(length >= 18 && length <= MONPROTO_TEXT_MAX - 1);
    Check(static_cast<int>(std::strlen(text)) == length);
    Check(text[0] == '~' && text[length - 1] == '\r');
    for (int i = 1; i < length - 1; ++i) Check(Hex(text[i]) >= 0);
    const int word = Hex(text[9]) << 12 | Hex(text[10]) << 8 | Hex(text[11]) << 4 | Hex(text[12]);
    const int lenid = word & 0xFFF;
    const int nibbles = (lenid & 15) + ((lenid >> 4) & 15) + (lenid >> 8);
    Check(((nibbles + (word >> 12)) & 15) == 0);
    Check(length == lenid + 18);
    unsigned sum = 0;
    for (int i = 1; i < length - 5; ++i) sum += static_cast<unsigned char>(text[i]);
    unsigned chk = 0;
    for (int i = length - 5; i < length - 1; ++i) chk = chk * 16 + static_cast<unsigned>(Hex(text[i]));
    Check(((sum + chk) & 0xFFFF) == 0);
}

double Param(uint8_t b) {
    static const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e15, -1e300, 1e308, 65521, 65522, 65535, 2.9, -0.5,
                                      20240115123045.0, 99991231235959.0, 255, 300, 4095};
    if (b >= 0xF0) return kSpecial[b - 0xF0];
    return static_cast<double>(b) - 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    int code;
    if (data[0] < 0xE0) {
        static const int kGroups[][2] = {{1000, 19}, {2000, 35}, {3000, 6}};
        const auto &g = kGroups[data[0] % 3];
        code = g[0] + data[1] % g[1];
    } else {
        code = static_cast<int16_t>(data[1] << 8 | data[0]);
    }
    int count = static_cast<int16_t>(data[3] << 8 | data[2]) % 700;
    data += 4, size -= 4;

    // Exactly as many elements as the count promises, so a read past them
    // is caught.
    const size_t elements = static_cast<size_t>(count < 0 ? 0 : count) + 1;
    std::vector<double> params(elements);
    for (size_t i = 0; i < elements; ++i) params[i] = size ? Param(data[i % size]) : 0.0;
    if (elements > 1 && size > 0) params[1] = data[0] % 120;  // the version, mostly sane

    char *text = new char[MONPROTO_TEXT_MAX];
    int length = -1;
    _ComposeCodeStr(code, count, params.data(), &length, text);
    CheckFrame(text, length);
    delete[] text;
    return 0;
}
