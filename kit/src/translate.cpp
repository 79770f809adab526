/*
 * Keeps one process-wide translator and applies it in translate, returning the text unchanged when
 * none is set. Format fills %1 to %9 with its arguments.
 */
#include "kit/translate.h"

#include <atomic>
#include <vector>

namespace kit {

namespace {
std::atomic<TextTranslator> installed{nullptr};
}  // namespace

void SetTextTranslator(TextTranslator translator) { installed.store(translator); }

std::string translate(const char *context, const char *text) {
    const TextTranslator t = installed.load();
    return t ? t(context, text) : std::string(text);
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
    const std::vector<std::string_view> a(args);
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Example: Format("%1 of %3", {"x"}) gives "x of %3". A number past the arguments, or %0,
        // stays as written.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t n = static_cast<size_t>(pattern[i + 1] - '1');
            if (n < a.size()) {
                out += a[n];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace kit
