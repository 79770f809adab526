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
// Bytes that pair up as GBK does (ASCII, or a lead byte 0x81..0xFE and a
// trail byte 0x40..0xFE but 0x7F).
bool IsValidGbk(std::string_view bytes);
// Whether bytes of unknown encoding are GBK: anything that is not UTF-8, and
// UTF-8 that has no character of three or more bytes but pairs up as GBK
// (short GBK texts often form valid two-byte UTF-8). Pure ASCII counts as GBK.
bool LooksLikeGbk(std::string_view bytes);
// Text of unknown encoding as UTF-8, by LooksLikeGbk.
std::string AnyToUtf8(std::string_view bytes);

}  // namespace kit
