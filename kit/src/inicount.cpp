/*
 * Reads a list's element count from an INI key, bounds it by a maximum and by the entries the
 * section actually holds, and returns it with a translated error for out-of-range or non-numeric
 * text. IniValueLabel names the offending entry in those messages and shortens its value for
 * display.
 */
#include "kit/inicount.h"

#include "kit/translate.h"

#include <algorithm>
#include <charconv>

namespace kit {

std::string IniValueLabel(const std::string &file, const std::string &section, const std::string &key,
                          const std::string &value) {
    constexpr size_t kShown = 40;
    std::string shown;
    for (size_t i = 0; i < value.size() && shown.size() < kShown; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Control characters become '?' so the label stays on one line; the 40-character limit
        // counts bytes, not characters.
        shown += c < 0x20 || c == 0x7F ? '?' : value[i];
    }
    // Never end inside a UTF-8 sequence.
    if (shown.size() < value.size()) {
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
        shown += "…";
    }
    return file + " [" + section + "] " + key + "=" + shown;
}

IniCount ReadIniCount(const IniFile &f, const std::string &file, const std::string &section, const std::string &key,
                      int max) {
    IniCount c;
    if (!f.Has(section, key)) return c;
    const std::string raw = f.Read(section, key, "");
    size_t b = raw.find_first_not_of(" \t");
    const size_t e = raw.find_last_not_of(" \t");
    const std::string text = b == std::string::npos ? std::string() : raw.substr(b, e - b + 1);
    if (text.empty()) return c;
    long long n = 0;
    // from_chars accepts a minus sign but not a plus, so a leading '+' is stepped over here.
    const char *first = text.data() + (text[0] == '+' ? 1 : 0);
    const char *last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    const std::string label = IniValueLabel(file, section, key, raw);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && end == last && (n < 0 || n > max))) {
        c.error = Format(translate("kit::IniCount", "%1 超出范围（最多 %2）"), {label, std::to_string(max)});
        // On overflow from_chars leaves n at 0, so the sign of the text chooses the bound. "+250"
        // with max 200 and a 20-digit number both become max; negative text becomes 0.
        if (n > max || (ec == std::errc::result_out_of_range && text[0] != '-')) n = max;
        else n = 0;
    } else if (ec != std::errc() || end != last) {
        c.error = Format(translate("kit::IniCount", "%1 不是有效的数字"), {label});
        return c;
    }
    // Each entry of the list is a key of its own beside the count: more
    // than the section holds names entries that are not there.
    const size_t keys = f.Keys(section).size() - 1;
    c.value = static_cast<int>(std::min<long long>(n, static_cast<long long>(keys)));
    return c;
}

}  // namespace kit
