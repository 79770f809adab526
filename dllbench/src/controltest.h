// "测试控制生成器": drives a protocol library's control-queue exports on an
// ODBC connection. Server "." (the default) means the embedded SQLite
// database data/<database>.db beside the program; any other server is SQL
// Server reached through FreeTDS.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <QCoreApplication>
#include <QString>

#include "dllagents.h"
#include "ui/infomemo.h"
#include "ui/prompts.h"

namespace bench {

class TFrmControlTest {
    Q_DECLARE_TR_FUNCTIONS(bench::TFrmControlTest)

public:
    TFrmControlTest(TDllAgents *agent, ui::IPrompts *prompts, const QString &appDir);
    ~TFrmControlTest();
    TFrmControlTest(const TFrmControlTest &) = delete;
    TFrmControlTest &operator=(const TFrmControlTest &) = delete;

    QString server = QStringLiteral(".");
    QString database = QStringLiteral("dgmj");
    QString user = QStringLiteral("sa");
    QString password;
    QString spUnitId = QStringLiteral("10001");
    QString aCodeNo = QStringLiteral("3004");
    QString channelCount = QStringLiteral("8");
    ui::InfoMemo memo;

    // "测试连接": true when connected ("连接成功"), else "连接失败".
    bool TestConnect();
    // "读控制命令" and "设置读控制".
    void ReadControl();
    void SetReadControl();
    bool Connected() const { return dbc_ != SQL_NULL_HDBC; }

    // The ODBC connection text for the boxes.
    static QString ConnectionString(const QString &server, const QString &database, const QString &user,
                                    const QString &password, const QString &appDir);
    static constexpr int kRecordBuffer = 2048;

private:
    void Disconnect();
    bool Number(const QString &text, int &out);
    // Rows of the control queue with this number; -1 when it cannot tell.
    int QueueRows(int number);

    TDllAgents *agent_;
    ui::IPrompts *prompts_;
    QString appDir_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// One text line per control record of the buffer (unit, command, reserved,
// queue number, frame length, frame; tab-separated); stops at a record
// that would run past the buffer.
QStringList ControlRecordLines(const unsigned char *buffer, int size, int count);

}  // namespace bench
