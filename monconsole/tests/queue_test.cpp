// The device-command queue: attempts, result actions, composition,
// assembly, and its place between the link and the memo.
#include "fixture.h"
#include "kit/clock.h"

using namespace contest;
using console::TCommonDebug;
using console::TSOrder;

namespace {
// The sender records each frame and reports it written at once, the decoder records each code and
// returns the next queued result or else 1, and shown frames are kept. The queue owns the timer;
// the raw pointer lets the checks read its interval and fire it.
struct Queue {
    QList<QByteArray> sent, shown;
    QList<int> results;  // what the decoder returns, in turn
    QList<uint32_t> decoded;
    ui::ManualTimer *timer = new ui::ManualTimer;
    TCommonDebug q{1,
                   [this](const QByteArray &f) {
                       sent << f;
                       // Reporting the write starts the reply timeout at the current time, so the
                       // 5000 ms intervals are measured on the real clock and checked to within 5
                       // ms.
                       q.Written(kit::NowMs(), 0);  // the link wrote it at once
                   },
                   [this](uint32_t code, const QByteArray &) {
                       decoded << code;
                       return results.isEmpty() ? 1 : results.takeFirst();
                   },
                   [this](const QByteArray &f, const QString &) { shown << f; }, std::unique_ptr<ui::ITimer>(timer)};
    // The CID2 is shifted into bits 16 to 23, so 0x4D becomes 0x4D0000, the code the decoder
    // receives.
    static TSOrder Entry(uint8_t cid2, uint8_t attempts, int pause = 0, const char *info = "") {
        TSOrder o;
        o.code = static_cast<uint32_t>(cid2) << 16;
        o.attempts = attempts;
        o.pause = pause;
        o.info = QString::fromLatin1(info);
        return o;
    }
};
}  // namespace

TEST(Queue, AttemptsAre5000msApartThenTheExhaustedActionRuns) {
    Queue t;
    t.q.entries.push_back(Queue::Entry(0x4D, 2));
    // With two attempts and action 0 when they run out, the first timeout resends and the second
    // runs the action, which empties the queue; the timer then stays stopped.
    t.q.entries.back().onExhausted = 0;
    t.q.Start();
    EXPECT_EQ(t.sent.size(), 1);
    EXPECT_NEAR(t.timer->Interval(), 5000, 5);  // on the real clock
    t.timer->Fire();
    EXPECT_EQ(t.sent.size(), 2);
    EXPECT_NEAR(t.timer->Interval(), 5000, 5);  // on the real clock
    t.timer->Fire();
    EXPECT_EQ(t.sent.size(), 2);
    EXPECT_TRUE(t.q.entries.empty()) << "the exhausted action emptied the queue";
    t.timer->Fire();
    EXPECT_FALSE(t.timer->IsActive());
    EXPECT_EQ(t.sent[0], Request(0x4D));
}

TEST(Queue, AResultActionMovesOnAfterTheNextEntrysPausePlusOne) {
    Queue t;
    t.q.entries.push_back(Queue::Entry(0x4D, 3));
    t.q.entries.push_back(Queue::Entry(0x50, 3, 10));
    t.q.Start();
    t.q.Receive(ReplyFrame(0, "07DE0601070805"));
    // After a reply the next send waits for the next entry's pause plus 1 ms, here 10 + 1 = 11;
    // after the last entry, a pause of 0 gives 1.
    EXPECT_EQ(t.timer->Interval(), 11);
    t.timer->Fire();
    EXPECT_EQ(t.sent.size(), 2);
    EXPECT_EQ(Cid2Of(t.sent[1]), 0x50);
    t.q.Receive(ReplyFrame(0));
    EXPECT_EQ(t.timer->Interval(), 1);
    t.timer->Fire();
    EXPECT_FALSE(t.timer->IsActive());
    EXPECT_FALSE(t.q.Busy());
    EXPECT_EQ(t.decoded, (QList<uint32_t>{0x4D0000, 0x500000}));
    EXPECT_EQ(t.shown.size(), 2);
}

TEST(Queue, ResultsChooseTheirActions) {
    struct Case {
        int result;
        int interval;
        bool emptied;
    } cases[] = {{0, 1, true}, {2, 21, false}, {7, 500, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.result);
        Queue t;
        t.q.entries.push_back(Queue::Entry(0xF3, 1, 20));
        t.q.entries.back().onResult2 = 2;
        t.results = {k.result};
        t.q.Start();
        t.q.Receive(ReplyFrame(0, "01"));
        EXPECT_EQ(t.timer->Interval(), k.interval);
        EXPECT_EQ(t.q.entries.empty(), k.emptied);
        if (!k.emptied) {
            t.timer->Fire();
            EXPECT_EQ(t.sent.size(), 2) << "the same entry, with a fresh count of attempts";
        }
    }
}

TEST(Queue, LengthFieldOfTheComposedFrame) {
    struct Case {
        const char *info;
        const char *length;
    } cases[] = {{"", "0000"}, {"0102AB", "A006"}, {"0102030405060708AB", "D012"}};
    for (const Case &k : cases) {
        // The address 0x12C goes into the frame only as its low byte, 2C.
        const QByteArray f = TCommonDebug::Compose(0x12C, Queue::Entry(0x4E, 1, 0, k.info));
        EXPECT_EQ(f.mid(9, 4), QByteArray(k.length));
        EXPECT_EQ(f.mid(3, 2), "2C");
        EXPECT_EQ(f, Request(0x4E, k.info, 0x2C));
    }
}

TEST(Queue, AReplyThatNeverCompletesTimesOutFromItsLastByte) {
    Queue t;
    t.q.entries.push_back(Queue::Entry(0x4D, 2));
    t.q.Start();
    // Only the first 16 characters arrive; the timeout restarts from that last byte rather than
    // from the send.
    t.q.Receive(ReplyFrame(0, "0102").left(16));
    ASSERT_TRUE(t.timer->IsActive());
    EXPECT_NEAR(t.timer->Interval(), 5000, 5);  // on the real clock
    t.timer->Fire();
    EXPECT_EQ(t.sent.size(), 2);
    // The next reply is assembled afresh, not onto the broken one.
    t.q.Receive(ReplyFrame(0, "0102"));
    EXPECT_EQ(t.decoded.size(), 1);
}

TEST(Queue, ABadLengthDropsTheFrameAtItsFifteenthCharacter) {
    Queue t;
    t.q.entries.push_back(Queue::Entry(0x4D, 2));
    t.q.Start();
    QByteArray bad = ReplyFrame(0, "0102");
    // Raising the first LENGTH character by one breaks the multiple of 16, so the frame is dropped
    // at its 15th character, the trailing 0102 is passed over, and the next frame is found.
    bad[9] = bad[9] == 'F' ? '0' : static_cast<char>(bad[9] + 1);  // nibbles sum to 0x11
    t.q.Receive(bad + "0102" + ReplyFrame(0, "01"));
    ASSERT_EQ(t.shown.size(), 2) << "the dropped head is shown, then the reply";
    EXPECT_EQ(t.shown[0], bad.left(15));
    EXPECT_EQ(t.shown[1], ReplyFrame(0, "01"));
    t.q.Receive(QByteArray("~2001D000G00000") + ReplyFrame(0, "02"));  // non-hex LENGTH
    ASSERT_EQ(t.shown.size(), 4);
    EXPECT_EQ(t.shown[3], ReplyFrame(0, "02")) << "the frame after a non-hex LENGTH is still read";
}

TEST(Queue, ABadChecksumIsShownAndTheEntrySentAgainAfter1ms) {
    Queue t;
    t.q.entries.push_back(Queue::Entry(0x4D, 2));
    t.q.Start();
    QByteArray f = ReplyFrame(0, "01");
    // Changing the second-to-last character spoils the checksum: the frame is shown but not
    // decoded, and the entry is resent after 1 ms.
    f[f.size() - 2] = f[f.size() - 2] == '0' ? '1' : '0';
    t.q.Receive(f);
    EXPECT_EQ(t.shown.size(), 1);
    EXPECT_TRUE(t.decoded.isEmpty());
    EXPECT_EQ(t.timer->Interval(), 1);
    t.timer->Fire();
    EXPECT_EQ(t.sent.size(), 2);
}

TEST(Queue, WhileBusyItTakesTheLinesBytesAndReportsErrorCodes) {
    Console c;
    QList<QByteArray> pages;
    // The comma expression stores the bytes and returns 1, so the decoder takes the reply.
    c.core->queueDecoders->Register(0x4D0000, [&](const QByteArray &bytes) { return pages << bytes, 1; });
    // An address that is no number falls back to 255, which the frame carries as FF.
    c.st().boxes.address = QStringLiteral("abc");
    c.core->AddressChanged();
    EXPECT_EQ(c.core->queue->Address(), 255u);
    c.core->queue->entries.push_back(Queue::Entry(0x4D, 3));
    c.core->queue->entries.push_back(Queue::Entry(0x4D, 3));
    c.core->queue->Start();
    c.Writes();
    ASSERT_EQ(c.tcp.writes.size(), 1);
    EXPECT_EQ(c.tcp.writes[0], Request(0x4D, {}, 0xFF));
    EXPECT_EQ(c.MemoCount(QStringLiteral("发送码：")), 1);

    // An 04 reply arrives while the queue is busy; the memo logs the code and the raw reply.
    c.tcp.Inject(ReplyFrame(0x04));
    EXPECT_FALSE(c.tmr1().IsActive()) << "the queue's bytes do not enter the ring";
    EXPECT_EQ(c.MemoCount(QStringLiteral("] - CID2无效")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("返回码：~20")), 1);
    EXPECT_TRUE(c.core->queue->entries.empty()) << "result 0 with action 0 empties the queue";

    c.core->queue->entries.push_back(Queue::Entry(0x4D, 3));
    c.core->queue->Start();
    c.Writes();
    c.tcp.Inject(ReplyFrame(0, "07DE"));
    ASSERT_EQ(pages.size(), 1);
    // The decoder receives the frame's hex characters after ~ as bytes: 2001D000, then LENGTH
    // C004, then the info 07DE.
    EXPECT_EQ(pages[0].toHex().toUpper(), "2001D000" "C004" "07DE");
    c.queueTimer().Fire();  // past the last entry: idle, bytes go back to the ring
    c.tcp.Inject("~");
    EXPECT_TRUE(c.tmr1().IsActive());
}

TEST(Queue, AFailedRawWriteEmptiesTheQueue) {
    Console c;
    c.tcp.failWrite = true;
    c.core->queue->entries.push_back(Queue::Entry(0x4D, 3));
    // A write that fails empties the queue instead of waiting for a reply.
    c.core->queue->Start();
    c.Writes();
    EXPECT_TRUE(c.core->queue->entries.empty());
}

TEST(Queue, ADecoderThatStartsNewWorkIsNotOverruledByTheOldReply) {
    QList<QByteArray> sent;
    auto *timer = new ui::ManualTimer;
    // The callbacks reach the queue through self, which is set once q exists, because q cannot be
    // used inside its own initializer.
    TCommonDebug *self = nullptr;
    TCommonDebug q{1,
                   [&](const QByteArray &f) {
                       sent << f;
                       self->Written(kit::NowMs(), 0);
                   },
                   [&](uint32_t code, const QByteArray &) {
                       if (code == 0x4D0000) {  // a page chains its next read
                           self->Clear();
                           self->entries.push_back(Queue::Entry(0x50, 2));
                           self->Start();
                       }
                       return 1;
                   },
                   nullptr, std::unique_ptr<ui::ITimer>(timer)};
    self = &q;
    q.entries.push_back(Queue::Entry(0x4D, 1));
    q.Start();
    // Decoding the 0x4D reply clears the queue and starts 0x50. The old reply's result is then
    // ignored, so the new entry stays current, with one attempt made and its reply timeout
    // running.
    q.Receive(ReplyFrame(0, "07DE"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(Cid2Of(sent[1]), 0x50);
    EXPECT_EQ(q.Current(), 0u) << "the old reply's action would have moved past the new entry";
    EXPECT_EQ(q.AttemptsMade(), 1);
    EXPECT_NEAR(timer->Interval(), 5000, 5);  // on the real clock
    EXPECT_TRUE(timer->IsActive());
}
