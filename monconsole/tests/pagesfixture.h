// The console core on fakes with the basic-information and parameter
// pages attached, a program folder of its own and a fixed clock.
#pragma once
#include <QDir>
#include <QFileInfo>
#include <ostream>
#include <QFile>
#include <QTemporaryDir>

#include "basicinfo.h"
#include "fixture.h"
#include "parameters.h"
#include "replydispatcher.h"
#include "tools/fileoperate.h"
#include "ui/text.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace contest {

// The catalogue and names the tests rely on: two common operations, a
// device with three.
inline const char *kTestConfig = R"([WXTVER]
WxtToolsUpData=test
[DeviceNo]
Count=2
0=公共部分
1=门禁控制器
2=空设备
[DeviceNo公共部分]
Count=2
1=登录记录
2=参数修改记录
[DeviceNo公共部分登录记录]
Count=3
1=登录时间-DateTime
2=用户编号-int
3=登录方式-char
[DeviceNo公共部分参数修改记录]
Count=2
1=参数编号-int
2=新值-float
[DeviceNo门禁控制器]
Count=3
1=开门记录
2=报警记录
3=布防记录
[ChannelName]
Enabled=1
101=A相电压:(V)
1F001=门磁:()
)";

struct PagesConsole : Console {
    QTemporaryDir dir;
    std::unique_ptr<console::TFileOperate> store;
    console::BasicInfoPage *basic = nullptr;
    console::ParameterPage *params = nullptr;
    QDateTime now{QDate(2014, 6, 1), QTime(8, 5, 9)};

    explicit PagesConsole(const char *config = kTestConfig) {
        QDir(dir.path()).mkpath(QStringLiteral("Config"));
        if (config) {
            QFile f(Path(QStringLiteral("Config/Config.ini")));
            f.open(QIODevice::WriteOnly);
            f.write(config);
        }
        // The program folder's templates, as the build places them.
        const QString bin = qEnvironmentVariable("MON_BINARY_DIR") + QStringLiteral("/bin/");
        for (const char *t : {"mdb/ParameterConfig.mdb", "Templet/Templet1.txt", "Templet/Templet1.xlsx",
                              "Templet/Templet3.xlsx"}) {
            QDir(dir.path()).mkpath(QFileInfo(Path(QLatin1String(t))).path());
            QFile::copy(bin + QLatin1String(t), Path(QLatin1String(t)));
        }
        store = std::make_unique<console::TFileOperate>(dir.path(), prompts);
        auto b = std::make_unique<console::BasicInfoPage>(dir.path(), store.get(), [this] { return now; });
        auto p = std::make_unique<console::ParameterPage>(dir.path(), store.get());
        basic = b.get();
        params = p.get();
        EXPECT_TRUE(core->AddPage(std::move(b)));
        EXPECT_TRUE(core->AddPage(std::move(p)));
    }
    QString Path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    ui::TextGrid &grid() { return *st().Grid(QStringLiteral("rzstrngrdParameterConfigure")); }
    QByteArray LastWrite() const { return tcp.writes.isEmpty() ? QByteArray() : tcp.writes.last(); }
    // The INFO of the last frame written.
    QByteArray LastInfo() const { return console::Reply::Info(LastWrite()); }
};

// Characters as the hex text of their GBK bytes.
inline std::string HexOf(const QString &text) { return ui::ToGbk(text).toHex().toUpper().toStdString(); }

}  // namespace contest
