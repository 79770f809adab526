// The step runner: attempts, pauses, conditional skip, messages, the stop
// button and the timed send, all on manual timers.
#include "acquisition.h"
#include "fixture.h"

using namespace contest;

// For 1 and for 3 attempts, each attempt writes one request and then waits the reply timeout. When
// no attempt is left, the step goes to onExhausted with its attempt count rewritten to 0, and the
// runner reports idle once.
TEST(StepRunner, ACommandStepIsSentOncePerAttemptAndDroppedWhenNoneIsLeft) {
    for (int attempts : {1, 3}) {
        SCOPED_TRACE(attempts);
        Console c;
        QStringList exhausted;
        int idle = 0;
        c.runner().onExhausted = [&](const QString &s) { exhausted << s; };
        c.runner().onIdle = [&] { ++idle; };
        c.runner().Append(QStringLiteral("1-%1-2-0x4200-获取定点数模拟量数据-;").arg(attempts));
        // Append arms the timer at 2, so the first Tick sends at once.
        EXPECT_EQ(c.tmrTime().Interval(), 2);
        for (int i = 0; i < attempts; ++i) {
            ASSERT_TRUE(c.Tick());
            // The wait runs from the write on the real clock: a millisecond may have gone.
            EXPECT_NEAR(c.tmrTime().Interval(), 5000, 5) << "the interval box is the reply timeout";
        }
        ASSERT_TRUE(c.Tick());  // last timeout: dropped
        // The exhausted step comes back as written, except that its attempt field now reads 0.
        EXPECT_EQ(exhausted, QStringList{QStringLiteral("1-0-2-0x4200-获取定点数模拟量数据-;")});
        EXPECT_EQ(c.tmrTime().Interval(), 2);
        ASSERT_TRUE(c.Tick());
        EXPECT_FALSE(c.tmrTime().IsActive());
        EXPECT_EQ(idle, 1);
        ASSERT_EQ(c.tcp.writes.size(), attempts);
        // Command word 0x4200 sends CID2 0x42, its high byte, with no INFO.
        for (const QByteArray &w : c.tcp.writes) EXPECT_EQ(w, Request(0x42));
        // The memo gets one step line and one send line per attempt, and no prompt is raised.
        EXPECT_EQ(c.MemoCount(QStringLiteral("] - 获取定点数模拟量数据")), attempts);
        EXPECT_EQ(c.MemoCount(QStringLiteral("发送码：~2001D0420000")), attempts);
        EXPECT_TRUE(c.prompts.Messages().isEmpty());
    }
}

TEST(StepRunner, TheTableReadDecidesWhetherTheBlockReadIsSkipped) {
    // A table read (0xFC00) is followed by the conditional step "2-1-1-;", a block read (0xFD10)
    // and action 3. The block read is sent only when the table read filled no row.
    const QString script = QStringLiteral(
        "1-2-2-0xFC00-获取配置表-0x40-34302C-;2-1-1-;1-2-2-0xFD10-块获取配置表-0x40-28FF-;3-1-;");
    for (bool rowFilled : {true, false}) {
        SCOPED_TRACE(rowFilled);
        Console c;
        QList<int> actions, reads;
        bool filled = false;
        c.runner().SetAction(3, [&](int f2, const QString &) { actions << f2; });
        // The table page's part: readies its grid, and says whether the read filled a row.
        c.runner().onTableRead = [&](int word, const QString &) { reads << word; };
        c.runner().tableHasRows = [&] { return filled; };
        // This handler stands in for the table page: it sets filled when the 0xFC00 reply arrives,
        // and tableHasRows then answers from it.
        c.core->dispatcher->Register(0xFC00, [&](const QByteArray &) {
            filled = rowFilled;
            return true;
        });
        c.runner().Replace(script);
        c.Tick();
        ASSERT_EQ(c.tcp.writes.size(), 1);
        EXPECT_EQ(c.tcp.writes[0], Request(0xFC, "34302C"));
        c.Receive(ReplyFrame(0));
        // Once the reply is answered, the timer drops from the timeout to the step's pause of 2.
        EXPECT_EQ(c.tmrTime().Interval(), 2);
        if (!rowFilled) {
            c.Tick();
            ASSERT_EQ(c.tcp.writes.size(), 2);
            EXPECT_EQ(c.tcp.writes[1], Request(0xFD, "28FF"));
            c.Receive(ReplyFrame(0));
        }
        c.Tick();  // "3-1-;"
        EXPECT_EQ(actions, QList<int>{1});
        c.Tick();
        EXPECT_FALSE(c.tmrTime().IsActive());
        EXPECT_EQ(c.tcp.writes.size(), rowFilled ? 1 : 2);
        // onTableRead sees each table or block command word that was sent.
        EXPECT_EQ(reads, rowFilled ? QList<int>{0xFC00} : (QList<int>{0xFC00, 0xFD10}));
    }
}

TEST(StepRunner, UnlimitedPollingRepeatsUntilStoppedAndShowsTheStopButton) {
    Console c;
    // An attempt count of 255 keeps polling without end.
    c.runner().Replace(QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
    c.Tick();
    EXPECT_TRUE(c.st().stopVisible);
    EXPECT_NEAR(c.tmrTime().Interval(), 5000, 5);  // on the real clock
    c.Receive(ReplyFrame(0, "0102"));
    EXPECT_EQ(c.tmrTime().Interval(), 2) << "answered: the next poll after the step's pause";
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
    c.Tick();
    c.Tick();  // unanswered: sent again after the timeout
    // There are three writes: the first send, the poll after the answer, and the resend after the
    // unanswered timeout.
    EXPECT_EQ(c.tcp.writes.size(), 3);
    EXPECT_TRUE(c.st().stopVisible);
    // Terminate empties the script and hides the stop button, so the next Tick sends nothing and
    // stops the timer.
    c.runner().Terminate();
    EXPECT_FALSE(c.st().stopVisible);
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    c.Tick();
    EXPECT_FALSE(c.tmrTime().IsActive());
    EXPECT_EQ(c.tcp.writes.size(), 3);
}

TEST(StepRunner, StepsAppendedWhileRunningResendTheHeadAtOnce) {
    Console c;
    c.runner().Replace(QStringLiteral("1-3-2-0x4200-模拟量-;"));
    c.Tick();
    // Appending while the head waits rearms the timer at 2, and the head is sent again. Each send
    // lowers its count, which is why the script then shows "1-1-" where it began with "1-3-".
    c.runner().Append(QStringLiteral("1-1-2-0x4300-开关量-;"));
    EXPECT_TRUE(c.tmrTime().IsActive());
    EXPECT_EQ(c.tmrTime().Interval(), 2);
    c.Tick();
    ASSERT_EQ(c.tcp.writes.size(), 2);
    EXPECT_EQ(Cid2Of(c.tcp.writes[1]), 0x42);
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-1-2-0x4200-模拟量-;1-1-2-0x4300-开关量-;"));
    c.Receive(ReplyFrame(0));
    c.Tick();
    EXPECT_EQ(Cid2Of(c.tcp.writes.last()), 0x43);
}

TEST(StepRunner, TimedSendRepeatsTheLastFrameAndCountsOnlyAfterACommand) {
    Console c;
    // Before any command there is no last frame to repeat, so timed sending does not start.
    c.runner().StartTimedSend();
    EXPECT_FALSE(c.st().timedSending) << "nothing was sent yet";
    EXPECT_FALSE(c.tmrTime().IsActive());

    c.st().boxes.interval = QStringLiteral("800");
    c.runner().Replace(QStringLiteral("1-1-2-0x4D00-获取时间-;"));
    c.Tick();
    c.Receive(ReplyFrame(0));
    c.Tick();  // script empty: idle
    c.runner().StartTimedSend();
    EXPECT_TRUE(c.st().timedSending);
    EXPECT_EQ(c.tmrTime().Interval(), 800);
    // Three timed ticks at the box's 800 give sendCount 3. There are four writes because the
    // command's own send is not counted.
    for (int i = 0; i < 3; ++i) c.Tick();
    EXPECT_EQ(c.st().sendCount, 3);
    EXPECT_EQ(c.tcp.writes.size(), 4);
    EXPECT_EQ(c.tcp.writes.last(), Request(0x4D));
    c.Receive(ReplyFrame(0));
    // A reply to a timed send counts as a success and leaves the interval at 800.
    EXPECT_EQ(c.st().succeedCount, 1);
    EXPECT_EQ(c.tmrTime().Interval(), 800);
    c.runner().StopTimedSend();
    EXPECT_FALSE(c.tmrTime().IsActive());
    EXPECT_FALSE(c.st().timedSending);
}

TEST(StepRunner, MessageStepsFollowAnAnswerOrTheRunnerReachingThem) {
    struct Case {
        const char *script;
        bool answer;
        QStringList messages;
    } cases[] = {
        {"1-1-2-0x4500-遥控-01-;5-遥控成功-;", true, {QStringLiteral("遥控成功")}},
        {"1-1-2-0x4500-遥控-01-;5-遥控成功-;", false, {}},
        {"51-请检查接线-;1-1-2-0x4500-遥控-01-;", false, {QStringLiteral("请检查接线")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.script);
        Console c;
        c.runner().Replace(QString::fromUtf8(k.script));
        for (int i = 0; i < 6; ++i) {
            c.Tick();
            // The reply arrives only after the first Tick, which wrote the command.
            if (k.answer && !c.tcp.writes.isEmpty() && i == 0) c.Receive(ReplyFrame(0));
        }
        EXPECT_EQ(c.prompts.Messages(), k.messages);
        EXPECT_TRUE(c.st().StepScript.isEmpty());
    }
}

TEST(StepRunner, AddressBoxGivesTheFrameAddress) {
    struct Case {
        const char *box;
        const char *step;
        QByteArray sent;  // empty: nothing sent
        QStringList messages;
    } cases[] = {
        {"300", "1-1-2-0x4200-a-;", Request(0x42, {}, 0x2C), {}},
        {"abc", "1-1-2-0x5000-获取地址-;", Request(0x50, {}, 0x01), {}},
        {"abc", "1-1-2-0x4200-a-;", {}, {QStringLiteral("请正确填写地址！")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.box);
        Console c;
        c.st().boxes.address = QString::fromLatin1(k.box);
        c.runner().Replace(QString::fromLatin1(k.step));
        c.Tick();
        EXPECT_EQ(c.tcp.writes.size(), k.sent.isEmpty() ? 0 : 1);
        if (!k.sent.isEmpty()) {
            EXPECT_EQ(c.tcp.writes.value(0), k.sent);
        }
        EXPECT_EQ(c.prompts.Messages(), k.messages);
    }
}

TEST(StepRunner, CommandWordsSendTheirOwnFrames) {
    struct Case {
        const char *step;
        QByteArray sent;
    } cases[] = {
        {"1-1-2-0x4101-子命令-129-;", Request(0x81)},
        {"1-1-2-0xE300-设置地址-05-;", Request(0xE3, "05")},
        {"1-1-2-0xFD11-块配置表-0x39-28FF-;", Request(0xFD, "28FF")},
        {"1-1-2-0x3000-字符串-414243-;", Request(0x30, "414243")},
        {"1-1-2-0x7700-未列出-;", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.step);
        Console c;
        c.runner().Replace(QString::fromUtf8(k.step));
        c.Tick();
        EXPECT_EQ(c.tcp.writes.size(), k.sent.isEmpty() ? 0 : 1);
        if (!k.sent.isEmpty()) {
            EXPECT_EQ(c.tcp.writes.value(0), k.sent);
        }
        EXPECT_NEAR(c.tmrTime().Interval(), 5000, 5);  // on the real clock
    }
    Console c;
    c.runner().Replace(QStringLiteral("1-1-2-0xFD11-块配置表-0x39-28FF-;"));
    c.Tick();
    // A 0xFD11 step sets TableScale to 100.
    EXPECT_EQ(c.st().TableScale, 100);
}

TEST(StepRunner, HistoryLoopPutsItsCompanionFirstAndSendsTheClock) {
    Console c;
    c.runner().Replace(QStringLiteral("1-255-2-0x40F0-获历史数据-01000000-;5-获取历史完成-;"));
    // The first send is the history loop itself, and its companion step goes in front of it in the
    // script.
    c.Tick();
    ASSERT_EQ(c.tcp.writes.size(), 1);
    // Drops the 13 header characters (start mark, version, address, CID1, CID2, length) and the
    // last 5, which leaves the INFO alone.
    const QByteArray info = c.tcp.writes[0].mid(13, c.tcp.writes[0].size() - 18);
    EXPECT_EQ(info.left(8), "01000000");
    EXPECT_EQ(info.size(), 8 + 16) << "INFO then the clock in 16 hex digits";
    // The companion 0x40F1 runs with 200 attempts and INFO 01000002.
    EXPECT_TRUE(c.st().StepScript.startsWith(QStringLiteral("1-200-2-0x40F1-获历史数据-01000002-;1-255-2-0x40F0-")))
        << c.st().StepScript.toStdString();
}

TEST(StepRunner, BlockWriteStepsGoRightAfterTheirStep) {
    Console c;
    // blockWriteSteps receives the step's pause, 50, and returns the steps that take its place.
    c.runner().blockWriteSteps = [](const QString &pause) {
        return QStringLiteral("1-3-%1-0xFE01-写块-AA-;").arg(pause);
    };
    c.runner().Replace(QStringLiteral("1-1-50-0xFE00-写配置表-;3-1-;"));
    c.Tick();
    EXPECT_TRUE(c.tcp.writes.isEmpty());
    EXPECT_EQ(c.tmrTime().Interval(), 2);
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-3-50-0xFE01-写块-AA-;3-1-;")) << "its blocks stand in for it";
    c.Tick();
    ASSERT_EQ(c.tcp.writes.size(), 1);
    EXPECT_EQ(c.tcp.writes[0], Request(0xFE, "AA"));

    // A grid the page refuses gives no blocks: the step runs out, and says so.
    Console r;
    QStringList exhausted;
    r.runner().onExhausted = [&](const QString &step) { exhausted << step; };
    // An empty result leaves the 0xFE00 step with nothing to stand in for it, so two Ticks exhaust
    // it.
    r.runner().blockWriteSteps = [](const QString &) { return QString(); };
    r.runner().Replace(QStringLiteral("1-1-50-0xFE00-写配置表-;5-完成-;"));
    r.Tick();
    r.Tick();
    EXPECT_EQ(exhausted, QStringList{QStringLiteral("1-0-50-0xFE00-写配置表-;")});
}

TEST(AcquisitionPage, ValuesGoIntoTheCollectionGridBoundedByTheFrame) {
    Console c;
    c.core->AddPage(std::make_unique<console::AcquisitionPage>());
    auto *grid = c.st().Grid(QStringLiteral("rzstrngrdcollection"));
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-获取定点数模拟量数据-;"));
    c.Tick();
    // The INFO reads 00 03 0001 00FF 1234. Byte 1 is the channel count, 3, and three words follow:
    // 1, 255 and 4660 (0x1234). That gives a header row plus four rows.
    c.Receive(ReplyFrame(0, "000300010" "0FF1234"));
    EXPECT_EQ(grid->Row(1).mid(0, 3), (QStringList{"0", QStringLiteral("模拟量输入通道数量"), "3"}));
    EXPECT_EQ(grid->Row(2).mid(0, 3), (QStringList{"1", "", "1"}));
    EXPECT_EQ(grid->Row(3).mid(0, 3), (QStringList{"2", "", "255"}));
    EXPECT_EQ(grid->Row(4).mid(0, 3), (QStringList{"3", "", "4660"}));
    EXPECT_EQ(grid->RowCount(), 5);
    // A count larger than the frame: only what the frame holds.
    c.runner().Replace(QStringLiteral("1-1-2-0x4300-开关量-;"));
    c.Tick();
    // The count byte says 255, but only two value bytes follow, so the grid stops at four rows.
    c.Receive(ReplyFrame(0, "00FF0100"));
    EXPECT_EQ(grid->Row(1).mid(0, 3), (QStringList{"0", QStringLiteral("开关量输入通道数量"), "255"}));
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cell(2, 3), "0");
    EXPECT_TRUE(c.st().StepScript.isEmpty());
}
