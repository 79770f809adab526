#include "acquisition.h"

#include "kit/frame.h"

namespace console {

bool AcquisitionPage::Attach(ConsoleCore &core) {
    ui::TextGrid *grid = core.state.Grid(QStringLiteral("rzstrngrdcollection"));
    bool ok = core.dispatcher->Register(0x4200, [grid](const QByteArray &f) {
        return DecodeValues(*grid, f, 4, QStringLiteral("模拟量输入通道数量"));
    });
    ok = core.dispatcher->Register(0x4300, [grid](const QByteArray &f) {
        return DecodeValues(*grid, f, 2, QStringLiteral("开关量输入通道数量"));
    }) && ok;
    return ok;
}

bool AcquisitionPage::DecodeValues(ui::TextGrid &grid, const QByteArray &frame, int width, const QString &countName) {
    int n = 0;
    if (frame.size() > 22) {
        uint8_t count = 0;
        if (!kit::HexPairToByte(frame[15], frame[16], count)) return false;
        n = count;
    }
    // Values stop at CHKSUM whatever the count says: a count is not to be
    // trusted further than the frame reaches.
    const int infoEnd = static_cast<int>(frame.size()) - 5;
    grid.BeginUpdate();
    int rows = 0;
    for (int i = 0; i < n; ++i) {
        const int at = 17 + width * i;
        if (at + width > infoEnd) break;
        bool ok = false;
        const uint value = frame.mid(at, width).toUInt(&ok, 16);
        if (!ok) {
            grid.EndUpdate();
            return false;
        }
        grid.SetRowCount(std::max(grid.RowCount(), i + 3));
        grid.SetCell(0, i + 2, QString::number(i + 1));
        grid.SetCell(1, i + 2, QString());
        grid.SetCell(2, i + 2, QString::number(value));
        rows = i + 1;
    }
    grid.SetRowCount(std::max(grid.RowCount(), 2));
    grid.SetCell(0, 1, QStringLiteral("0"));
    grid.SetCell(1, 1, countName);
    grid.SetCell(2, 1, QString::number(n));
    grid.SetRowCount(rows + 2);
    grid.EndUpdate();
    return true;
}

}  // namespace console
