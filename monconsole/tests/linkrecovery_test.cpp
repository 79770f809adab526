// The console over a device restart: the link fails under a running script,
// the same port or host is opened again every 2 s, and the script goes on
// from the step in flight. Fake links and manual timers.
#include "fixture.h"
#include "linkrecovery.h"

using namespace contest;

namespace {

struct Recovering : Console {
    std::unique_ptr<console::LinkRecovery> recovery;
    explicit Recovering(bool overTcp) : Console(overTcp) {
        recovery = std::make_unique<console::LinkRecovery>(st(), *core->link, runner(),
                                                           std::make_unique<ui::ManualTimer>());
    }
    ui::ManualTimer &retry() { return M(recovery->Timer()); }
    // Requests the device heard, by CID2.
    QList<int> Heard(const QByteArray &all) const {
        QList<int> out;
        for (const QByteArray &f : all.split('\r'))
            if (f.startsWith('~')) out << Cid2Of(f);
        return out;
    }
    QList<int> HeardTcp() const {
        QByteArray all;
        for (const QByteArray &w : tcp.writes) all += w;
        return Heard(all);
    }
};

}  // namespace

TEST(LinkRecovery, PollingOverTcpResumesOnceTheDeviceIsBack) {
    Recovering c(true);
    c.runner().Replace(QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
    c.Tick();
    c.Receive(ReplyFrame(0, "00"));
    c.Tick();  // the pause after the reply, and the next poll
    ASSERT_EQ(c.HeardTcp(), (QList<int>{0x41, 0x41}));

    c.tcp.Drop(QStringLiteral("fake: 连接已被设备关闭"));
    EXPECT_TRUE(c.recovery->Active());
    EXPECT_EQ(c.prompts.Messages(), QStringList{QStringLiteral("SOCK连接断开")});  // said once
    EXPECT_EQ(c.MemoCount(QStringLiteral("与设备的连接中断（fake: 连接已被设备关闭），每 2 秒重新打开 127.0.0.1:1024")), 1);
    EXPECT_FALSE(c.tmrTime().IsActive()) << "the poll waits for the link";
    EXPECT_TRUE(c.st().stopVisible);
    ASSERT_TRUE(c.retry().IsActive());
    EXPECT_EQ(c.retry().Interval(), console::LinkRecovery::kRetryMs);

    // Still away: every try is one status line, no box, no memo line.
    c.tcp.failOpen = true;
    const int memoLines = c.st().memo.Count();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(c.retry().Fire());
        EXPECT_TRUE(c.st().Status(0).startsWith(QStringLiteral("第 %1 次重新打开 127.0.0.1:1024 未成功").arg(i)))
            << c.st().Status(0).toStdString();
        EXPECT_EQ(c.retry().Interval(), console::LinkRecovery::kRetryMs);
    }
    EXPECT_EQ(c.st().memo.Count(), memoLines);
    EXPECT_EQ(c.prompts.Messages().size(), 1);
    EXPECT_EQ(c.HeardTcp().size(), 2) << "nothing sent into a dead link";

    c.tcp.failOpen = false;
    ASSERT_TRUE(c.retry().Fire());
    EXPECT_FALSE(c.recovery->Active());
    EXPECT_FALSE(c.retry().IsActive());
    EXPECT_EQ(c.MemoCount(QStringLiteral("连接已恢复（第 4 次重新打开 127.0.0.1:1024），从当前步骤继续")), 1);
    EXPECT_EQ(c.tmrTime().Interval(), 2);
    c.Tick();
    EXPECT_EQ(c.HeardTcp(), (QList<int>{0x41, 0x41, 0x41}));
    c.Receive(ReplyFrame(0, "00"));
    c.Tick();
    EXPECT_EQ(c.HeardTcp().size(), 4) << "polling goes on";
    EXPECT_EQ(c.st().StepScript, QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
}

// A step on its last attempt when the write fails is sent again once the
// port opens, not dropped as unanswered; the steps after it follow.
TEST(LinkRecovery, ASerialWriteFailureKeepsTheStepInFlight) {
    Recovering c(false);
    c.st().boxes.port = QStringLiteral("/dev/ttyUSB0");
    ASSERT_TRUE(c.core->link->OpenSerial());
    QStringList exhausted;
    c.runner().onExhausted = [&](const QString &s) { exhausted << s; };
    c.runner().Replace(QStringLiteral("1-1-2-0x4200-获取定点数模拟量数据-;1-1-2-0x4300-开关量-;"));
    c.serial.failWrite = true;
    c.serial.failOpen = true;
    c.Tick();
    ASSERT_TRUE(c.recovery->Active());
    EXPECT_TRUE(c.st().StepScript.startsWith(QStringLiteral("1-1-2-0x4200-"))) << c.st().StepScript.toStdString();
    EXPECT_TRUE(c.prompts.Messages().isEmpty());
    ASSERT_TRUE(c.retry().Fire());
    EXPECT_EQ(c.st().Status(0), QStringLiteral("第 1 次重新打开 /dev/ttyUSB0 未成功（cannot open /dev/ttyUSB0），2 秒后再试"));
    EXPECT_TRUE(c.prompts.Messages().isEmpty()) << "no box per try";
    EXPECT_EQ(c.MemoCount(QStringLiteral("端口打不开")), 0);

    c.serial.failOpen = false;
    c.serial.failWrite = false;
    ASSERT_TRUE(c.retry().Fire());
    EXPECT_FALSE(c.recovery->Active());
    c.Tick();
    ASSERT_EQ(c.Heard(c.serial.written), QList<int>{0x42});
    c.serial.Inject(ReplyFrame(0, "00"));
    c.tmr1().Fire();
    c.Tick();
    EXPECT_EQ(c.Heard(c.serial.written), (QList<int>{0x42, 0x43}));
    EXPECT_TRUE(exhausted.isEmpty());
}

// "终止" and "关" end the retries and leave nothing running or red.
TEST(LinkRecovery, TerminateOrCloseEndsTheRetries) {
    struct Case {
        const char *name;
        std::function<void(Recovering &)> press;
        const char *why;
    } cases[] = {
        {"终止",
         [](Recovering &c) {
             c.runner().Terminate();
             EXPECT_EQ(c.retry().Interval(), 1);
             c.retry().Fire();
         },
         "已终止"},
        {"关闭", [](Recovering &c) { c.core->link->CloseTcp(); }, "端口已关闭"},
    };
    for (const Case &k : cases) {
        Recovering c(true);
        c.runner().Replace(QStringLiteral("1-255-2-0x4100-获取综合数据-;"));
        c.Tick();
        c.tcp.Drop(QStringLiteral("gone"));
        ASSERT_TRUE(c.recovery->Active()) << k.name;
        k.press(c);
        EXPECT_FALSE(c.recovery->Active()) << k.name;
        EXPECT_FALSE(c.retry().IsActive()) << k.name;
        EXPECT_FALSE(c.tmrTime().IsActive()) << k.name;
        EXPECT_FALSE(c.st().stopVisible) << k.name;
        EXPECT_TRUE(c.st().StepScript.isEmpty()) << k.name;
        EXPECT_EQ(c.MemoCount(QStringLiteral("停止重新连接：%1").arg(k.why)), 1) << k.name;
    }
    // With no script running a lost link is only reported.
    Recovering idle(true);
    idle.tcp.Drop(QStringLiteral("gone"));
    EXPECT_FALSE(idle.recovery->Active());
    EXPECT_FALSE(idle.retry().IsActive());
}
