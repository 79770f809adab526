// Screenshots of the window against devsim, for the docs:
//   xvfb-run -a portprobe_shots OUTDIR [--lang en]
// With --lang en the pictures are of the English interface (names end in -en).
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
#include "ui/language.h"

namespace {
// Runs the Qt event loop in slices of up to 20 ms, with a 10 ms sleep between them, until cond
// holds or limitMs has passed. The return value is cond checked once more, so a condition that
// turns true during the last slice still counts as met.
template <class Cond>
bool Pump(Cond cond, int limitMs) {
    QDeadlineTimer d(limitMs);
    while (!cond() && !d.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return cond();
}
// The condition never holds, so this always pumps for the full ms. Pending repaints and late
// events then land before the window is grabbed.
void Settle(int ms) {
    Pump([] { return false; }, ms);
}
// Returns the first child of type W whose text() equals text exactly, or nullptr when there is
// none.
template <class W>
W *Find(QWidget *root, const QString &text) {
    for (W *w : root->findChildren<W *>())
        if (w->text() == text) return w;
    return nullptr;
}
}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QString out = QStringLiteral("docs");
    // "--lang" skips its value so that the language code is not taken as the output folder. The
    // last non-option argument wins, other "--" options are ignored, and the default folder is
    // "docs".
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--lang") ++i;
        else if (!QByteArray(argv[i]).startsWith("--")) out = QString::fromLocal8Bit(argv[i]);
    }
    const ui::Language lang = ui::LanguageFromArguments(argc, argv).lang.value_or(ui::Language::Chinese);
    for (const QString &problem : ui::InstallLanguage(app, lang, ui::TranslationsFolder()))
        std::fprintf(stderr, "portprobe_shots: %s\n", qPrintable(problem));
    // With English the names end in "-en.png", as in portprobe-main-en.png; otherwise they end in
    // ".png".
    const QString suffix = lang == ui::Language::English ? QStringLiteral("-en.png") : QStringLiteral(".png");
    QDir().mkpath(out);
    // Registers the device name "modem" so that the second Start, with mo.device = "modem", can
    // build it.
    devsim::RegisterDevice("modem", devsim::modem::MakeModemDevice);
    std::string error;
    devsim::Options qo;
    qo.device = "qel";
    // Discards the simulator's log messages.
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
    w.findChild<QCheckBox *>(QStringLiteral("chkEnvelope"))->setChecked(true);
    w.rbMulti->setChecked(true);
    w.mmoEditCommands->setPlainText("~20019050\n~20019042\n~2001904D");
    w.btnOpenClick();
    // Sends the three commands one step at a time. Before each step it counts the carriage returns
    // in View3, then waits up to 5 s until there is one more, so each step's output appears before
    // the next step.
    for (int i = 0; i < 3; ++i) {
        int before = static_cast<int>(w.Logic().View3().count('\r'));
        w.StepClick();
        Pump([&] { return w.Logic().View3().count('\r') > before; }, 5000);
    }
    w.pgcReceive->setCurrentIndex(1);
    Settle(1200);
    w.grab().save(out + "/portprobe-main" + suffix);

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
    w.findChild<QPushButton *>(QStringLiteral("btnPppConnect"))->click();
    QString address;
    // The slot records the address the logic reports. Pump then waits up to 40 s for it to be
    // non-empty; on a timeout only a warning is printed and the run goes on to the shot.
    QObject::connect(&w.Logic(), &portprobe::PortProbeLogic::localAddressChanged, [&](const QString &a) { address = a; });
    if (!Pump([&] { return !address.isEmpty(); }, 40000)) std::fprintf(stderr, "negotiation did not finish\n");
    Find<QLineEdit>(&w, QStringLiteral("192.168.1.1"))->setText("10.0.0.1");
    w.findChild<QPushButton *>(QStringLiteral("btnUdpSend"))->click();
    // The PPP view line the run waits for is built from the same ppp::Word labels the interface
    // uses.
    const QString echoed = QString::fromStdString(ppp::Word("返回") + "<<==" + ppp::Word("Ip协议"));
    Pump([&] { return w.Logic().pppView.Text().contains(echoed); }, 5000);
    Settle(1200);
    w.grab().save(out + "/portprobe-ppp" + suffix);
    w.btnCloseClick();
    return 0;
}
