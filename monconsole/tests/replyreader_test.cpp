// The reply reader every page decoder reads through: header fields, and
// INFO reads that fail, rather than guess, when a field is missing or not hex.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kit/frame.h"
#include "replyreader.h"

using console::Reply;
using console::ReplyReader;

namespace {

// Frame builds a frame through kit::ComposeFrame with the version "21" and CID1 0xD0 fixed, so
// each test varies only the address, the return code and the INFO.
QByteArray Frame(int adr, int rtn, const std::string &info) {
    return QByteArray::fromStdString(kit::ComposeFrame("21", static_cast<uint8_t>(adr), 0xD0, static_cast<uint8_t>(rtn), info));
}

}  // namespace

TEST(ReplyReader, HeaderAndInfoFromAFrameAndFromTheQueuesBytes) {
    const QByteArray frame = Frame(0x2A, 0x04, "0102A0FF");
    // The same frame as raw bytes: 21, 2A, D0 and 04 for the header, then C008, whose low three
    // hex digits give LenId 8 (the eight INFO characters), then the INFO.
    const QByteArray bytes = QByteArray::fromHex("212AD004" "C008" "0102A0FF");
    // A reader made from the frame's text and one made by FromBytes must give identical fields.
    for (ReplyReader r : {ReplyReader(frame), ReplyReader::FromBytes(bytes)}) {
        EXPECT_EQ(r.Ver(), 0x21);
        EXPECT_EQ(r.Adr(), 0x2A);
        EXPECT_EQ(r.Cid1(), 0xD0);
        EXPECT_EQ(r.Rtn(), 0x04);
        EXPECT_EQ(r.LenId(), 8);
        EXPECT_EQ(r.Info(), QByteArray("0102A0FF"));
        EXPECT_EQ(r.InfoBytes(), 4);
        // Word(1) joins INFO bytes 1 and 2, "02" then "A0", high byte first, which gives 0x02A0.
        EXPECT_EQ(r.Word(1), 0x02A0);
        EXPECT_TRUE(r.Ok());
    }
    // The static Reply helpers read the same fields straight from a frame, without a reader.
    EXPECT_EQ(Reply::Adr(frame), 0x2A);
    EXPECT_EQ(Reply::Rtn(frame), 0x04);
    EXPECT_EQ(Reply::Info(frame), QByteArray("0102A0FF"));

    // Not a frame: no INFO, and no field from characters that are not hex.
    ReplyReader cut(QByteArray("~21GG"));
    // The version still reads from the "21" after the start mark, but the address characters "GG"
    // are not hex, so Adr gives -1, and Rtn, with nothing left to read, also gives -1.
    EXPECT_EQ(cut.Ver(), 0x21);
    EXPECT_EQ(cut.Adr(), -1);
    EXPECT_EQ(cut.Rtn(), -1);
    EXPECT_TRUE(cut.Info().isEmpty());
    // A single byte holds only the version, so there is no address to read.
    EXPECT_EQ(ReplyReader::FromBytes(QByteArray("\x21", 1)).Adr(), -1);
}

TEST(ReplyReader, ReadsFailWhenTheFieldIsMissingOrNotHex) {
    struct Case {
        const char *what;
        const char *info;
        std::function<double(ReplyReader &)> read;
        double value;  // NaN: the read's failure value is not a number
        bool ok;
    };
    // Each case builds a reader from INFO alone. A failed integer read gives -1, a failed Float
    // gives NaN, and failed byte reads give an empty result; Ok() then tells whether any read
    // failed.
    const Case cases[] = {
        {"byte", "00FF", [](ReplyReader &r) { return r.Byte(1); }, 255, true},
        {"two spaces are 255", "  ", [](ReplyReader &r) { return r.Byte(0); }, 255, true},
        {"byte past INFO", "00FF", [](ReplyReader &r) { return r.Byte(2); }, -1, false},
        {"byte before INFO", "00FF", [](ReplyReader &r) { return r.Byte(-1); }, -1, false},
        {"byte not hex", "0XFF", [](ReplyReader &r) { return r.Byte(0); }, -1, false},
        {"half a byte", "00F", [](ReplyReader &r) { return r.Byte(1); }, -1, false},
        {"word, big-endian", "12AB", [](ReplyReader &r) { return r.Word(0); }, 0x12AB, true},
        {"word half there", "12", [](ReplyReader &r) { return r.Word(0); }, -1, false},
        {"word, low byte not hex", "12G4", [](ReplyReader &r) { return r.Word(0); }, -1, false},
        {"four bytes", "FFFFFFFF", [](ReplyReader &r) { return double(r.Number(0, 4)); }, 4294967295.0, true},
        {"five bytes is no number", "0000000000", [](ReplyReader &r) { return double(r.Number(0, 5)); }, -1, false},
        {"float, lowest byte first", "0000C0BF", [](ReplyReader &r) { return r.Float(0); }, -1.5, true},
        {"float not hex", "XYZ0803F", [](ReplyReader &r) { return r.Float(0); }, NAN, false},
        {"float cut short", "0000C0", [](ReplyReader &r) { return r.Float(0); }, NAN, false},
        {"bytes", "41422C", [](ReplyReader &r) { return double(r.Bytes(0, 3) == "AB,"); }, 1, true},
        {"bytes past INFO", "4142", [](ReplyReader &r) { return double(r.Bytes(1, 2).size()); }, 0, false},
        {"all bytes, odd length", "41424", [](ReplyReader &r) { return double(r.AllBytes().size()); }, 0, false},
        {"all bytes, a pair not hex", "41G2", [](ReplyReader &r) { return double(r.AllBytes().size()); }, 0, false},
        {"GBK text", "C4E3BAC3", [](ReplyReader &r) { return double(r.Gbk(0, 4) == QStringLiteral("你好")); }, 1, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ReplyReader r = ReplyReader::FromInfo(k.info);
        const double v = k.read(r);
        // NaN never compares equal, so an expected NaN is checked with isnan instead.
        if (std::isnan(k.value)) EXPECT_TRUE(std::isnan(v)) << v;
        else EXPECT_EQ(v, k.value);
        EXPECT_EQ(r.Ok(), k.ok);
    }
}

TEST(ReplyReader, AFailureStaysWhileLaterReadsStillAnswer) {
    // In "01GG03" only the middle byte is bad, so bytes 0 and 2 still read.
    ReplyReader r = ReplyReader::FromInfo("01GG03");
    EXPECT_EQ(r.Byte(0), 1);
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.Byte(1), -1);
    EXPECT_EQ(r.Byte(2), 3);
    EXPECT_TRUE(r.Failed()) << "one bad field fails the reply";
    // Has reports whether bytes are there and does not mark the reply failed. Of the three bytes,
    // index 2 exists, but two bytes from index 2 and index 3 do not.
    EXPECT_TRUE(r.Has(2) && !r.Has(2, 2) && !r.Has(3)) << "Has only looks";
    // Text replies: INFO characters as they came.
    EXPECT_EQ(ReplyReader::FromInfo("V1.0").Chars(1, 3), QStringLiteral("1.0"));
}
