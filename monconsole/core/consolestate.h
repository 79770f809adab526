// What the console's pieces share: the step script, the pending command
// word, the receive ring, the frame being assembled, the memo, the boxes
// the user types into and the grids the pages fill. Widgets show it; the
// core reads and writes it.
#pragma once
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QVector>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "exchange/exchange.h"
#include "progress.h"
#include "ui/infomemo.h"
#include "ui/textgrid.h"

namespace console {

// Bytes from every receive path wait here for the assembler. Holds the
// full 10240 bytes; a push that does not fit first asks its drain callback
// to empty the ring, so a burst larger than the ring loses nothing.
class ReceiveRing {
public:
    static constexpr int kSize = 10240;
    void Push(const QByteArray &bytes);
    // Everything unread, in order; the ring is empty afterwards.
    QByteArray TakeAll();
    int Unread() const { return count_; }
    void DropAll() {
        read_ = write_;
        count_ = 0;
    }
    std::function<void()> drain;

private:
    char buf_[kSize] = {};
    int read_ = 0, write_ = 0, count_ = 0;
};

// The boxes of the window, as typed (non-numbers are allowed and handled
// where they are read).
struct Boxes {
    QString address = QStringLiteral("255");
    QString interval = QStringLiteral("5000");  // edtTime
    QString packetSize = QStringLiteral("0");
    QString packetInterval = QStringLiteral("0");
    QString port = QStringLiteral("COM1");
    QString baud = QStringLiteral("9600");
    QString parity = QStringLiteral("N（缺省）");
    QString dataBits = QStringLiteral("8");
    QString stopBits = QStringLiteral("1");
    QString ip = QStringLiteral("127.0.0.1");
    QString tcpPort = QStringLiteral("1024");
    QString variantSerial = QStringLiteral("通用设备");  // cbbConveyer
    QString variantTcp = QStringLiteral("通用设备");     // cbbConveyer1
    QString tableCombo;                                  // table choice of the parameter page
};

// A grid as its page describes it: name, captions of row 0, column widths
// in pixels, rows including the caption row. numberFrom >= 0 labels
// column 0 of rows 1.. "序号 n", n counting from numberFrom.
struct GridDescriptor {
    QString name;
    QStringList headers;
    QVector<int> widths;
    int rows = 2;
    int numberFrom = -1;
};

// Whose values a grid (or list) shows, for the caption of its view.
enum class DataMark {
    None,    // the user's own, or not told
    Sample,  // the design data the console starts with: nothing read yet
    Device,  // read from the device
    Stale,   // read from the device before the link dropped
};

// A number as the console reads a box: decimal, or C hex with "0x".
bool ReadNumber(const QString &text, qint64 &out);
int NumberOr(const QString &text, int fallback);

class ConsoleState : public QObject {
    Q_OBJECT
public:
    explicit ConsoleState(QObject *parent = nullptr);

    // Shared state named as the window names it.
    QString StepScript;
    // The request in flight of the step runner (and the pages' direct
    // sends): its command word is what a reply is decoded as.
    xchg::Exchange exchange;
    // The device-command queue's request in flight.
    xchg::Exchange queueExchange;
    // Session figures of both, shown in the status area.
    xchg::Counters counters;
    // The command word of the request last sent (0: nothing sent yet).
    int LastWord() const { return exchange.Current().word; }
    // A request of `word` has just left: the next reply answers it (for
    // callers that put a frame on the line themselves, and for tests).
    void AwaitReply(int word);
    int Transport = 0;  // 0 none yet (writes like serial), 1 serial, 2 TCP, 3 library
    ReceiveRing RxRing;
    QByteArray FrameText;
    QByteArray TxFrame;
    int TableScale = 1;

    Boxes boxes;
    ui::InfoMemo memo;
    bool hexDisplay = false;
    // "显示时间": a millisecond time stamp at the head of every memo line.
    void SetShowTime(bool on);
    bool ShowTime() const { return showTime_; }
    // The status area's counters line.
    QString CountersText() const;
    void ResetCounters();
    void NotifyCounters() { emit countersChanged(); }

    // Timed send and the stop button.
    bool timedSending = false;
    int sendCount = 0;
    int succeedCount = 0;
    bool stopVisible = false;  // "终止", shown in red whenever visible

    QString Status(int panel) const { return status_[panel & 1]; }
    void SetStatus(int panel, const QString &text);

    // Memo lines of the console.
    QString AppendInfoLine(const QString &text) { return memo.AppendInfoLine(text); }
    // A block of traffic in the chosen display mode.
    QString Traffic(const QByteArray &bytes) const;
    // "返回码：" lines of the device-command queue: cleared above 1000 lines.
    void ShowReplyBytes(const QByteArray &bytes, const QString &note = QString());
    void AppendQueueLine(const QString &text) { memo.AppendInfoLine(text, 1000); }

    // Grids by the names the code uses.
    ui::TextGrid *Grid(const QString &name) const { return grids_.value(name); }
    QStringList GridNames() const { return grids_.keys(); }
    // Grids written since the last ResetTouched().
    QStringList TouchedGrids() const;
    void ResetTouched() { touched_.clear(); }
    // A page's own grid; the name must be new.
    ui::TextGrid *AddGrid(const QString &name, int cols, int rows, const QStringList &headers);
    // A grid a page describes; null when the name is taken.
    ui::TextGrid *AddGrid(const GridDescriptor &grid);

    // Marks by the names of grids and lists. A view shows MarkCaption and
    // greys the values of a Sample or Stale grid.
    void SetMark(const QString &name, DataMark mark);
    DataMark Mark(const QString &name) const { return marks_.value(name, DataMark::None); }
    static QString MarkCaption(DataMark mark);
    // The link dropped: every grid of device data becomes stale.
    void MarkDeviceDataStale();

    // The long job in hand, if any.
    ProgressModel progress;

    // Column widths in pixels the window gives each grid.
    QVector<int> Widths(const QString &name) const { return widths_.value(name); }

signals:
    void statusChanged();
    void timedChanged();
    void stopChanged();
    void boxesChanged();
    void countersChanged();
    void marksChanged();

public:
    // Change notifications for the views.
    void NotifyTimed() { emit timedChanged(); }
    void NotifyStop() { emit stopChanged(); }
    void NotifyBoxes() { emit boxesChanged(); }

private:
    ui::TextGrid *MakeGrid(const QString &name, const QStringList &headers, const QVector<int> &widths, int rows);

    QString status_[2];
    bool showTime_ = false;
    QMap<QString, ui::TextGrid *> grids_;
    QMap<QString, QVector<int>> widths_;
    QSet<QString> touched_;
    QMap<QString, DataMark> marks_;
};

}  // namespace console
