// _ComposeCodeStr through the library boundary. Expected frames are built
// here from their header and INFO with an independent LENGTH and CHKSUM.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qellib.h"

namespace {

class QelCompose : public ::testing::Test {
protected:
    void SetUp() override { TestClock::Install(); }  // Sat 2026-12-12 14:05:09
    void TearDown() override { TestClock::Uninstall(); }
    QelLib &q = QelLib::Get();
};

// The default template values of a command, with address 1.
std::vector<double> Defaults(int code) {
    std::vector<double> p(static_cast<size_t>(QelLib::Get().GetCodeParamCount(code)) + 1, 0.0);
    p[0] = 1;
    const std::string t = QelLib::Get().Template(code);
    size_t n = 1, at = 0;
    while ((at = t.find('=', at)) != std::string::npos) {
        p[n++] = std::stod(t.substr(at + 1));
        ++at;
    }
    return p;
}

TEST_F(QelCompose, KnownVectors) {
    EXPECT_EQ(q.Compose(1000, {1, 20}), "~200190420000FDAE\r");
    EXPECT_EQ(q.Compose(2000, {1, 20, 1, 1}), "~20019045C0040101FCD2\r");
}

TEST_F(QelCompose, EveryCommandByTable) {
    struct Case {
        int code;
        std::vector<double> params;
        const char *head;  // VER ADR CID1 CID2
        std::string info;
    };
    const Case cases[] = {
        {1001, {1, 20}, "20019043", ""},
        {1005, {3, 20}, "200390F3", ""},
        {1007, {1, 20}, "20019041", ""},
        {1009, {1, 20, 1}, "200190E1", ""},
        {1018, {1, 20, 10}, "200190E1", ""},
        // Record flag 65522 carries the two dates, year within the century.
        {1006, {1, 20, 3, 65522, 0, 2012, 1, 1, 2013, 2, 28}, "20019040", "03FFF200000C0101000D021C"},
        // Any other flag carries the current date and time, Monday first.
        {1006, {1, 20, 0, 65521, 2, 2012, 1, 1, 2012, 1, 31}, "20019040", "00FFF10207EA0C0C060E0509"},
        {1008, {1, 20, 64}, "200190FC", "34302C"},
        {2001, {1, 20, 3, -1}, "200190F0", "03FFFF"},
        {2003, {1, 20, 2.9}, "200190E3", "02"},
        {2004, {5, 20}, "20FF9050", ""},
        {2007, {1, 20, 1, 70000}, "20019061", "000100011170"},
        {2009, {1, 20, 2008, 1, 2, 3, 12, 30, 59}, "2001904E", "07D80102030C1E3B"},
        // Count 4: a packed date and time, Sunday first (2024-01-15 is a Monday).
        {2009, {1, 20, 0, 20240115123045, 0}, "2001904E", "07E8010F020C1E2D"},
        // An impossible packed date falls back to now (a Saturday: 7).
        {2009, {1, 20, 0, 20241315000000, 0}, "2001904E", "07EA0C0C070E0509"},
        {2010, Defaults(2010), "200190F2", "00"},
        {2011, {1, 20, 12, 3.5}, "20019030", "31322C332E3500"},
        {2011, {1, 20, 1, -0.25}, "20019030", "312C2D302E323500"},
        {2014, {1, 20, 1}, "200190FC", "312C"},
        {2015, {1, 20, 129}, "200190FC", "3132392C"},
        {2016, {1, 20}, "20019081", ""},
        {2030, {1, 20}, "2001908F", ""},
        {2034, {1, 20}, "20019054", ""},
        {3000, {1, 20, 1, 0}, "2001D0EE", "0100"},
        {3001, {7, 20, 2, 1}, "2007D0E6", "0201"},
        {3002, {1, 20}, "20019071", "20261212140509"},
        {3003, {1, 20}, "20019072", "19500101223344"},
        {3004, {1, 20}, "20019073", ""},
        {3005, {1, 20}, "20019055", ""},
        // Unknown code: default header, CID2 00, no INFO.
        {4000, {1, 20, 5}, "20019000", ""},
        {1999, {2, 21}, "21029000", ""},
        // Version as decimal digits read as hex.
        {1000, {1, 9}, "09019042", ""},
        {1000, {300, 21}, "212C9042", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(q.Compose(c.code, c.params), Frame(c.head, c.info)) << c.code << " " << c.info;
}

TEST_F(QelCompose, TimePeriodList) {
    std::vector<double> p = Defaults(2010);
    p[2] = 8, p[3] = 0, p[4] = 18, p[5] = 30;  // first period; second starts at 255
    EXPECT_EQ(q.Compose(2010, p), Frame("200190F2", "010800121E"));
    for (int k = 0; k < 20; ++k) p[2 + k] = k;
    EXPECT_EQ(q.Compose(2010, p), Frame("200190F2", "05000102030405060708090A0B0C0D0E0F10111213"));
    p[14] = 255;  // the fourth period ends the list
    EXPECT_EQ(q.Compose(2010, p), Frame("200190F2", "03000102030405060708090A0B"));
}

TEST_F(QelCompose, UnifiedConfiguration) {
    std::vector<double> p = Defaults(2005);
    p[2] = 2, p[3] = 1, p[4] = 2, p[103] = 1, p[104] = 1;
    EXPECT_EQ(q.Compose(2005, p), Frame("200190FA", "000200010002000101"));

    // The full default template: 100 words and 200 bytes.
    std::string info = "0064";
    for (int i = 0; i < 100; ++i) info += "0001";
    info += "00C8";
    for (int i = 0; i < 200; ++i) info += "01";
    EXPECT_EQ(q.Compose(2005, Defaults(2005)), Frame("200190FA", info));

    // Counts beyond what the array carries are lowered to what is sent,
    // never read from past the array.
    EXPECT_EQ(q.Compose(2005, {1, 20, 100, 7}), Frame("200190FA", "000100070000"));
    EXPECT_EQ(q.Compose(2005, {1, 20, -1, 7}), Frame("200190FA", "00000000"));
}

TEST_F(QelCompose, StringParameters) {
    std::vector<double> p = Defaults(2013);
    p[2] = 2, p[3] = 7, p[4] = 10;
    EXPECT_EQ(q.Compose(2013, p), Frame("200190FB", "0002372C31302C"));
    EXPECT_EQ(q.Compose(2013, {1, 20, 5, 1.5}), Frame("200190FB", "0001312E352C"));

    // Huge values would overflow the 12-bit LENID: the count shrinks to
    // the values that fit.
    p = Defaults(2013);
    p[2] = 300;
    for (size_t i = 3; i < p.size(); ++i) p[i] = 1e15;
    const std::string frame = q.Compose(2013, p);
    const int lenid = std::stoi(frame.substr(9, 4), nullptr, 16) & 0xFFF;
    EXPECT_EQ(static_cast<int>(frame.size()), lenid + 18);
    const int sent = std::stoi(frame.substr(13, 4), nullptr, 16);
    EXPECT_EQ(sent, (4095 - 4) / 34);  // "1" and 15 zeros, as hex, and the comma
    EXPECT_EQ(frame, Frame("200190FB", frame.substr(13, static_cast<size_t>(lenid))));
}

TEST_F(QelCompose, OddParameterArrays) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and infinities become defined low bits; a null array reads as zeros.
    EXPECT_EQ(q.Compose(2001, {nan, 20, inf, -inf}), Frame("200090F0", "FF0000"));
    int length = -1;
    char text[MONPROTO_TEXT_BUFFER];
    q.ComposeCodeStr(2000, 3, nullptr, &length, text);
    EXPECT_EQ(std::string(text), Frame("00009045", "0000"));
    EXPECT_EQ(length, 22);
    // A count below the template's: missing values are 0.
    EXPECT_EQ(q.Compose(2000, {1, 20}), Frame("20019045", "0000"));
}

}  // namespace
