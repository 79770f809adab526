/*
 * Loads an ini scenario file into the state of a simulated device, for the two device kinds
 * defined here. Reader wraps the ini file with typed, range-checked reads: a missing key leaves
 * the target unchanged, a bad value leaves it unchanged and sets ok to false, and only the first
 * error message is kept. FrameBudget adds up the byte size of a reply as ReadAc and ReadDc fill
 * it, and fails at the first key where it passes kMaxInfo. Each loader reads every key even after
 * a failure, sets the device intervals, and reads the [faults] section and seed only when nothing
 * has failed so far.
 */
#include "devsim/scenario.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <type_traits>

#include "devsim/calendar.h"
#include "kit/frame.h"
#include "kit/inifile.h"

namespace devsim {

namespace {

// Both ends are trimmed of spaces and tabs only; a string of nothing but blanks gives an empty
// string, since a is npos exactly when b is.
std::string Trim(std::string s) {
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Splits on sep and trims each item. Empty text gives no items. "1, 2, " gives a trailing blank
// item that trims to empty and is dropped; an empty item in the middle, as in "1,,2", is kept and
// later fails as a number.
std::vector<std::string> SplitList(const std::string &text, char sep = ',') {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, sep)) out.push_back(Trim(item));
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

constexpr double kFloatMax = 3.4e38;
// LENID has twelve bits.
constexpr size_t kMaxInfo = 2047;

// Reads [section] key of an ini file, with messages that say where.
class Reader {
public:
    Reader(const kit::IniFile &ini, const std::string &path, std::string *error)
        : ini_(ini), path_(path), error_(error) {}
    // Starts true and turns false for good at the first Fail; callers check it to decide whether
    // to go on.
    bool ok = true;

    bool Has(const std::string &s, const std::string &k) const { return ini_.Has(s, k); }
    std::string Text(const std::string &s, const std::string &k, const std::string &def) const {
        return Has(s, k) ? Trim(ini_.Read(s, k, def)) : def;
    }
    // k empty: the section as a whole.
    void Fail(const std::string &s, const std::string &k, const std::string &what) {
        // The message is written only while ok is still true, so the first failure's text survives
        // later ones.
        if (ok && error_) *error_ = "scenario " + path_ + ": [" + s + "]" + (k.empty() ? "" : " " + k) + ": " + what;
        ok = false;
    }
    // A "0x" prefix is read as a base-16 integer, so "0x1F" gives 31. "0x" alone is too short for
    // that branch and fails in the decimal parse at the 'x'. Trailing characters fail both
    // branches, and the decimal branch also rejects infinities and NaN.
    bool Number(const std::string &text, double &out) {
        std::string t = Trim(text);
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            long v = 0;
            auto r = std::from_chars(t.data() + 2, t.data() + t.size(), v, 16);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
            out = static_cast<double>(v);
            return true;
        }
        auto r = std::from_chars(t.data(), t.data() + t.size(), out);
        return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(out);
    }
    // Reads a whole number in [lo, hi] into out. Fractions are refused, so "2.5" fails while
    // "0x10" with lo 0 and hi 255 gives 16. On failure out keeps its previous value.
    template <class T>
    void Int(const std::string &s, const std::string &k, T &out, double lo, double hi) {
        if (!Has(s, k)) return;
        double v;
        std::string t = Text(s, k, "");
        if (!Number(t, v) || v != std::floor(v) || v < lo || v > hi) {
            Fail(s, k, "\"" + t + "\" is not a whole number from " + Fmt(lo) + " to " + Fmt(hi));
            return;
        }
        out = static_cast<T>(v);
    }
    // Accepts any finite number, with no range check.
    void Real(const std::string &s, const std::string &k, double &out) {
        if (!Has(s, k)) return;
        double v;
        std::string t = Text(s, k, "");
        if (!Number(t, v)) return Fail(s, k, "\"" + t + "\" is not a number");
        out = v;
    }
    template <class T>
    void Real(const std::string &s, const std::string &k, T &out, double lo, double hi) {
        if (!Has(s, k)) return;
        double v;
        std::string t = Text(s, k, "");
        if (!Number(t, v) || v < lo || v > hi)
            return Fail(s, k, "\"" + t + "\" is not a number from " + Fmt(lo) + " to " + Fmt(hi));
        out = static_cast<T>(v);
    }
    // A list of numbers; "invalid" or "-" gives NaN where allowNan.
    // At most maxCount of them: every list must fit one frame.
    template <class T>
    void List(const std::string &s, const std::string &k, std::vector<T> &out, double lo, double hi,
              size_t maxCount, bool allowNan = false) {
        // out is replaced only after every item passes, so a single bad item leaves the old list
        // whole. A present but empty value replaces out with an empty list.
        if (!Has(s, k)) return;
        std::vector<T> values;
        auto items = SplitList(Text(s, k, ""));
        if (items.size() > maxCount) return Fail(s, k, "more than " + std::to_string(maxCount) + " values");
        for (auto &item : items) {
            double v;
            if (allowNan && (item == "invalid" || item == "-")) {
                values.push_back(static_cast<T>(NAN));
                continue;
            }
            // A byte list must not turn 1.5 into 1 behind the writer's back.
            if (!Number(item, v) || v < lo || v > hi || (std::is_integral_v<T> && v != std::floor(v))) {
                Fail(s, k, "\"" + item + "\" is not " + (std::is_integral_v<T> ? "a whole number" : "a number") +
                               " from " + Fmt(lo) + " to " + Fmt(hi));
                return;
            }
            values.push_back(static_cast<T>(v));
        }
        out = values;
    }
    // Exactly N floats.
    template <size_t N>
    void Fixed(const std::string &s, const std::string &k, std::array<float, N> &out) {
        // The count is capped at N inside List, so too many values fail there and too few fail
        // below.
        if (!Has(s, k)) return;
        std::vector<float> values;
        List(s, k, values, -kFloatMax, kFloatMax, N);
        // ok also reflects failures on earlier keys, so an earlier error anywhere stops the copy
        // here.
        if (!ok) return;
        if (values.size() != N)
            return Fail(s, k, "want " + std::to_string(N) + " values, not " + std::to_string(values.size()));
        std::copy(values.begin(), values.end(), out.begin());
    }
    // Groups of N floats separated by "|": "1, 2 | 3, 4"; empty: none.
    template <size_t N>
    void Groups(const std::string &s, const std::string &k, std::vector<std::array<float, N>> &out) {
        if (!Has(s, k)) return;
        std::vector<std::array<float, N>> groups;
        // Each part between bars is then split on commas and must hold exactly N values.
        auto parts = SplitList(Text(s, k, ""), '|');
        // Past this many the reply cannot fit a frame whatever else it holds.
        const size_t most = kMaxInfo / (4 * N);
        // For N of 19 this gives 2047 / 76 = 26 groups, and for N of 5 it gives 2047 / 20 = 102
        // groups.
        if (parts.size() > most) return Fail(s, k, "more than " + std::to_string(most) + " groups");
        for (size_t g = 0; g < parts.size(); ++g) {
            auto items = SplitList(parts[g]);
            if (items.size() != N)
                return Fail(s, k, "group " + std::to_string(g + 1) + " has " + std::to_string(items.size()) +
                                      " values, not " + std::to_string(N));
            std::array<float, N> a{};
            for (size_t i = 0; i < N; ++i) {
                double v;
                if (!Number(items[i], v) || v < -kFloatMax || v > kFloatMax)
                    return Fail(s, k, "\"" + items[i] + "\" is not a number from " + Fmt(-kFloatMax) + " to " +
                                          Fmt(kFloatMax));
                a[i] = static_cast<float>(v);
            }
            groups.push_back(a);
        }
        // As in List, out changes only when every group passes.
        out = groups;
    }
    // "%.10g" keeps range ends short in messages: kFloatMax prints as 3.4e+38.
    static std::string Fmt(double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.10g", v);
        return b;
    }

    // These fields are public so the free functions below can list a section's keys and the file's
    // sections.
    const kit::IniFile &ini_;
    std::string path_;
    std::string *error_;
};

// Each key of [faults] holds one fault text, and the first one that fails to parse stops the read.
// The seed defaults to 1, may be any 32-bit value, and is applied even when a later check fails.
bool ReadFaults(Reader &r, Device &device) {
    for (auto &key : r.ini_.Keys("faults")) {
        std::string why;
        auto f = ParseFault(r.Text("faults", key, ""), &why);
        if (!f) {
            r.Fail("faults", key, why);
            return false;
        }
        device.Faults().Arm(*f);
    }
    uint32_t seed = 1;
    r.Int("device", "seed", seed, 0, 4294967295.0);
    device.Seed(seed);
    return r.ok;
}

// Counts the bytes of a reply as its parts are read and names the key at
// which it outgrows a frame.
class FrameBudget {
public:
    FrameBudget(Reader &r, std::string what) : r_(r), what_(std::move(what)) {}
    // Sizes accumulate across calls; only the first key that takes the total past kMaxInfo is
    // reported, so the message names where the overflow begins.
    void Add(const std::string &s, const std::string &k, size_t bytes) {
        size_ += bytes;
        if (size_ > kMaxInfo && !over_) {
            over_ = true;
            r_.Fail(s, k, "the " + what_ + " reply outgrows one frame here (more than " + std::to_string(kMaxInfo) +
                              " bytes)");
        }
    }

private:
    Reader &r_;
    std::string what_;
    size_t size_ = 0;
    bool over_ = false;
};

// Alternating-current data: [name] version, first, second (unit counts of
// the two lists), and per unit [name first N] or [name second N] with lines
// (19 floats each), branches (5 floats each) and, second list only, tail.
void ReadAc(Reader &r, const std::string &name, AcData &d, const std::string &what) {
    r.Real(name, "version", d.version, -kFloatMax, kFloatMax);
    FrameBudget budget(r, what);
    budget.Add(name, "version", 4 * 7);  // the version and the device clock
    const char *lists[2] = {"first", "second"};
    for (int list = 0; list < 2; ++list) {
        // The count defaults to the list's current size, so a scenario without the key keeps the
        // units already present.
        auto &units = list ? d.second : d.first;
        size_t count = units.size();
        r.Int(name, lists[list], count, 0, 255);
        // resize keeps the existing units in front, so a smaller count drops units from the end.
        units.resize(count);  // added units start empty
        budget.Add(name, lists[list], 4);
        for (size_t i = 0; i < count; ++i) {
            const std::string sec = name + " " + lists[list] + " " + std::to_string(i + 1);
            AcUnit &u = units[i];
            r.Groups(sec, "lines", u.lines);
            // Each line is 19 floats of 4 bytes, hence 76 bytes per line plus a 4-byte count;
            // branches are 5 floats, hence 20 bytes each.
            budget.Add(sec, "lines", 4 + 76 * u.lines.size());
            r.Groups(sec, "branches", u.branches);
            budget.Add(sec, "branches", 4 + 20 * u.branches.size());
            if (list) {
                r.Fixed(sec, "tail", u.tail);
                budget.Add(sec, "tail", 24);
            } else if (r.Has(sec, "tail")) {
                r.Fail(sec, "tail", "only units of the second list have a tail");
            }
        }
    }
    // A unit section past the count would be ignored without a word.
    for (auto &sec : r.ini_.Sections()) {
        std::string low = Lower(Trim(sec));
        for (int list = 0; list < 2; ++list) {
            const std::string prefix = name + " " + lists[list] + " ";
            if (low.compare(0, prefix.size(), prefix) != 0) continue;
            size_t count = (list ? d.second : d.first).size();
            std::string n = low.substr(prefix.size());
            size_t unit = 0;
            auto res = std::from_chars(n.data(), n.data() + n.size(), unit);
            // The round trip through to_string rejects forms such as "01" or "+1"; a unit of 0, or
            // one past the count, fails as well. For example, with first = 2, a section [ac first
            // 3] fails here.
            if (res.ec != std::errc() || res.ptr != n.data() + n.size() || std::to_string(unit) != n || unit < 1 ||
                unit > count)
                r.Fail(sec, "", "no such unit: [" + name + "] " + lists[list] + " is " + std::to_string(count));
        }
    }
}

// Direct-current and environment data, all in [name].
void ReadDc(Reader &r, const std::string &name, DcData &d, const std::string &what) {
    r.Real(name, "version", d.version, -kFloatMax, kFloatMax);
    FrameBudget budget(r, what);
    budget.Add(name, "version", 4 * 7);
    r.Groups(name, "groups", d.groups);
    // Each group is 4 floats, so 16 bytes, plus a 4-byte count; the mid array of 3 floats adds 12
    // bytes.
    budget.Add(name, "groups", 4 + 16 * d.groups.size());
    r.Fixed(name, "mid", d.mid);
    budget.Add(name, "mid", 12);
    r.List(name, "singles", d.singles, -kFloatMax, kFloatMax, kMaxInfo / 4);
    budget.Add(name, "singles", 4 + 4 * d.singles.size());
    r.Groups(name, "pairs", d.pairs);
    budget.Add(name, "pairs", 4 + 8 * d.pairs.size());
    r.List(name, "bytes", d.bytes, 0, 255, 255);  // counted by one byte
    budget.Add(name, "bytes", 1 + d.bytes.size());
}

// Returns null, with the ini's own error in the message, when the file cannot be read.
std::unique_ptr<kit::IniFile> OpenIni(const std::string &path, std::string *error) {
    auto ini = std::make_unique<kit::IniFile>(path);
    if (!ini->Exists()) {
        if (error) *error = "cannot read scenario file " + ini->Error();
        return nullptr;
    }
    return ini;
}

}  // namespace

// Keys are applied in order and each one leaves its default when absent. The clock is set first so
// that the default state and any rebuilt history are stamped with it.
bool LoadQelScenario(const std::string &path, QelDevice &device, int64_t nowMs, std::string *error) {
    auto ini = OpenIni(path, error);
    if (!ini) return false;
    Reader r(*ini, path, error);
    QelState &s = device.State();
    if (r.Has("device", "clock")) {
        std::string t = r.Text("device", "clock", "");
        int y, mo, d, h, mi, sec;
        // A parse gives six fields that ValidDateTime must accept together, so "2024-02-30
        // 10:00:00" fails even though sscanf reads all six fields.
        if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) != 6 ||
            !ValidDateTime(y, mo, d, h, mi, sec)) {
            r.Fail("device", "clock", "\"" + t + "\" is not yyyy-mm-dd hh:nn:ss");
        } else {
            device.SetClock(ToSeconds({y, mo, d, h, mi, sec, 0, 1}));
        }
    }
    // The built-in history was stamped with the host's clock: restamp it.
    DefaultQelState(s, device.ClockSeconds());
    r.Int("device", "address", s.address, 1, 254);
    if (r.Has("device", "version")) {
        // Written as on the line: 20 means VER 0x20.
        std::string t = r.Text("device", "version", "");
        uint8_t v;
        // Exactly two hex digits are accepted, in either case; "2a" gives 0x2A, while "2" and
        // "0x2a" fail.
        if (t.size() != 2 || !std::isxdigit(static_cast<unsigned char>(t[0])) ||
            !std::isxdigit(static_cast<unsigned char>(t[1]))) {
            r.Fail("device", "version", "\"" + t + "\" is not two hex digits");
        } else {
            v = static_cast<uint8_t>(std::stoi(t, nullptr, 16));
            s.version = v;
        }
    }
    r.Int("device", "data_flag", s.dataFlag, 0, 255);
    r.Int("device", "report_table", s.reportTable, 1, 10);
    r.Int("device", "move_per_poll", s.movePerPoll, 0, 1);
    // Each key is a channel number and its value a serial of 1 to 64 characters without commas; a
    // repeated channel overwrites the earlier serial.
    for (auto &key : ini->Keys("special")) {
        double channel = 0;
        std::string serial = r.Text("special", key, "");
        if (!r.Number(key, channel) || channel != std::floor(channel) || channel < 0 || channel > 9999)
            r.Fail("special", key, "is not a channel number from 0 to 9999");
        else if (serial.empty() || serial.size() > 64 || serial.find(',') != std::string::npos)
            r.Fail("special", key, "\"" + serial + "\" is not a value of 1 to 64 characters without \",\"");
        else
            s.ds18b20[static_cast<int>(channel)] = serial;
    }
    r.List("analog", "values", s.analog, -1e6, 1e6, 255, true);
    // The base is copied after the read, so it matches the scenario's values, or the defaults when
    // the key is absent.
    s.analogBase = s.analog;
    r.Real("analog", "scale", s.analogScale);
    r.Real("analog", "drift", s.drift);
    r.List("switch", "values", s.switches, 0, 255, 255);
    r.List("alarm", "values", s.alarms, 0, 255, 2000);
    int outputs = static_cast<int>(s.outputs.size());
    r.Int("switch", "outputs", outputs, 1, 255);
    // The output list grows or shrinks to the count; outputs past the old size take their default
    // value.
    s.outputs.resize(outputs);
    r.List("energy", "values", s.energy, -1e9, 1e9, 255);
    r.List("power", "hourly", s.power.hourly, 0, 1e6, 250);
    r.List("params", "int", s.intParams, 0, 65535, 1000);
    r.List("params", "ulong", s.ulongParams, -2147483647.0, 2147483647.0, 500);
    r.List("params", "unified_analog", s.unifiedAnalog, -32767, 32767, 1000);
    r.List("params", "unified_switch", s.unifiedSwitch, 0, 255, 2000);
    // For example, 1000 unified_analog values and 48 unified_switch values give 4 + 2000 + 48 =
    // 2052 bytes, which fails.
    if (4 + 2 * s.unifiedAnalog.size() + s.unifiedSwitch.size() > 2047)
        r.Fail("params", "unified_switch", "unified_analog and unified_switch do not fit one frame");
    r.List("params", "long_float", s.longFloats, -3.4e38, 3.4e38, 500);
    if (r.Has("params", "periods")) {
        // The defaults go as soon as the key is present; periods read before a bad one stay, and a
        // sixth period fails.
        s.periods.clear();
        for (auto &p : SplitList(r.Text("params", "periods", ""))) {
            int a, b, c, d;
            if (std::sscanf(p.c_str(), "%d:%d-%d:%d", &a, &b, &c, &d) != 4 || a < 0 || a > 23 || c < 0 || c > 23 ||
                b < 0 || b > 59 || d < 0 || d > 59 || s.periods.size() >= 5) {
                r.Fail("params", "periods", "\"" + p + "\" is not hh:nn-hh:nn (at most five)");
                break;
            }
            s.periods.push_back({uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)});
        }
    }
    for (int i = 0; i < 15; ++i) {
        // Fifteen sections are read, named "sub" followed by two hex digits for 0x81 through 0x8F.
        const std::string sec = "sub " + kit::ByteToHex2(static_cast<uint8_t>(0x81 + i));
        r.Int(sec, "flag", s.sub[i].flag, 0, 255);
        r.List(sec, "floats", s.sub[i].floats, -3.4e38, 3.4e38, 255);
        r.List(sec, "bytes", s.sub[i].bytes, 0, 255, 255);
    }
    // The last argument names the reply in frame budget messages.
    ReadAc(r, "ac", s.ac, "0x51");
    ReadDc(r, "dc", s.dc, "0x52");
    ReadAc(r, "meter ac", s.meterAc, "0x53");
    ReadDc(r, "meter dc", s.meterDc, "0x54");
    r.Int("meter", "flag", s.meter.flag, 0, 255);
    r.List("meter", "values", s.meter.values, -3.4e38, 3.4e38, 255);
    for (auto &key : ini->Keys("tables")) {
        std::string name = key;
        // Table names are stored in upper case, so keys that differ only in case fill the same
        // table.
        for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        s.tables[name] = SplitList(r.Text("tables", key, ""));
    }
    size_t capacity = s.historyCapacity;
    r.Int("history", "capacity", capacity, 1, 100000);
    s.historyCapacity = capacity;
    r.Int("history", "interval_s", s.historyIntervalS, 0, 86400 * 31);
    if (r.Has("history", "count")) {
        int count = 0;
        r.Int("history", "count", count, 0, 100000);
        s.history.clear();
        s.nextSeq = 1;
        int64_t now = device.ClockSeconds();
        int step = s.historyIntervalS > 0 ? s.historyIntervalS : 900;
        // Rebuilds the history by stepping the clock back and recording. With count 3 and an
        // interval of 600, records fall at now - 1800, now - 1200 and now - 600; with an interval
        // of 0 the step is 900 seconds.
        for (int i = count; i >= 1; --i) {
            device.SetClock(now - int64_t(i) * step);
            device.RecordHistory();
        }
        device.SetClock(now);
        // Both sequence numbers point at the oldest kept record, or at nextSeq when there are
        // none.
        s.readSeq = s.spanSeq = s.history.empty() ? s.nextSeq : s.history.front().seq;
    }
    while (s.history.size() > s.historyCapacity) s.history.pop_front();
    s.nextRecordAt = device.ClockSeconds() + s.historyIntervalS;
    int driftMs = 0, reportMs = 0;
    r.Int("device", "drift_ms", driftMs, 0, 86400000);
    r.Int("device", "report_ms", reportMs, 0, 86400000);
    // Intervals are set even if a key failed; the false return below still rejects the scenario.
    device.SetDriftInterval(driftMs, nowMs);
    device.SetReportInterval(reportMs, nowMs);
    if (!r.ok) return false;
    return ReadFaults(r, device);
}

bool LoadHv27Scenario(const std::string &path, Hv27Device &device, int64_t nowMs, std::string *error) {
    auto ini = OpenIni(path, error);
    if (!ini) return false;
    Reader r(*ini, path, error);
    Hv27State &s = device.State();
    r.Int("device", "address", s.address, 0, 255);
    r.Int("device", "status", s.status, 0, 255);
    // The range limits match a signed 16-bit word read in hundredths.
    r.List("analog", "values", s.analog, -327.68, 327.67, 500);
    r.List("switch", "values", s.switches, 0, 255, 1000);
    // 0x46 sends these x10 as signed 16-bit words.
    r.Real("aircon", "return", s.returnTemp, -3276.8, 3276.7);
    r.Real("aircon", "supply", s.supplyTemp, -3276.8, 3276.7);
    r.Real("aircon", "humidity", s.humidity, -3276.8, 3276.7);
    r.Real("aircon", "set_temp", s.setTemp, -3276.8, 3276.7);
    r.Real("aircon", "set_humidity", s.setHumidity, 0, 100);
    int running = s.running ? 1 : 0;
    r.Int("aircon", "running", running, 0, 1);
    r.List("aircon", "states", s.states, 0, 255, 11);
    // The first state byte is the running flag the unit sends.
    if (r.Has("aircon", "states") && !s.states.empty()) {
        if (s.states[0] > 1) {
            r.Fail("aircon", "states",
                   "the first byte is the running flag, 0 or 1, not " + std::to_string(s.states[0]));
        } else if (r.Has("aircon", "running") && s.states[0] != running) {
            r.Fail("aircon", "running",
                   std::to_string(running) + " disagrees with the first byte of states, " +
                       std::to_string(s.states[0]));
        } else {
            running = s.states[0];
        }
    }
    s.running = running != 0;
    // Pads to 11 bytes with zeros and puts the final running flag in the first byte, so the state
    // bytes always start with the flag.
    s.states.resize(11, 0);
    s.states[0] = static_cast<uint8_t>(running);
    int driftMs = 0;
    r.Int("device", "drift_ms", driftMs, 0, 86400000);
    device.SetDriftInterval(driftMs, nowMs);
    if (!r.ok) return false;
    return ReadFaults(r, device);
}

}  // namespace devsim
