// Counts stored in ini files ("Count=12" over keys 1 ... 12) size loops and
// lists: a damaged or hostile file must not make them run for ever.
#pragma once
#include <string>

#include "kit/inifile.h"

namespace kit {

struct IniCount {
    int value = 0;      // 0 ... max, and never more than the keys the section holds
    std::string error;  // why the stored text was not taken as it is; empty when it was
};

// The count stored at section/key of f, read from the file named file (for
// the message). A missing key is 0 without a message; a text that is not a
// number, a negative number or one over max is a message naming the file,
// the section and the key. The count is also cut to the number of keys in the
// section, so the work it asks for stays in proportion to the file.
IniCount ReadIniCount(const IniFile &f, const std::string &file, const std::string &section, const std::string &key,
                      int max);

// "<file> [section] key=" and the stored value, shortened and with control
// bytes shown as '?', for messages about a value.
std::string IniValueLabel(const std::string &file, const std::string &section, const std::string &key,
                          const std::string &value);

}  // namespace kit
