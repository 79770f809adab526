#include "historyrecord.h"

#include <cmath>
#include <cstring>

#include "consolestate.h"
#include "kit/frame.h"
#include "ui/textgrid.h"

namespace console::history {

namespace {

QString Hex(quint64 v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }

// The INFO byte at index i, -1 when missing or not hex.
int ByteAt(const QByteArray &info, int i) {
    const qsizetype at = 2 * static_cast<qsizetype>(i);
    if (at + 1 >= info.size()) return -1;
    const unsigned v = kit::kHexPairs.hi[static_cast<unsigned char>(info[at])] |
                       kit::kHexPairs.lo[static_cast<unsigned char>(info[at + 1])];
    return v > 0xFF ? -1 : static_cast<int>(v);
}

QString FloatText(const char *hex8) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned v = kit::kHexPairs.hi[static_cast<unsigned char>(hex8[2 * i])] |
                           kit::kHexPairs.lo[static_cast<unsigned char>(hex8[2 * i + 1])];
        if (v > 0xFF) return QStringLiteral("-1.000");
        bits |= v << (8 * i);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    if (std::isnan(f)) return QStringLiteral("NAN");
    if (std::isinf(f)) return f > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString text = QString::number(static_cast<double>(f), 'f', 3);
    // A value that rounds to zero is shown without a sign.
    if (text == QLatin1String("-0.000")) text.remove(0, 1);
    return text;
}

}  // namespace

QString DeviceNumber(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return Hex(ok ? static_cast<unsigned>(v) & 0xFF : 0, 2);
}

QString Flags(bool correctTime, bool refetch) { return Hex((correctTime ? 1 : 0) | (refetch ? 2 : 0), 2); }

bool PositionCode(const QString &text, QString &code) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    // Wider than the field, the text would shift every field after it.
    if (!ok || v < 0 || v > 0xFFFF) return false;
    code = Hex(static_cast<unsigned>(v), 4);
    return true;
}

QString SpanField(const QDate &start, const QDate &end) {
    auto date = [](const QDate &d) {
        return Hex(static_cast<quint64>(d.year() - 2000) & 0xFFFF, 4) + Hex(static_cast<unsigned>(d.month()), 2) +
               Hex(static_cast<unsigned>(d.day()), 2);
    };
    return date(start) + date(end);
}

QString PowerInfo(const QDate &date, int span) {
    return Hex(static_cast<unsigned>(date.year()) & 0xFFFF, 4) + Hex(static_cast<unsigned>(date.month()), 4) +
           Hex(static_cast<unsigned>(date.day()), 4) + Hex(static_cast<unsigned>(span) & 0xFF, 2);
}

Record ReadRecord(const QByteArray &info) {
    Record r;
    const int flag = ByteAt(info, 2);
    if (flag < 0) return r;
    r.readable = true;
    r.present = (flag & 1) != 0;
    if (!r.present) return r;
    const int n = ByteAt(info, 3);
    if (n < 0) return r;
    r.values.reserve(n);
    qsizetype at = 8;
    for (int i = 0; i < n; ++i, at += 8) {
        if (at + 8 > info.size()) return r;
        r.values << FloatText(info.constData() + at);
    }
    const int m = ByteAt(info, static_cast<int>(at / 2));
    if (m < 0) return r;
    at += 2;
    for (int i = 0; i < m; ++i, at += 2) {
        if (at + 2 > info.size()) return r;
        r.values << QString::fromLatin1(info.constData() + at, 2);
    }
    r.complete = true;
    return r;
}

void PutLayout(ui::TextGrid &layout, const Record &record) {
    const int k = static_cast<int>(record.values.size());
    layout.BeginUpdate();
    if (layout.RowCount() < k + 1) layout.SetRowCount(k + 1);
    for (int i = 0; i < k; ++i) layout.SetCell(2, i + 1, record.values[i]);
    if (record.complete) {
        for (int r = 1; r <= k; ++r) layout.SetCell(0, r, QString::number(r));
        layout.SetRowCount(k + 1);
    }
    layout.EndUpdate();
}

void AppendRecord(const ui::TextGrid &layout, ui::TextGrid &g) {
    const int rows = layout.RowCount();
    g.BeginUpdate();
    if (g.ColCount() < rows) g.SetColCount(rows);
    // The first row is free until a record number stands in it; a record of
    // one value has no column 2 to tell.
    int row = 1;
    if (!(g.RowCount() == 2 && g.Cell(0, 1).isEmpty())) {
        row = g.RowCount();
        g.SetRowCount(row + 1);
    }
    g.SetCell(0, row, QString::number(row));
    for (int r = 1; r < rows; ++r) g.SetCell(r, row, layout.Cell(2, r));
    g.SetCell(0, 0, QStringLiteral("序号"));
    for (int r = 1; r < rows; ++r) g.SetCell(r, 0, layout.Cell(1, r));
    g.EndUpdate();
}

void ClearGrid(ui::TextGrid &g) {
    g.BeginUpdate();
    g.SetColCount(2);
    g.SetRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) g.SetCell(c, r, QString());
    g.EndUpdate();
}

}  // namespace console::history
