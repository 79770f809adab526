/*
 * Checks that ParseCtrlParam reads the channel from the first comma-separated value, an integer
 * command from the second, and numbers from later values into field[], and that it returns no
 * value for text that is not a well-formed request.
 */
#include "ctrlparam.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ctrlqueue::detail::ParseCtrlParam;

// field[k] holds the k-th value counting from 1. For "101,2000,3,,1,,1," that gives field[3]=3,
// field[5]=1, field[6]=0 from the empty sixth value, and field[7]=1. Spaces, signs, decimals and
// long digit runs are accepted in the numeric values.
TEST(CtrlParam, Fields) {
    struct Case {
        const char *text;
        long long channel;
        int command;
        double f3, f5, f6, f7;
    } cases[] = {
        {"101,2000,3,,1,,1,", 101, 2000, 3, 1, 0, 1},
        {"101,2000,3,,1,,1", 101, 2000, 3, 1, 0, 1},             // last comma missing
        {"101,2000,3,x,1,2,1,8,9,", 101, 2000, 3, 1, 2, 1},      // field 4 unread, extra fields ignored
        {" 101 , 2009 ,7,,  5,,20261212150000,", 101, 2009, 7, 5, 0, 20261212150000.0},
        {"101,2000,-2.5,,+1,,1.25,", 101, 2000, -2.5, 1, 0, 1.25},
        {"101,1000", 101, 1000, 0, 0, 0, 0},                      // short: missing fields are 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        auto p = ParseCtrlParam(c.text);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->channel, c.channel);
        EXPECT_EQ(p->command, c.command);
        EXPECT_DOUBLE_EQ(p->field[3], c.f3);
        EXPECT_DOUBLE_EQ(p->field[5], c.f5);
        EXPECT_DOUBLE_EQ(p->field[6], c.f6);
        EXPECT_DOUBLE_EQ(p->field[7], c.f7);
    }
}

// Rejected cases: empty text, an empty channel or command, a non-numeric or overflowing channel, a
// quote, a fractional, too large, suffixed or hex command, and nan, overflowing or exponent-form
// values.
TEST(CtrlParam, RejectsWhatIsNoRequest) {
    for (const char *text : {"", ",2000,3,,1,,1,", "101,,3,,1,,1,", "1 or 1=1,2000,3,,1,,1,", "101',2000,3,,1,,1,",
                             "101,2000.5,3,,1,,1,", "101,70000,3,,1,,1,", "101,2000,3;,,1,,1,", "101,2000,0x10,,1,,1,",
                             "101,2000,3,,1,,nan,", "101,2000,3,,1,,1e400,", "101,2000,3,,1,,1e3,",
                             "99999999999999999999,2000,3,,1,,1,"}) {
        EXPECT_FALSE(ParseCtrlParam(text).has_value()) << text;
    }
}

}  // namespace
