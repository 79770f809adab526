// Ini files come from users and other tools: any bytes must load, answer
// and save without harm, and a file that reads without loss must keep a
// value written to it. (Bytes neither GBK nor UTF-8 can carry are saved as
// '?', which may change what the file reads as next time.)
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/inifile.h"
#include "kit/textcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = "/tmp/kit_ini_fuzz_" + std::to_string(getpid()) + ".ini";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    kit::IniFile ini(path);
    if (!ini.Exists()) return 0;
    for (const std::string &s : ini.Sections())
        for (const std::string &k : ini.Keys(s)) (void)ini.Read(s, k, "");
    ini.Write("Fuzz", "Key", "值=1");
    if (!ini.Save()) return 0;
    kit::IniFile again(path);
    std::string_view raw(reinterpret_cast<const char *>(data), size);
    if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);  // the reader drops a BOM
    const bool clean = kit::IsValidUtf8(raw) || kit::Utf8ToGbk(kit::GbkToUtf8(raw)) == raw;
    if (clean && again.Read("Fuzz", "Key", "") != "值=1") std::abort();
    return 0;
}
