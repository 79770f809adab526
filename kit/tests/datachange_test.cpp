/*
 * Tests time as hex and weekday numbers, hex and decimal conversions, and text replacement inside
 * a file. It also covers the owning list and byte array, and GBK and UTF-8 conversion and
 * detection. Expected values are written out directly against the code under test.
 */
#include "kit/datachange.h"
#include "kit/filesizelimit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/clock.h"
#include "kit/generallist.h"
#include "kit/textcodec.h"

namespace fs = std::filesystem;
using namespace kit;

namespace {
LocalTime SundayMorning() {
    LocalTime t;
    t.year = 2014;
    t.month = 6;
    t.day = 1;
    t.hour = 8;
    t.minute = 5;
    t.second = 9;
    t.dayOfWeek = DayOfWeek(2014, 6, 1);
    return t;
}
std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(Datachange, NowAsHexAndWeekday) {
    SetWallClock(&SundayMorning);
    EXPECT_EQ(NowAsHex(), "07DE060107080509");
    SetWallClock(nullptr);
    EXPECT_EQ(DayOfWeek(2014, 6, 2), 1);
    EXPECT_EQ(DayOfWeek(2000, 2, 29), 2);
    // With the real clock back, only the length of the hex time is fixed: 16 characters.
    EXPECT_EQ(NowAsHex().size(), 16u);
}

TEST(Datachange, Conversions) {
    EXPECT_EQ(HexToInt("FF"), 255);
    EXPECT_EQ(HexToInt("0a"), 10);
    // HexToInt gives -1 for empty input, a 0x prefix or any non-hex digit; letter case does not
    // matter.
    EXPECT_EQ(HexToInt(""), -1);
    EXPECT_EQ(HexToInt("0x10"), -1);
    EXPECT_EQ(HexToInt("1G"), -1);

    EXPECT_EQ(HexToFloat("0000803F"), 1.0);
    EXPECT_EQ(HexToFloat("000020C1"), -10.0);
    // A bad digit, or fewer than eight digits, makes HexToFloat return -1.0.
    EXPECT_EQ(HexToFloat("00008G3F"), -1.0);
    EXPECT_EQ(HexToFloat("803F"), -1.0);

    EXPECT_EQ(HexToChars("414243"), "ABC");
    EXPECT_EQ(HexToChars("4142ZZ43"), "C");  // a bad pair empties what came before
    EXPECT_EQ(CharsToHex("AB\x01"), "414201");
    EXPECT_EQ(CharsToHex(Utf8ToGbk("中")), "D6D0");

    struct Case {
        const char *in, *out;
    } cases[] = {{"654321", "0009FBF1"}, {"12", "0000000C"}, {"0", "00000000"},
                 {"4294967295", "FFFFFFFF"}, {"4294967296", "00000000"}, {"-1", "FFFFFFFF"},
                 {"12a", ""}, {"", ""}};
    // DecimalToHex8 gives eight uppercase hex digits: 654321 becomes 0009FBF1, 4294967296 wraps to
    // zero and -1 to FFFFFFFF. Non-digits or empty input give an empty string.
    for (const Case &c : cases) EXPECT_EQ(DecimalToHex8(c.in), c.out) << c.in;
}

TEST(Datachange, FileReplace) {
    fs::path p = fs::temp_directory_path() / ("clfile-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(p, std::ios::binary) << "[a] rest";
    // A successful replace rewrites the file with a CRLF line end. Text that is not found returns
    // false and leaves the file as it was.
    EXPECT_TRUE(ReplaceInFile(p.string(), "[a]", "[b]"));
    EXPECT_EQ(ReadFile(p), "[b] rest\r\n");
    EXPECT_FALSE(ReplaceInFile(p.string(), "[zz]", "[c]"));
    EXPECT_EQ(ReadFile(p), "[b] rest\r\n");
    {
        FileSizeLimit limit(4);  // the new text cannot be written: the old stays
        EXPECT_FALSE(ReplaceInFile(p.string(), "[b]", "[c]"));
    }
    EXPECT_EQ(ReadFile(p), "[b] rest\r\n");

    // TClFile works on the same path: AppendLine adds a CRLF line, and Delete removes the file.
    TClFile f(p.string());
    EXPECT_TRUE(f.AppendLine("more"));
    EXPECT_EQ(f.ReadAll(), "[b] rest\r\nmore\r\n");
    EXPECT_TRUE(f.Delete());
    EXPECT_FALSE(fs::exists(p));

    // A path in a missing folder reads as empty, and every change to it fails.
    TClFile bad("/nonexistent-dir/x.txt");
    EXPECT_EQ(bad.ReadAll(), "");
    EXPECT_FALSE(bad.AppendLine("x"));
    EXPECT_FALSE(bad.Replace("a", "b"));
}

namespace {
// Counts live instances, so the test sees the list destroy items on Delete, on Clear and when it
// goes away.
struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
    int value = 0;
};
int Counted::alive = 0;
}  // namespace

TEST(GeneralList, OwnsItsItems) {
    {
        TGeneralList<Counted> list;
        list.Add()->value = 1;
        list.Add()->value = 2;
        list.Add()->value = 3;
        EXPECT_EQ(Counted::alive, 3);
        // Removing index 1 shifts the third item down to it. Out-of-range indexes give null, and
        // Delete(9) does nothing.
        list.Delete(1);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Item(1)->value, 3);
        EXPECT_EQ(list.Item(2), nullptr);
        EXPECT_EQ(list.Item(-1), nullptr);
        list.Delete(9);
        EXPECT_EQ(Counted::alive, 2);
        list.Clear();
        EXPECT_EQ(Counted::alive, 0);
        // An item left in the list is freed when the list goes out of scope, bringing the count
        // back to zero.
        list.Add();
    }
    EXPECT_EQ(Counted::alive, 0);

    TGeneralArrays<unsigned char> bytes;
    const unsigned char abc[] = {'a', 'b', 'c'};
    bytes.Append(abc, 3);
    // Erase cuts the count down to what remains from the start index; a start past the end removes
    // nothing.
    bytes.Erase(1, 10);
    EXPECT_EQ(bytes.Size(), 1u);
    bytes.Erase(5, 1);
    EXPECT_EQ(bytes[0], 'a');
}

TEST(TextCodec, GbkRoundTripAndDetection) {
    EXPECT_EQ(Utf8ToGbk("返回码"), "\xB7\xB5\xBB\xD8\xC2\xEB");
    EXPECT_EQ(GbkToUtf8("\xB7\xB5\xBB\xD8\xC2\xEB"), "返回码");
    // An invalid GBK byte becomes '?', and conversion goes on with the next byte.
    EXPECT_EQ(GbkToUtf8("a\xFF" "b"), "a?b");
    EXPECT_TRUE(IsValidUtf8("温度"));
    EXPECT_FALSE(IsValidUtf8("\xB7\xB5"));
    EXPECT_FALSE(IsValidUtf8("\xE6\xB8"));  // cut short
    EXPECT_EQ(AnyToUtf8("\xCE\xC2\xB6\xC8"), "温度");
    EXPECT_EQ(AnyToUtf8("温度"), "温度");
    // Short GBK that forms valid two-byte UTF-8 ("值" is D6 B5) is still GBK.
    EXPECT_EQ(AnyToUtf8("\xD6\xB5=1"), "值=1");
    // A byte in the three-byte lead range marks valid text as UTF-8, so it is returned unchanged.
    EXPECT_EQ(AnyToUtf8("25\xC2\xB0\xE6\xB8\xA9"), "25°温");  // UTF-8 with a three-byte character
}
