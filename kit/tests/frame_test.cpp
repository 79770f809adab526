#include "kit/frame.h"

#include <gtest/gtest.h>

#include <string>

using namespace kit;

TEST(HexText, WritersAndVersion) {
    EXPECT_EQ(ByteToHex2(0x0A), "0A");
    EXPECT_EQ(ByteToHex2(0xFF), "FF");
    EXPECT_EQ(WordToHex4(0xC004), "C004");
    EXPECT_EQ(LongToHex8(0x0009FBF1), "0009FBF1");
    EXPECT_EQ(VersionToHex(20), "20");
    EXPECT_EQ(VersionToHex(21), "21");
    EXPECT_EQ(VersionToHex(9), "09");
    EXPECT_EQ(VersionToHex(0), "00");
}

TEST(HexText, PairParser) {
    struct Case {
        const char *pair;
        bool ok;
        int value;
    } cases[] = {
        {"  ", true, 255}, {"00", true, 0}, {"7e", true, 0x7E}, {"aF", true, 0xAF},
        {"1G", false, 0x33}, {" 1", false, 0x33}, {"G1", false, 0x33}, {"\r0", false, 0x33},
    };
    for (const Case &c : cases) {
        uint8_t out = 0x33;
        EXPECT_EQ(HexPairToByte(c.pair[0], c.pair[1], out), c.ok) << c.pair;
        EXPECT_EQ(out, c.value) << c.pair;
    }
}

TEST(Length, FieldAndNibbleChecksum) {
    struct Case {
        int lenid;
        const char *field;
    } cases[] = {{0, "0000"}, {4, "C004"}, {18, "D012"}, {0x06E, "C06E"}, {4095, "3FFF"}, {4096, "0000"}};
    for (const Case &c : cases) EXPECT_EQ(WordToHex4(LengthField(c.lenid)), c.field) << c.lenid;
    EXPECT_EQ(LengthChecksum(0x012), 0xD);
    // Read back, as the receivers do: a wrong nibble or a non-hex character is -1.
    const struct {
        const char *field;
        int lenid;
    } reads[] = {{"0000", 0}, {"C004", 4}, {"d012", 18}, {"3FFF", 4095}, {"D004", -1}, {"C00G", -1}, {"C 04", -1}};
    for (const auto &r : reads) EXPECT_EQ(ReadLengthField(r.field), r.lenid) << r.field;
}

TEST(Frame, ComposeKnownCommands) {
    // 1000 (read analog data, CID2 42) to address 1, version 20, no INFO.
    EXPECT_EQ(ComposeFrame(20, 1, 0x90, 0x42, ""), "~200190420000FDAE\r");
    // 2000 (remote control, CID2 45): output channel 1, channel type 1.
    EXPECT_EQ(ComposeFrame(20, 1, 0x90, 0x45, "0101"), "~20019045C0040101FCD2\r");
    EXPECT_EQ(FinishFrame("~20019045" "0101"), "~20019045C0040101FCD2\r");
    EXPECT_EQ(FinishFrame("~20019045" "0101", false), "~20019045C0040101FCD2");
}

// Frames of the same family published by others. The two Pylontech frames are
// the request and reply of the example in paragraph 5 of the Pylontech RS-232
// manual, as quoted in github.com/Interster/PylonTechBattery (README.md).
TEST(Frame, VerifyPublishedAndDamagedFrames) {
    struct Case {
        std::string frame;
        bool good;
    } cases[] = {
        {"~20014642E00201FD35\r", true},
        {"~20014600C06E11010F0D450D440D450D440D450D440D3E0D450D4A0D4A0D4B0D4A0D4A0D4A0D4A050BC30BC30BC30BCD0BCD0000"
         "C725BF6802C3500002E553\r",
         true},
        {"~200190420000FDAE\r", true},
        {"~200190420000fdae\r", true},   // lower-case CHKSUM
        {"~20014642E00201FD36\r", false},
        {"~20014642E00210FD35\r", true},  // a swap keeps the sum: why counts are bounded elsewhere
        {"~20014642E00201FD3G\r", false},
        {"~20014642E00201FD3\r", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VerifyFrameChecksum(c.frame.data(), static_cast<int>(c.frame.size())) == 0, c.good) << c.frame;
    EXPECT_NE(VerifyFrameChecksum("~\r", 2), 0);
    EXPECT_NE(VerifyFrameChecksum(nullptr, 0), 0);
}

TEST(Frame, GetBitsAndRtnTexts) {
    EXPECT_EQ(GetBits(0xA5, 7, 4), 0xA);
    EXPECT_EQ(GetBits(0xA5, 3, 0), 0x5);
    EXPECT_EQ(GetBits(0xA5, 0, 0), 1);
    EXPECT_EQ(GetBits(0xA5, 6, 5), 1);
    EXPECT_EQ(GetBits(0xA5, 2, 5), 0);  // reversed range: nothing
    EXPECT_EQ(RtnText(0x00), "");
    EXPECT_EQ(RtnText(0x02), "返回码：校验和不正确");
    EXPECT_EQ(RtnText(0x06), "返回码：无效数据");
    EXPECT_EQ(RtnText(0x80), "返回码：其他错误");
}

TEST(Frame, BytesHexRoundTrip) {
    const uint8_t bytes[] = {0x00, 0x7E, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 3), "007EFF");
    std::string out;
    EXPECT_TRUE(HexToBytes("007eFF", out));
    EXPECT_EQ(out, std::string("\x00\x7E\xFF", 3));
    EXPECT_FALSE(HexToBytes("0G", out));
    EXPECT_FALSE(HexToBytes("123", out));
}
