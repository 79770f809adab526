// The collector's operation log, made from the console's catalogue so both
// sides agree on every record's layout.
#include <cstring>

#include "devsim/calendar.h"
#include "devsim/qel.h"
#include "kit/inifile.h"

namespace devsim {

namespace {
// A missing or non-numeric Count reads as 0; any other value is held to 0..255.
int Count(const kit::IniFile &ini, const std::string &section) {
    try {
        return std::clamp(std::stoi(ini.Read(section, "Count")), 0, 255);
    } catch (...) {
        return 0;
    }
}
// Seven bytes: the year's high byte then its low byte, then month, day, hour, minute and second.
void PutTime(std::string &o, const kit::LocalTime &t) {
    o += static_cast<char>(t.year >> 8);
    o += static_cast<char>(t.year & 0xFF);
    for (int v : {t.month, t.day, t.hour, t.minute, t.second}) o += static_cast<char>(v);
}
}  // namespace

// Without the catalogue the old log is kept and false is returned; otherwise the log is rebuilt
// from scratch.
bool LoadOperationLog(QelState &s, const std::string &catalogue, int64_t deviceSeconds) {
    kit::IniFile ini(catalogue);
    if (!ini.Exists()) return false;
    s.operationLog.clear();
    const int devices = Count(ini, "DeviceNo");
    // Device slots run from 0 through Count inclusive.
    for (int dev = 0; dev <= devices; ++dev) {
        const std::string device = ini.Read("DeviceNo", std::to_string(dev));
        const int ops = Count(ini, "DeviceNo" + device);
        for (int op = 1; op <= ops; ++op) {
            std::string o;
            // When the device and operation numbers sum to a multiple of 4, for example 1 and 3,
            // the entry is a single zero byte.
            if ((dev + op) % 4 == 0) {
                s.operationLog[{dev, op}] = std::string(1, '\0');
                continue;
            }
            o += '\1';
            // Operation op is stamped op hours before deviceSeconds.
            PutTime(o, FromSeconds(deviceSeconds - 3600 * op));
            o += '\0';  // not read by the console
            const std::string fields = "DeviceNo" + device + ini.Read("DeviceNo" + device, std::to_string(op));
            // A field's type is found in its catalogue text, searched from the second character
            // on; a field of no known type adds nothing.
            for (int n = 1; n <= Count(ini, fields); ++n) {
                const std::string f = ini.Read(fields, std::to_string(n));
                const auto has = [&](const char *word) { return f.find(word, 1) != std::string::npos; };
                if (has("DateTime")) {
                    PutTime(o, FromSeconds(deviceSeconds - 60 * n));
                } else if (has("int")) {
                    // int fields carry 100 × op + n as two bytes, so op 2, field 3 gives 203, sent
                    // as 0x00 0xCB.
                    const unsigned v = static_cast<unsigned>(100 * op + n);
                    o += static_cast<char>(v >> 8);
                    o += static_cast<char>(v & 0xFF);
                } else if (has("char")) {
                    o += static_cast<char>(n);
                } else if (has("float")) {
                    const float v = static_cast<float>(n) + 0.5f;
                    uint32_t bits;
                    std::memcpy(&bits, &v, 4);
                    for (int i = 0; i < 4; ++i) o += static_cast<char>(bits >> (8 * i));
                }
            }
            s.operationLog[{dev, op}] = o;
        }
    }
    return true;
}

}  // namespace devsim
