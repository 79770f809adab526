// The console's exchanges against a misbehaving line: a reply answers only
// the request in flight, once; the wait follows a frame in the making, not
// noise; everything dropped or unanswered is told; the counters add up.
#include "fixture.h"
#include "kit/clock.h"

using namespace contest;

namespace {
int64_t g_now = 1000;
int64_t Now() { return g_now; }

// A console on a clock the test moves.
struct Clocked : Console {
    Clocked() {
        g_now = 1000;
        kit::SetMonotonicClock(&Now);
    }
    ~Clocked() { kit::SetMonotonicClock(nullptr); }
    void At(int64_t ms) { g_now = ms; }
    // Moves the clock to when tmrTime would fire and fires it.
    void Expire() {
        g_now += tmrTime().Interval();
        Tick();
    }
    QList<int> Sent() const {
        QList<int> out;
        for (const QByteArray &w : tcp.writes) out << Cid2Of(w);
        return out;
    }
    const xchg::Counters &Figures() { return st().counters; }
};

QByteArray BadChecksum(QByteArray f) {
    f[f.size() - 2] = f[f.size() - 2] == '0' ? '1' : '0';
    return f;
}
}  // namespace

TEST(Exchange, DuplicateEarlyAndLateRepliesNeverAdvanceTheScript) {
    enum Fault { Duplicate, EarlyForNext, LateAfterResend };
    for (Fault fault : {Duplicate, EarlyForNext, LateAfterResend}) {
        SCOPED_TRACE(fault);
        Clocked c;
        c.st().boxes.interval = QStringLiteral("1500");
        c.runner().Replace(QStringLiteral("1-2-2-0x4200-A-;1-2-2-0x4300-B-;1-2-2-0x4D00-C-;"));
        c.Tick();  // 0x42 out at 1000
        if (fault == LateAfterResend) {
            c.Expire();  // no reply in time: sent again
            ASSERT_EQ(c.Sent(), (QList<int>{0x42, 0x42}));
            c.At(3000);
            c.Receive(ReplyFrame(0, "01"));  // the first attempt's answer, late
            c.At(3010);
            c.Receive(ReplyFrame(0, "02"));  // and the resend's
        } else {
            c.At(1010);
            c.Receive(ReplyFrame(0, "01"));
            c.At(1012);
            if (fault == Duplicate) c.Receive(ReplyFrame(0, "01"));
        }
        c.Tick();  // the step's pause: 0x43 composed
        if (fault == EarlyForNext) {
            // Arrives during the write pause, before 0x43 has left.
            c.tcp.Inject(ReplyFrame(0, "01"));
            c.tmr1().Fire();
        }
        c.Writes();
        c.At(g_now + 10);
        c.Receive(ReplyFrame(0, "0304"));  // 0x43's own answer
        c.Tick();
        c.At(g_now + 10);
        c.Receive(ReplyFrame(0, "07DE0601070805"));
        c.Tick();
        const QList<int> want = fault == LateAfterResend ? QList<int>{0x42, 0x42, 0x43, 0x4D} : QList<int>{0x42, 0x43, 0x4D};
        EXPECT_EQ(c.Sent(), want) << c.st().memo.Text().toStdString();
        EXPECT_TRUE(c.st().StepScript.isEmpty());
        EXPECT_EQ(c.Figures().late, 1);
        EXPECT_EQ(c.MemoCount(QStringLiteral("已忽略")), 1);
        EXPECT_EQ(c.Figures().sent, c.Figures().answered + c.Figures().noAnswer);
    }
}

TEST(Exchange, EveryReplyLineCarriesItsResponseTime) {
    Clocked c;
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-A-;"));
    c.At(2000);
    c.Tick();  // written at 2000
    c.At(2037);
    c.Receive(ReplyFrame(0, "01"));
    EXPECT_EQ(c.MemoCount(QStringLiteral("（37 ms）")), 1) << c.st().memo.Text().toStdString();
    EXPECT_EQ(c.Figures().rtMaxMs, 37);
    EXPECT_TRUE(c.st().CountersText().contains(QStringLiteral("应答 1"))) << c.st().CountersText().toStdString();
}

TEST(Exchange, ASilentDeviceIsToldAttemptByAttemptAndTheStepGivenUp) {
    Clocked c;
    std::vector<std::pair<QString, int>> told;
    c.runner().onNoAnswer = [&](const QString &name, int attempt) { told.emplace_back(name, attempt); };
    c.runner().Replace(QStringLiteral("1-2-2-0x4200-获取模拟量-;"));
    c.Tick();
    c.Expire();
    c.Expire();
    EXPECT_EQ(c.MemoCount(QStringLiteral("第1次发送无应答：获取模拟量")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("第2次发送无应答：获取模拟量")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("已放弃：获取模拟量（2次发送均无应答）")), 1);
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(c.Figures().sent, 2);
    EXPECT_EQ(c.Figures().noAnswer, 2);
}

TEST(Exchange, NoiseDoesNotStretchTheWaitButAFrameInTheMakingDoes) {
    // A junk byte every 200 ms: the wait still ends 1000 ms after the send.
    {
        Clocked c;
        c.st().boxes.interval = QStringLiteral("1000");
        c.runner().Replace(QStringLiteral("1-1-2-0x4200-A-;"));
        c.Tick();
        for (int t = 200; t < 1000; t += 200) {
            c.At(1000 + t);
            c.Receive("x");
        }
        EXPECT_EQ(c.st().exchange.Wait().Deadline(), 2000);
    }
    // A 220-character reply at 9600 baud (nominal over TCP) still arriving
    // when the 150 ms box runs out: waited for, not sent for again.
    {
        Clocked c;
        c.st().boxes.interval = QStringLiteral("150");
        c.runner().Replace(QStringLiteral("1-2-2-0xFD10-块获取配置表-0x41-29FF-;1-2-2-0x4200-a-;"));
        c.Tick();
        const QByteArray table = ReplyFrame(0, std::string(202, 'A'));
        ASSERT_EQ(table.size(), 220);
        for (int at = 0; at < table.size(); at += 20) {
            c.At(1010 + at);  // about a character a millisecond
            c.Receive(table.mid(at, 20));
            if (at + 20 < table.size()) {
                EXPECT_GT(c.st().exchange.Wait().Deadline(), g_now);
            }
        }
        EXPECT_EQ(c.Sent(), QList<int>{0xFD}) << "no second request while the reply streamed";
        c.Tick();
        EXPECT_EQ(c.Sent(), (QList<int>{0xFD, 0x42}));
    }
}

// The program was busy while the reply streamed in: what the transport
// already holds at the time-out is read first, and the wait goes on for
// the rest of the frame (or the frame answers at once).
TEST(Exchange, WhatArrivedWhileTheProgramWasBusyCountsBeforeTheTimeOut) {
    const QByteArray reply = ReplyFrame(0, std::string(400, 'A'));
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole reply waiting" : "part of the reply waiting");
        Clocked c;
        c.st().boxes.interval = QStringLiteral("150");
        c.runner().Replace(QStringLiteral("1-2-2-0x4200-A-;1-2-2-0x4300-B-;"));
        c.Tick();
        c.At(1010);
        c.Receive(reply.left(20));
        g_now = c.st().exchange.Wait().Deadline();
        c.tcp.arrived = whole ? reply.mid(20) : reply.mid(20, 200);
        c.Tick();
        EXPECT_EQ(c.MemoCount(QStringLiteral("无应答")), 0) << c.st().memo.Text().toStdString();
        EXPECT_EQ(c.MemoCount(QStringLiteral("丢弃帧")), 0);
        if (!whole) {
            EXPECT_GT(c.st().exchange.Wait().Deadline(), g_now) << "the rest of the frame is waited for";
            c.Receive(reply.mid(220));
        }
        c.Tick();
        EXPECT_EQ(c.Sent(), (QList<int>{0x42, 0x43})) << "no second request for a reply that was there";
    }
}

TEST(Exchange, AStrayTildeIsCutOffAtTheTimeOutAndTheReplyItSwallowedStillCounts) {
    Clocked c;
    c.st().boxes.interval = QStringLiteral("500");
    c.runner().Replace(QStringLiteral("1-2-2-0x4200-A-;"));
    c.Tick();
    c.At(1005);
    // "~2001D0007FA0" claims 4000 characters, then the real reply follows.
    c.Receive(QByteArray("~2001D0007FA0") + ReplyFrame(0, "0102"));
    EXPECT_LE(c.st().exchange.Wait().Deadline(), c.st().exchange.Wait().Bound());
    g_now = c.st().exchange.Wait().Deadline();
    c.Tick();
    EXPECT_EQ(c.MemoCount(QStringLiteral("丢弃帧（应答超时，帧不完整）")), 1) << c.st().memo.Text().toStdString();
    EXPECT_TRUE(c.st().StepScript.isEmpty()) << "the reply found after the stray tilde answered the step";
    EXPECT_EQ(c.Sent(), QList<int>{0x42});
}

TEST(Exchange, DroppedFramesAreToldWithTheirReason) {
    Clocked c;
    c.runner().Replace(QStringLiteral("1-2-2-0x4200-A-;"));
    c.Tick();
    QByteArray badLength = ReplyFrame(0, "0102");
    badLength[9] = badLength[9] == 'F' ? 'E' : static_cast<char>(badLength[9] + 1);
    QByteArray noCr = ReplyFrame(0, "01");
    noCr[noCr.size() - 1] = 'X';
    c.Receive(BadChecksum(ReplyFrame(0, "01")) + badLength + noCr);
    EXPECT_EQ(c.MemoCount(QStringLiteral("丢弃帧（校验和错误）")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("丢弃帧（LENGTH校验错）")), 1);
    EXPECT_EQ(c.MemoCount(QStringLiteral("丢弃帧（帧尾不是回车）")), 1);
    EXPECT_EQ(c.Figures().badFrames, 3);
    EXPECT_FALSE(c.st().StepScript.isEmpty());
}

TEST(Exchange, ADecoderThatThrowsIsNamed) {
    Clocked c;
    c.core->dispatcher->Register(0x4700, [](const QByteArray &) -> bool { throw std::runtime_error("boom"); });
    c.runner().Replace(QStringLiteral("1-1-2-0x4700-X-;"));
    c.Tick();
    c.Receive(ReplyFrame(0, "01"));
    EXPECT_EQ(c.MemoCount(QStringLiteral("解析0x4700的应答出错：boom")), 1) << c.st().memo.Text().toStdString();
}

TEST(Exchange, TheQueueTakesAReplyOnlyForTheEntryOnTheLine) {
    Clocked c;
    QList<uint32_t> decoded;
    for (uint32_t code : {0x4D0000u, 0x470000u})
        c.core->queueDecoders->Register(code, [&, code](const QByteArray &) {
            decoded << code;
            return 1;
        });
    auto entry = [](uint32_t code) {
        console::TSOrder e;
        e.code = code;
        e.attempts = 2;
        return e;
    };
    c.core->queue->entries = {entry(0x4D0000), entry(0x470000)};
    c.core->queue->Start();
    c.Writes();
    c.At(1010);
    c.Receive(ReplyFrame(0, "07DE0601070805") + ReplyFrame(0, "07DE0601070805"));  // answered twice
    EXPECT_EQ(decoded, QList<uint32_t>{0x4D0000}) << "the duplicate did not answer the next entry";
    c.queueTimer().Fire();  // the next entry's pause
    c.Writes();
    c.At(1100);
    c.Receive(ReplyFrame(0, "01"));
    EXPECT_EQ(decoded, (QList<uint32_t>{0x4D0000, 0x470000}));
    EXPECT_EQ(c.tcp.writes.size(), 2);
    EXPECT_EQ(c.Figures().late, 1);
    // Junk alone never holds the queue: its wait ends 5000 ms after the send.
    c.core->queue->entries = {entry(0x4D0000)};
    c.core->queue->Start();
    c.Writes();
    const int64_t deadline = c.st().queueExchange.Wait().Deadline();
    for (int t = 0; t < 6000; t += 200) {
        c.At(1100 + t);
        c.Receive("z");
    }
    EXPECT_EQ(c.st().queueExchange.Wait().Deadline(), deadline);
}

// The queue's time-out, like the runner's, first reads what the transport
// already holds: a reply the busy program had not read yet is no "no reply".
TEST(Exchange, TheQueueReadsWhatArrivedBeforeItsTimeOut) {
    const QByteArray reply = ReplyFrame(0, std::string(400, 'A'));
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole reply waiting" : "part of the reply waiting");
        Clocked c;
        int decoded = 0;
        c.core->queueDecoders->Register(0x470000u, [&](const QByteArray &) { return ++decoded, 1; });
        console::TSOrder e;
        e.code = 0x470000;
        e.attempts = 2;
        c.core->queue->entries = {e};
        c.core->queue->Start();
        c.Writes();
        c.At(1010);
        c.Receive(reply.left(20));
        g_now = c.st().queueExchange.Wait().Deadline();
        c.tcp.arrived = whole ? reply.mid(20) : reply.mid(20, 200);
        c.queueTimer().Fire();
        if (!whole) {
            EXPECT_GT(c.st().queueExchange.Wait().Deadline(), g_now) << "the rest of the frame is waited for";
            c.Receive(reply.mid(220));
        }
        EXPECT_EQ(decoded, 1);
        EXPECT_EQ(c.MemoCount(QStringLiteral("无应答")), 0) << c.st().memo.Text().toStdString();
        EXPECT_EQ(c.tcp.writes.size(), 1) << "no second request for a reply that was there";
    }
}

TEST(Exchange, WritePausesRunOnPreciseTimersAndPacketsReadTheBoxesEachTick) {
    Console c;
    EXPECT_TRUE(c.pause().Precise());
    EXPECT_TRUE(c.packet().Precise());
    c.st().boxes.variantTcp = console::kVariantVariable;
    c.st().boxes.packetSize = QStringLiteral("10");
    c.st().boxes.packetInterval = QStringLiteral("5");
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-A-;"));
    c.Tick();
    c.packet().Fire();
    c.Writes();
    c.st().boxes.packetSize = QStringLiteral("100");  // changed while the frame goes out
    c.packet().Fire();
    c.Writes();
    ASSERT_EQ(c.tcp.writes.size(), 2);
    EXPECT_EQ(c.tcp.writes[0].size(), 10);
    EXPECT_EQ(c.tcp.writes[1].size(), 8) << "the rest went in one packet of the new length";
}

TEST(Exchange, TheQueueGetsItsRepliesOverTheCommunicationLibraryToo) {
    links::FakeLink library;  // outlives the console, which lets go of it last
    Console c(false);
    library.Open();
    c.core->link->SetLibraryLink(&library);
    QList<uint32_t> decoded;
    c.core->queueDecoders->Register(0x470000u, [&](const QByteArray &) {
        decoded << 0x470000u;
        return 1;
    });
    console::TSOrder e;
    e.code = 0x470000u;
    e.attempts = 1;
    c.core->queue->entries = {e};
    c.core->queue->Start();
    c.Writes();
    ASSERT_EQ(library.writes.size(), 1);
    library.Inject(ReplyFrame(0, "01"));
    EXPECT_EQ(decoded, QList<uint32_t>{0x470000u});
    EXPECT_EQ(c.MemoCount(QStringLiteral("返回码：~")), 1) << "one path only: the queue's";
}
