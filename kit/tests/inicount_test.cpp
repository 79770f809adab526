/*
 * Tests ReadIniCount, which reads a list's Count key from an IniFile and clamps it. A number above
 * max, or above the numbered keys actually present, becomes the smaller of the two. A negative or
 * non-numeric value becomes 0. The function returns the clamped value together with a message that
 * starts with the given file label, section and key whenever the stored text was out of range or
 * not a number. It also tests IniValueLabel's shortening of long values. Each case rewrites the
 * same temporary file before it is read.
 */
#include "kit/inicount.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(IniCount, BoundsTheStoredCountAndSaysWhy) {
    const fs::path file = fs::temp_directory_path() / ("inicount-" + std::to_string(::getpid()) + ".ini");
    struct Case {
        const char *stored;  // the Count line; nullptr for none
        int keys;            // numbered keys present beside it
        int max;
        int value;
        const char *error;  // a part of the message; "" for none
    };
    // For example, Count=2147483647 with 300 keys and max 255 gives 255 and a range message. The
    // oversized decimal with max 10 and 3 keys gives 3. Count=1000 with 3 keys gives 3 with no
    // message, because only too large for max is reported.
    const Case cases[] = {
        {nullptr, 3, 10, 0, ""},
        {"Count=", 3, 10, 0, ""},
        {"Count=3", 3, 10, 3, ""},
        {"Count= +2 ", 3, 10, 2, ""},
        {"Count=2147483647", 300, 255, 255, "[L] Count=2147483647 超出范围（最多 255）"},
        {"Count=99999999999999999999999", 3, 10, 3, "超出范围（最多 10）"},
        {"Count=-1", 3, 10, 0, "[L] Count=-1 超出范围"},
        {"Count=-99999999999999999999999", 3, 10, 0, "超出范围"},
        {"Count=12abc", 20, 100, 0, "[L] Count=12abc 不是有效的数字"},
        {"Count=\x01\x02\xff\xfe", 3, 10, 0, "[L] Count=??"},
        // More than the section holds: only what is there is worked on.
        {"Count=1000", 3, 100000, 3, ""},
    };
    for (const Case &c : cases) {
        {
            std::ofstream out(file, std::ios::binary);
            out << "[L]\n";
            if (c.stored) out << c.stored << "\n";
            for (int k = 1; k <= c.keys; ++k) out << k << "=v" << k << "\n";
        }
        const kit::IniFile f(file.string());
        const kit::IniCount got = kit::ReadIniCount(f, "Config.ini", "L", "Count", c.max);
        const char *what = c.stored ? c.stored : "(none)";
        EXPECT_EQ(got.value, c.value) << what;
        if (*c.error) {
            // rfind at position 0 is a prefix test: the message must begin with the label passed
            // in, then the section and the key.
            EXPECT_EQ(got.error.rfind("Config.ini [L] Count=", 0), 0u) << what;
            EXPECT_NE(got.error.find(c.error), std::string::npos) << what << " -> " << got.error;
        } else {
            EXPECT_EQ(got.error, "") << what;
        }
    }
    fs::remove(file);
}

TEST(IniCount, LabelsShortenLongValuesWithoutSplittingACharacter) {
    // The value is 39 ASCII bytes followed by three-byte UTF-8 characters. The expected label
    // keeps only the 39 bytes and an ellipsis, so the first multibyte character is dropped whole
    // rather than cut through.
    const std::string label = kit::IniValueLabel("a.ini", "S", "K", std::string(39, 'x') + "通道通道");
    EXPECT_EQ(label, "a.ini [S] K=" + std::string(39, 'x') + "…");
}

}  // namespace
