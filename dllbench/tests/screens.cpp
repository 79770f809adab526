// Not a test: draws the README pictures. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1280x900x24" build/bin/dllbench_screens docs/ [--lang en]
// With --lang en the pictures are of the English interface (names end in -en).
// The main window after a timed run against devsim, and the control-test
// window after reading the queue of a demo database.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "controltestwindow.h"
#include "link/tcplink.h"
#include "devsim/simulator.h"
#include "formtestwindow.h"
#include "ui/language.h"
#include "ui/qtprompts.h"
#include "ui/scriptedprompts.h"

using namespace bench;

// Keeps the event loop turning for about ms milliseconds, so that timers, link reads and repaints
// all happen before a grab. Each processEvents call returns after at most 10 ms, so the wait can
// run over by roughly that much.
static void Spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QString out = QStringLiteral(".");
    // The last argument that does not start with -- names the output folder, and --lang skips its
    // value. For example, "docs/ --lang en" gives out = "docs/", and "en" is never taken for a
    // folder.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--lang") ++i;
        else if (!QByteArray(argv[i]).startsWith("--")) out = QString::fromLocal8Bit(argv[i]);
    }
    // Without --lang the pictures are Chinese. Translation problems are only printed, so a missing
    // catalogue still yields pictures, just in the untranslated text.
    const ui::Language lang = ui::LanguageFromArguments(argc, argv).lang.value_or(ui::Language::Chinese);
    for (const QString &problem : ui::InstallLanguage(app, lang, ui::TranslationsFolder()))
        fprintf(stderr, "dllbench_screens: %s\n", qPrintable(problem));
    const QString suffix = lang == ui::Language::English ? QStringLiteral("-en.png") : QStringLiteral(".png");
    QTemporaryDir dir;

    devsim::Options o;
    o.device = "qel";
    o.baud = 115200;
    // Pacing the line at 115200 baud gives the replies real transfer time, so the response figures
    // in the summary are not zero.
    o.paceLine = true;
    o.log = [](const std::string &) {};
    std::string err;
    auto sim = devsim::Simulator::Start(o, &err);
    // Start returns nothing on failure and fills err; without a simulator there is nothing to
    // picture.
    if (!sim) {
        fprintf(stderr, "devsim: %s\n", err.c_str());
        return 1;
    }
    // A device that errs now and then, so the summary has something to tell.
    sim->Arm(*devsim::ParseFault("checksum rate=0.1", &err));
    sim->Arm(*devsim::ParseFault("noreply rate=0.05", &err));
    sim->Arm(*devsim::ParseFault("rtn rtn=4 rate=0.05", &err));

    // The shipped channel names beside the values, as an installed bench has them.
    QDir(dir.path()).mkdir("data");
    // The bench reads the channel file named in the ini beside appDir. The ini is written with
    // CRLF line ends and a single section.
    QFile::copy(QCoreApplication::applicationDirPath() + "/data/channels.db", dir.path() + "/data/channels.db");
    {
        QFile ini(dir.path() + "/CVISPConfig.ini");
        if (ini.open(QIODevice::WriteOnly)) ini.write("[dllbenchConfig]\r\nReturnChannelParamFile=channels.db\r\n");
    }

    ui::QtPrompts prompts;
    links::SerialControl serial;
    links::TcpLink tcp;
    ui::QtTimer timer;
    BenchDeps d;
    d.prompts = &prompts;
    d.serial = &serial;
    d.tcp = &tcp;
    d.timer = &timer;
    d.appDir = dir.path();
    d.writeLog = false;
    // Pointed at a path that does not exist, so no DVR SDK is loaded for the pictures.
    d.dvrSdk = std::make_unique<THikSDKProxy>("/nonexistent");
    TFormTest logic(std::move(d));
    TFormTestWindow w(&logic, &prompts);
    w.intervalEdit->setText("60");
    w.timeBox->setChecked(true);
    w.show();
    // The port path and settings must match the simulator's 115200 line, or the timed sends get no
    // replies.
    w.ApplyStart(QStringLiteral(QELPROTO_PATH), QString::fromStdString(sim->PortPath()), "115200,N,8,1", 0);
    logic.in.hexDisplay = false;
    logic.StartTimed();
    // At a 60 ms interval, 4000 ms gives roughly 66 sends. The 300 ms after stopping lets the last
    // replies and the summary repaint land before the window is grabbed.
    Spin(4000);
    logic.StopTimed();
    Spin(300);
    w.grab().save(out + "/dllbench-main" + suffix);

    QDir(dir.path()).mkdir("data");
    {
        // The queue rows resolve to qelproto.dll through channel 101, code 50, unit 501 and type
        // 1. Rows 7 and 8 are both pending for collect 10001.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "demo");
        db.setDatabaseName(dir.path() + "/data/dgmj.db");
        db.open();
        QSqlQuery q(db);
        for (const char *s : {
                 "create table ControlQueue (Number integer primary key, CollectID integer, CtrlParam varchar(255), "
                 "CompleteState integer, CompleteTime timestamp)",
                 "create table CfgSpUnitType (SpUnitTypeID integer, DLLName varchar(64))",
                 "create table CfgSpUnit (SpUnitID integer, SpUnitTypeID integer)",
                 "create table CfgSpCode (SpUnitID integer, CodeID integer)",
                 "create table CfgChannel (CodeID integer, ChannelID integer)",
                 "insert into CfgSpUnitType values (1, 'qelproto.dll')", "insert into CfgSpUnit values (501, 1)",
                 "insert into CfgSpCode values (501, 50)", "insert into CfgChannel values (50, 101)",
                 "insert into ControlQueue values (7, 10001, '101,2000,3,,1,,1,', 0, null)",
                 "insert into ControlQueue values (8, 10001, '101,2000,4,,1,,0,', 0, null)"})
            q.exec(s);
        db.close();
    }
    // db is closed and out of scope before removeDatabase, or Qt reports the connection as still
    // in use.
    QSqlDatabase::removeDatabase("demo");
    // Scripted prompts answer the connect and set messages without opening modal boxes that would
    // stall the run.
    ui::ScriptedPrompts quiet;
    TFrmControlTestWindow c(logic.Agent(), &quiet, &w, dir.path());
    c.show();
    c.Logic().TestConnect();
    // Read twice, then queue row 7 is marked, so the picture shows both the listed command and the
    // set result.
    c.Logic().ReadControl();
    c.Logic().ReadControl();
    c.Logic().channelCount = "7";
    c.Logic().SetReadControl();
    Spin(300);
    c.grab().save(out + "/dllbench-controltest" + suffix);
    // The timed logic is shut down before the window, the links and the simulator are destroyed.
    logic.Shutdown();
    return 0;
}
