// The wait rule and the judgement of replies, on plain numbers.
#include <gtest/gtest.h>

#include "exchange/exchange.h"

using xchg::Exchange;
using xchg::ReplyWait;

TEST(LineTime, CountsStartDataParityAndStopBits) {
    EXPECT_EQ(xchg::BitsPerChar(8, false, 1), 10);
    EXPECT_EQ(xchg::BitsPerChar(7, true, 1), 10);
    EXPECT_EQ(xchg::BitsPerChar(8, true, 2), 12);
    struct Case {
        int chars, baud;
        int64_t ms;
    } cases[] = {
        {4113, 9600, 4285},  // the longest frame at 9600: 4.3 s
        {4113, 1200, 34275},
        {18, 1200, 150},
        {140, 115200, 13},
        {4113, 0, 4285},  // no baud: the nominal speed
        {0, 9600, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(xchg::LineMs(c.chars, c.baud), c.ms) << c.chars << " @ " << c.baud;
}

TEST(ReplyWait, SilenceGetsTheIntervalFromTheLastByteSent) {
    ReplyWait w;
    w.Start(1000, 150, 100, 1200);  // 18 characters at 1200 baud leave 150 ms after the write
    EXPECT_EQ(w.SentMs(), 1150);
    EXPECT_EQ(w.Deadline(), 1250);
    EXPECT_FALSE(w.Expired(1249));
    EXPECT_TRUE(w.Expired(1250));
    EXPECT_EQ(w.Bound(), 1250 + xchg::LineMs(xchg::kLongestFrame, 1200) + xchg::kSlackMs);
}

TEST(ReplyWait, OnlyAFrameThatBeganAfterTheSendExtendsItAndNeverPastTheBound) {
    ReplyWait w;
    w.Start(0, 0, 150, 9600);
    // A frame that began before the request left is an earlier answer.
    EXPECT_FALSE(w.Progress(100, -5, 50, 220));
    EXPECT_EQ(w.Deadline(), 150);
    // 220 characters of a table reply at 9600: the rest is waited for.
    EXPECT_TRUE(w.Progress(140, 20, 30, 220));
    EXPECT_EQ(w.Deadline(), 140 + xchg::LineMs(190, 9600) + xchg::kSlackMs);
    // Progress that asks less than the deadline moves nothing.
    EXPECT_FALSE(w.Progress(150, 20, 200, 220));
    // Header not read yet: the rest of the shortest frame.
    ReplyWait h;
    h.Start(0, 0, 100, 9600);
    EXPECT_TRUE(h.Progress(95, 90, 5, 0));
    EXPECT_EQ(h.Deadline(), 95 + xchg::LineMs(13, 9600) + xchg::kSlackMs);
    // A stray "~" that claims the longest frame, fed a character at a time,
    // cannot keep the wait beyond its bound.
    ReplyWait s;
    s.Start(0, 0, 100, 9600);
    for (int64_t t = 10; t < 100000; t += 200) s.Progress(t, 10, 14, xchg::kLongestFrame);
    EXPECT_EQ(s.Deadline(), s.Bound());
    EXPECT_TRUE(s.Expired(s.Bound()));
}

TEST(Exchange, AReplyAnswersOnlyTheRequestInFlightAndOnlyOnce) {
    struct Case {
        const char *what;
        int64_t began;
        bool written, taken;
        Exchange::Verdict verdict;
    } cases[] = {
        {"the answer", 120, true, false, Exchange::Verdict::Answer},
        {"a duplicate after the answer", 130, true, true, Exchange::Verdict::Again},
        {"began before the request left", 90, true, false, Exchange::Verdict::Early},
        {"before the request is written", 120, false, false, Exchange::Verdict::Early},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Exchange ex;
        EXPECT_EQ(ex.Judge(0), Exchange::Verdict::NoRequest);
        ex.Open(0x4200, "a", 1, 0);
        if (c.written) ex.Written(100, 0, 1500, 0);
        if (c.taken) ex.Take(125);
        EXPECT_EQ(ex.Judge(c.began), c.verdict);
    }
}

TEST(Exchange, AnAnswerToTheFirstAttemptStillAnswersTheResendOfTheSameStep) {
    Exchange ex;
    ex.Open(0x4200, "a", 1, 0);
    ex.Written(100, 0, 1500, 0);
    ex.TimedOut();
    ex.Open(0x4200, "a", 2, 1600);
    ex.Written(1700, 0, 1500, 0);
    EXPECT_EQ(ex.Judge(1650), Exchange::Verdict::Answer) << "late reply of attempt 1";
    EXPECT_EQ(ex.Take(1660), 0);
    ex.Close();
    // The next step opens afresh: the late answer's twin is no answer of it.
    ex.Open(0x4300, "b", 1, 1800);
    ex.Written(1900, 0, 1500, 0);
    EXPECT_EQ(ex.Judge(1750), Exchange::Verdict::Early);
}

TEST(Exchange, EveryAttemptSentEndsAnsweredOrUnanswered) {
    Exchange ex;
    ex.Open(0x4200, "a", 1, 0);
    ex.Written(10, 0, 100, 0);
    ex.TimedOut();
    ex.Open(0x4200, "a", 2, 120);
    ex.Written(130, 0, 100, 0);
    ex.Take(160);
    ex.Close();
    ex.Open(0x4300, "b", 1, 200);
    ex.Written(210, 0, 100, 0);
    ex.Open(0x4D00, "c", 1, 250);  // abandoned while waiting
    ex.Written(260, 0, 100, 0);
    ex.Close();                    // stopped while waiting
    ex.Open(0x4100, "d", 1, 400);  // never written
    ex.Close();
    const xchg::Counters &c = ex.Figures();
    EXPECT_EQ(c.sent, 4);
    EXPECT_EQ(c.answered, 1);
    EXPECT_EQ(c.noAnswer, 3);
    EXPECT_EQ(c.sent, c.answered + c.noAnswer);
    EXPECT_EQ(c.rtMaxMs, 30);
}

TEST(Exchange, AForeignReplyEndsTheWaitButIsCountedApart) {
    Exchange ex;
    ex.Open(1000, "a", 1, 0);
    ex.Written(10, 5, 100, 9600);
    EXPECT_EQ(ex.TakeMismatched(20, 60, 18), 45);  // from the last byte on the line
    ex.Close();
    ex.Report();  // a report between requests answers nothing
    ex.Open(1001, "b", 1, 200);
    ex.Written(210, 5, 100, 9600);
    // Heard at once (a pseudo-terminal): the reply began before the
    // request's line time was over, and counts from its beginning.
    EXPECT_EQ(ex.Take(211, 235, 18), 24);
    // Whole in one block at 130: its first byte was on the line 19 ms
    // before, so the response is at least its own line time.
    xchg::ReplyWait w;
    w.Start(100, 19, 1000, 9600);
    EXPECT_EQ(w.ResponseMs(130, 130, 18), 19);
    EXPECT_EQ(w.ResponseMs(180, 200, 18), 81);  // after the request left: from its end
    ex.Close();
    const xchg::Counters &c = ex.Figures();
    EXPECT_EQ(c.sent, 2);
    EXPECT_EQ(c.answered, 2);
    EXPECT_EQ(c.mismatched, 1);
    EXPECT_EQ(c.reports, 1);
    EXPECT_EQ(c.noAnswer, 0);
    EXPECT_EQ(c.rtMinMs, 24);
    EXPECT_EQ(c.rtMaxMs, 45);
}
