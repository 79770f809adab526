// GBK <-> UTF-8 at the edges: the device line, the library boundary and
// the ini files carry GBK; everything inside is UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace kit {

// Invalid input bytes become '?'; never throws.
std::string Utf8ToGbk(std::string_view utf8);
std::string GbkToUtf8(std::string_view gbk);
bool IsValidUtf8(std::string_view bytes);
// Valid UTF-8 is taken as UTF-8, anything else as GBK.
std::string AnyToUtf8(std::string_view bytes);

}  // namespace kit
