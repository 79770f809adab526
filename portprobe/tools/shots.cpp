// Screenshots of the window against devsim, for the docs:
//   xvfb-run -a portprobe_shots OUTDIR
// A stepped run to the collector (main tab), then a PPP dial, automatic
// negotiation and UDP echo with the modem (PPP page).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTemporaryDir>
#include <cstdio>

#include "app/formportprobe.h"
#include "devsim/modem/modemdevice.h"
#include "devsim/simulator.h"

namespace {
template <class Cond>
bool Pump(Cond cond, int limitMs) {
    QDeadlineTimer d(limitMs);
    while (!cond() && !d.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return cond();
}
void Settle(int ms) {
    Pump([] { return false; }, ms);
}
template <class W>
W *Find(QWidget *root, const QString &text) {
    for (W *w : root->findChildren<W *>())
        if (w->text() == text) return w;
    return nullptr;
}
}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    QDir().mkpath(out);
    devsim::RegisterDevice("modem", devsim::modem::MakeModemDevice);
    std::string error;
    devsim::Options qo;
    qo.device = "qel";
    qo.log = [](const std::string &) {};
    auto qel = devsim::Simulator::Start(qo, &error);
    if (!qel) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }

    TFormportprobe w;
    w.resize(1600, 1000);
    w.show();
    w.chkTime->setChecked(true);
    w.cbbPort->setCurrentText(QString::fromStdString(qel->PortPath()));
    Find<QCheckBox>(&w, QStringLiteral("邮电部协议"))->setChecked(true);
    w.rbMulti->setChecked(true);
    w.mmoEditCommands->setPlainText("~20019050\n~20019042\n~2001904D");
    w.btnOpenClick();
    for (int i = 0; i < 3; ++i) {
        int before = static_cast<int>(w.Logic().View3().count('\r'));
        w.StepClick();
        Pump([&] { return w.Logic().View3().count('\r') > before; }, 5000);
    }
    w.pgcReceive->setCurrentIndex(1);
    Settle(1200);
    w.grab().save(out + "/portprobe-main.png");

    // PPP against the modem.
    w.btnCloseClick();
    devsim::Options mo;
    mo.device = "modem";
    mo.log = [](const std::string &) {};
    auto modem = devsim::Simulator::Start(mo, &error);
    if (!modem) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return 1;
    }
    w.cbbPort->setCurrentText(QString::fromStdString(modem->PortPath()));
    w.pgcLeft->setCurrentIndex(2);
    w.pgcReceive->setCurrentIndex(3);
    Find<QPushButton>(&w, QStringLiteral("连接"))->click();
    QString address;
    QObject::connect(&w.Logic(), &portprobe::PortProbeLogic::localAddressChanged, [&](const QString &a) { address = a; });
    if (!Pump([&] { return !address.isEmpty(); }, 40000)) std::fprintf(stderr, "negotiation did not finish\n");
    Find<QLineEdit>(&w, QStringLiteral("192.168.1.1"))->setText("10.0.0.1");
    Find<QPushButton>(&w, QStringLiteral("UDP发送"))->click();
    Pump([&] { return w.Logic().pppView.Text().contains(QStringLiteral("返回<<==Ip协议")); }, 5000);
    Settle(1200);
    w.grab().save(out + "/portprobe-ppp.png");
    w.btnCloseClick();
    return 0;
}
