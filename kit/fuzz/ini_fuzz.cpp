// Ini files come from users and other tools: any bytes must load, answer
// and save without harm. Writing one key changes that key's line only (or
// adds lines): every other line keeps its bytes, and the value reads back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/inifile.h"

namespace {

std::vector<std::string> Lines(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        std::string line(s.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        at = nl == std::string_view::npos ? s.size() : nl + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/kit_ini_fuzz_" + std::to_string(getpid()) + ".ini";
    const std::string_view raw(reinterpret_cast<const char *>(data), size);
    std::ofstream(path, std::ios::binary).write(raw.data(), static_cast<std::streamsize>(raw.size()));
    kit::IniFile ini(path);
    if (!ini.Exists()) return 0;
    for (const std::string &s : ini.Sections())
        for (const std::string &k : ini.Keys(s)) (void)ini.Read(s, k, "");
    ini.Write("Fuzz", "Key", "值=1");
    if (!ini.Save()) return 0;
    kit::IniFile again(path);
    if (again.Read("Fuzz", "Key", "") != "值=1") std::abort();
    std::stringstream saved;
    saved << std::ifstream(path, std::ios::binary).rdbuf();
    // The old lines, in order, inside the new ones; at most one differs.
    const std::vector<std::string> before = Lines(raw), after = Lines(saved.str());
    size_t missing = 0, j = 0;
    for (const std::string &line : before) {
        size_t k = j;
        while (k < after.size() && after[k] != line) ++k;
        if (k == after.size()) {
            ++missing;
        } else {
            j = k + 1;
        }
    }
    if (missing > 1) std::abort();
    return 0;
}
