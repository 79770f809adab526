/*
 * Holds the data-block and remote-control pages. The data-block page builds a request INFO from
 * its type and size controls and sends it directly. Its only decoder, for 0xFD00, appends a block
 * reply to the receive memo and switches the current exchange word so later replies bypass it. The
 * remote-control page fills a two-row parameter grid for the chosen mode, builds a step script
 * from it, asks for confirmation and only then replaces the runner's script. Both pages need
 * Attach before use.
 */
#include "blocks.h"

#include <QDir>
#include <QRegularExpression>

#include "replydispatcher.h"
#include "replyreader.h"
#include "ui/text.h"

namespace console {

namespace {

// Uppercase and zero-padded to the given digits; longer values are not truncated.
QString Hex(quint64 v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }
// Encodes the text as GBK and writes each byte as two uppercase hex digits.
QString CharsHex(const QString &text) { return QString::fromLatin1(ui::ToGbk(text).toHex().toUpper()); }

// Only uppercase hex digits pass, so callers uppercase first; empty text passes.
bool IsHexText(const QString &text) {
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

}  // namespace

// ---- data blocks -----------------------------------------------------------

const QStringList DataBlockPage::kTypes{QT_TRANSLATE_NOOP("console::PageText", "历史数据"),
                                        QT_TRANSLATE_NOOP("console::PageText", "历史通道ID表")};

bool DataBlockPage::Attach(ConsoleCore &core) {
    core_ = &core;
    return core.dispatcher->Register(0xFD00, [this](const QByteArray &f) { return DecodeBlock(f); });
}

std::optional<int> DataBlockPage::Type() const {
    // A chosen item in range wins; otherwise the typed text must be a number from 0 to 255.
    if (cbbPieceDataTypeIndex >= 0 && cbbPieceDataTypeIndex < kTypes.size()) return cbbPieceDataTypeIndex;
    qint64 t = 0;
    // The type travels as one byte: a number that does not fit is no type.
    if (!ReadNumber(cbbPieceDataTypeText, t) || t < 0 || t > 0xFF) {
        core_->Prompts().Message(tr("请选择数据类型！"));
        return std::nullopt;
    }
    return static_cast<int>(t);
}

// Masked to 16 bits because the size travels in four hex digits: 70000 becomes 4464.
int DataBlockPage::Size() const { return NumberOr(edtPieceDataSize, 1024) & 0xFFFF; }

std::optional<QString> DataBlockPage::ReadInfo() const {
    const std::optional<int> type = Type();
    if (!type) return std::nullopt;
    // Type 1 with size 1024 gives "01FF000400".
    return Hex(*type, 2) + QStringLiteral("FF00") + Hex(Size(), 4);
}

std::optional<QString> DataBlockPage::WriteInfo() const {
    const std::optional<int> type = Type();
    if (!type) return std::nullopt;
    QString data = mmoPieceDataW;
    // Lines are joined; blanks typed for reading are no data.
    data.remove(QRegularExpression(QStringLiteral("\\s")));
    data = data.toUpper();
    // Anything but hex digits would go into the frame as it stands (a "~"
    // would even start a new frame at the device).
    if (!IsHexText(data)) {
        core_->Prompts().Message(tr("发送数据只能是十六进制数字！"));
        return std::nullopt;
    }
    // The length counts hex characters, not bytes, and longer data is cut to it: "ABCDEF" with
    // size 4 and type 1 gives "01FF0004ABCD".
    const int n = std::min<int>(Size(), static_cast<int>(data.size()));
    return Hex(*type, 2) + QStringLiteral("FF") + Hex(n, 4) + data.left(n);
}

void DataBlockPage::ReadBlock() {
    const std::optional<QString> info = ReadInfo();
    if (!info) return;
    core_->runner->SendDirect(0xFD00, 0xFD, *info, QStringLiteral("获取数据块"));
}

void DataBlockPage::WriteBlock() {
    const std::optional<QString> info = WriteInfo();
    if (!info) return;
    core_->runner->SendDirect(0xFE00, 0xFE, *info, QStringLiteral("下载数据块"));
}

void DataBlockPage::ClearReceived() {
    mmoPieceDataR.clear();
    emit changed();
}

bool DataBlockPage::DecodeBlock(const QByteArray &frame) {
    ReplyReader r(frame);
    const int count = r.Word(0);
    if (r.Failed()) return false;
    // A count of 0 adds nothing but still switches the word. The kept text starts after the first
    // four characters, which hold the count.
    if (count >= 1) {
        mmoPieceDataR << QString::fromLatin1(r.Info().mid(4));
        emit changed();
    }
    // Later replies are taken without decoding.
    core_->state.exchange.Current().word = 0xFD01;
    return true;
}

// ---- remote control --------------------------------------------------------

const QStringList RemoteControlPage::kModes{QT_TRANSLATE_NOOP("console::PageText", "遥控(设置Char型命令) "),
                                            QT_TRANSLATE_NOOP("console::PageText", "遥控(设置字符串命令) ")};

RemoteControlPage::RemoteControlPage(const QString &configIni) : picker(configIni) {}

bool RemoteControlPage::Attach(ConsoleCore &core) {
    core_ = &core;
    grid_ = core.state.Grid(kGrid);
    if (!grid_) return false;
    // Only the parameter column can be edited.
    grid_->SetEditableColumns({2});
    return true;
}

void RemoteControlPage::Choose(int mode) {
    // Other values are ignored and keep the current mode.
    if (mode != kCharCommand && mode != kStringCommand) return;
    srdgrpControl = mode;
    const QStringList names = mode == kCharCommand
                                  ? QStringList{tr("开关量输出通道号"), tr("参数")}
                                  : QStringList{tr("通道号(字符串)"), tr("参数(字符串)")};
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    // Row 0 is the header; rows 1 and 2 hold the channel and the parameter, both reset to "1".
    g.SetRowCount(3);
    for (int r = 1; r <= 2; ++r) {
        g.SetCell(0, r, QString::number(r));
        g.SetCell(1, r, names[r - 1]);
        g.SetCell(2, r, QStringLiteral("1"));
    }
    g.EndUpdate();
    emit changed();
}

std::optional<QString> RemoteControlPage::Script() const {
    const QString channel = grid_->Cell(2, 1), value = grid_->Cell(2, 2);
    // Both cells must be numbers, and only the low byte of each goes out: 300 becomes "2C".
    if (srdgrpControl == kCharCommand) {
        qint64 ch = 0, v = 0;
        for (const QString *t : {&channel, &value}) {
            if (!ReadNumber(*t, t == &channel ? ch : v)) {
                core_->Prompts().Message(tr("'%1' 不是有效的整数").arg(*t));
                return std::nullopt;
            }
        }
        return QStringLiteral("1-1-2-0x4500-设置Char型命令-") + Hex(static_cast<quint64>(ch) & 0xFF, 2) +
               Hex(static_cast<quint64>(v) & 0xFF, 2) + QStringLiteral("-;5-") + tr("遥控成功") + QStringLiteral("-;");
    }
    if (srdgrpControl == kStringCommand)
        return QStringLiteral("1-1-2-0x3000-设置字符串命令-") + CharsHex(channel) + QStringLiteral("2C") +
               CharsHex(value) + QStringLiteral("00-;5-") + tr("遥控成功") + QStringLiteral("-;");
    // With no mode chosen (-1), nothing is built.
    core_->Prompts().Message(tr("请选择遥控命令！"));
    return std::nullopt;
}

QString RemoteControlPage::ConfirmText() const {
    const QString channel = grid_->Cell(2, 1).trimmed(), value = grid_->Cell(2, 2).trimmed();
    const QString output = srdgrpControl == kCharCommand ? tr("开关量输出通道 %1").arg(channel)
                                                         : tr("通道 %1").arg(channel);
    return tr("遥控将切换设备的输出：\n输出：%1\n状态（参数）：%2\n确定发送吗？").arg(output, value);
}

void RemoteControlPage::Send() {
    const std::optional<QString> script = Script();
    if (!script) return;
    // A remote-control command acts on equipment: nothing goes out unasked.
    const QString text = ConfirmText();
    // A confirm callback, when set, replaces the prompts' question entirely.
    const bool yes = confirm ? confirm(text) : core_->Prompts().Confirm(text, tr("遥控"));
    if (!yes) {
        core_->state.AppendInfoLine(tr("遥控已取消"));
        return;
    }
    core_->runner->Replace(*script);
}

void RemoteControlPage::CellDoubleClicked(int col, int row, int mainLeft, int mainTop) {
    if (srdgrpControl != kStringCommand || col != 2 || row != 1) return;
    const QString none = QStringLiteral("无效");
    // The sentinel tells a picker closed without a choice from a chosen channel; the cell changes
    // only when the result differs from it.
    picker.result = none;
    picker.mode = 2001;
    picker.Show(mainLeft, mainTop);
    if (picker.result != none) grid_->SetCell(2, 1, picker.result);
}

PageDescriptor DataBlockPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("数据块处理");
    d.tabs = {{100, {}, QT_TRANSLATE_NOOP("console::PageText", "数据块处理"), {}}};
    d.make = [](const PageEnv &) { return std::make_unique<DataBlockPage>(); };
    return d;
}

PageDescriptor RemoteControlPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("遥控");
    d.tabs = {{40, {}, QT_TRANSLATE_NOOP("console::PageText", "遥控"), {kGrid}}};
    d.grids = {{kGrid, {QStringLiteral("序号"), QStringLiteral("名称"), tr("参数")}, {40, 120, 80}, 2}};
    d.make = [](const PageEnv &e) {
        return std::make_unique<RemoteControlPage>(QDir(e.programDir).filePath(QStringLiteral("Config/Config.ini")));
    };
    return d;
}

}  // namespace console
