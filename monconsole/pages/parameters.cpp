/*
 * Runs the parameter-configuration page over one grid. Row 1 of column 2 holds the table item and
 * the rows below hold its values. Attach registers the decoders for the read replies and hands the
 * step runner hooks: the write INFO, the block write steps, clearing before a read, and actions 3,
 * 4, 6 and 7. Text reads fill the grid through DecodeRows. Block reads go through DecodeBlock,
 * which rewrites the head of the step script so that it asks for further blocks. FillFromList and
 * GridToList move rows between the grid and the store's parameter list. Attach must run before
 * anything else, as it sets core_ and grid_.
 */
#include "parameters.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "acquisition.h"
#include "history.h"
#include "replydispatcher.h"
#include "replyreader.h"
#include "tools/channelsheet.h"
#include "tools/fileoperate.h"
#include "kit/frame.h"
#include "ui/text.h"

namespace console {

namespace {

// Zero-padded, upper-case hex. Example: Hex(0x2C, 4) gives "002C".
QString Hex(quint64 v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }
// The text in GBK as hex. Example: "5," gives "352C".
QString CharsHex(const QString &text) { return QString::fromLatin1(ui::ToGbk(text).toHex().toUpper()); }
bool HexValue(const QString &text, quint64 &out) {
    bool ok = false;
    const QString t = text.trimmed();
    out = t.toULongLong(&ok, 16);
    return ok && !t.isEmpty();
}
// The table item goes to the runner with a 0x prefix. A scale of 100 makes the values below
// hundredths, both on read and on write.
int ScaleOf(const QString &tableItem) {
    return StepRunner::TableScaleFor(QStringLiteral("0x") + tableItem.trimmed());
}

}  // namespace

const QStringList ParameterPage::kTables{"0", "1", "2", "3", "4", "5", "39", "40", "41", "81"};

ParameterPage::ParameterPage(QString programDir, TFileOperate *store)
    : programDir_(std::move(programDir)), store_(store) {}

QString ParameterPage::ConfigIni() const { return QDir(programDir_).filePath(QStringLiteral("Config/Config.ini")); }

// Returns false when the grid is missing or any registration fails. The form "ok = call && ok"
// still runs every registration after a failure.
bool ParameterPage::Attach(ConsoleCore &core) {
    core_ = &core;
    grid_ = core.state.Grid(kGrid);
    if (!grid_) return false;
    grid_->SetEditableColumns({1, 2, 3, 4});
    core.state.SetMark(kGrid, DataMark::Sample);
    // A table already set in the shared boxes is kept.
    if (core.state.boxes.tableCombo.isEmpty()) core.state.boxes.tableCombo = kTables[0];
    bool ok = true;
    for (int w : {0xFC00, 0xFC10, 0xFC002, 0xFC003, 0xFC004, 0xFC010})
        ok = core.dispatcher->Register(w, [this, w](const QByteArray &f) { return DecodeRows(f, w); }) && ok;
    for (int w : {0xFD10, 0xFD11})
        ok = core.dispatcher->Register(w, [this, w](const QByteArray &f) { return DecodeBlock(f, w); }) && ok;
    core.runner->tableWriteInfo = [this] { return TableWriteInfo(); };
    core.runner->onTableRead = [this](int word, const QString &table) {
        ui::TextGrid &g = *grid_;
        // Both kinds of read empty column 2 first. A block read also cuts the grid to rows 0-1, so
        // DecodeBlock's appended values start at row 2.
        g.BeginUpdate();
        // A block read names its table in row 1 and starts with no rows: the
        // step's table, which a script may set apart from the combo's.
        if (word == 0xFD10) {
            g.SetCell(2, 1, table);
            g.SetRowCount(2);
        }
        // The old values must not pass for the device's.
        for (int r = 2; r <= 999; ++r) g.SetCell(2, r, QString());
        g.EndUpdate();
    };
    core.runner->tableHasRows = [this] { return !grid_->Cell(2, 2).isEmpty(); };
    core.runner->blockWriteSteps = [this](const QString &pause) { return BlockWriteSteps(pause); };
    // Action 3 with second field 1 looks up names; other values go to otherLookupAction when it is
    // set.
    ok = core.runner->SetAction(3, [this](int f2, const QString &) {
             if (f2 == 1) LookupNames();
             else if (otherLookupAction) otherLookupAction(f2);
         }) && ok;
    ok = core.runner->SetAction(4, [this](int f2, const QString &) { CopyChannels(f2); }) && ok;
    // Action 6 loads the parameter file named in the step into the grid, or shows a message when
    // it is not found.
    ok = core.runner->SetAction(6, [this](int f2, const QString &file) {
             if (f2 != 1 || !store_) return;
             if (!store_->OpenParameterFile(file)) {
                 core_->Prompts().Message(tr("找不到文件"));
                 return;
             }
             FillFromList();
         }) && ok;
    // Action 7 saves the grid rows into the named file.
    ok = core.runner->SetAction(7, [this](int f2, const QString &file) {
             if (f2 != 1 || !store_) return;
             GridToList();
             if (!store_->SaveParameterFile(file)) core_->Prompts().Message(store_->LastError());
         }) && ok;
    return ok;
}

void ParameterPage::SetTable(const QString &text) {
    core_->state.boxes.tableCombo = text;
    emit changed();
}

const QString &ParameterPage::Table() const { return core_->state.boxes.tableCombo; }

bool ParameterPage::LookupVisible() const {
    static const QStringList withIds{"39", "40", "41", "50", "81"};
    return withIds.contains(Table().trimmed());
}

// One read step carries the table as "0x" plus the text and the table plus a comma as GBK hex.
// Example: table "5" gives "…-0x5-352C-;". From 64 upward, with the text read under the 0x prefix,
// the step "3-1-;" follows.
void ParameterPage::ReadRows() {
    const QString t = Table().trimmed();
    QString script = QStringLiteral("1-1-2-0xFC00-获取配置表-0x") + t + QLatin1Char('-') + CharsHex(t + QLatin1Char(',')) +
                     QStringLiteral("-;");
    if (NumberOr(QStringLiteral("0x") + t, 0) >= 64) script += QStringLiteral("3-1-;");
    core_->runner->Replace(script);
}

void ParameterPage::WriteRows() { core_->runner->Replace(QStringLiteral("1-1-2-0xFB00-下载配置表-;")); }

// The table must be decimal 0-255; otherwise the script is cleared. Example: 40 gives
// "…-0x40-28FF-;", and for 40, 41 and 81 a "3-1-;" step follows. The progress count stays open and
// fast reading covers both block words.
void ParameterPage::ReadBlocks() {
    const QString t = Table().trimmed();
    bool ok = false;
    const int table = t.toInt(&ok, 10);
    if (!ok || table < 0 || table > 255) {
        core_->state.StepScript.clear();
        core_->Prompts().Message(tr("请正确填写数据类型！"));
        return;
    }
    QString script = QStringLiteral("1-1-2-0xFD10-块获取配置表-0x") + t + QLatin1Char('-') + Hex(table, 2) + QStringLiteral("FF-;");
    if (table == 40 || table == 41 || table == 81) script += QStringLiteral("3-1-;");
    BeginBlockProgress(tr("块读取参数"), ProgressModel::Count::Items, 0);
    core_->fast->Begin(FastRead::kBlocks, {0xFD10, 0xFD11});
    core_->runner->Replace(script);
}

// The total starts with this script's own steps.
void ParameterPage::WriteBlocks() {
    const QString script =
        QStringLiteral("1-1-2-0xFE00-块下载配置表-;5-") + tr("块下载配置表成功") + QStringLiteral("-;");
    // The blocks join the script once the first step is sent: the total grows then.
    BeginBlockProgress(tr("块配置参数"), ProgressModel::Count::Steps, ProgressModel::StepsIn(script));
    core_->runner->Replace(script);
}

// An item count has no total (-1). Stop ends the runner's script.
void ParameterPage::BeginBlockProgress(const QString &title, ProgressModel::Count count, int total) {
    ProgressModel::Job j;
    j.owner = kOwner;
    j.title = title;
    j.unit = count == ProgressModel::Count::Steps ? tr("步") : tr("个");
    j.count = count;
    j.total = count == ProgressModel::Count::Steps ? total : -1;
    j.stop = [r = core_->runner.get()] { r->Terminate(); };
    core_->state.progress.Begin(std::move(j));
}

void ParameterPage::LookupNames() { LookupChannelNames(ConfigIni(), core_->Prompts(), *grid_); }

// Frames under 20 bytes are taken as handled and change nothing. Example: the bytes ",5,12,3,"
// lose their leading comma and their empty last piece, giving the items "5", "12" and "3". Item 0
// sets the table and its scale. With scale 100, "1234" becomes "12.34". A non-number stops the
// fill and returns false, leaving the later rows empty. Names are looked up only after a good
// decode of a word other than 0xFC00 and 0xFC10.
bool ParameterPage::DecodeRows(const QByteArray &frame, int word) {
    if (frame.size() < 20) return true;
    ReplyReader r(frame);
    const int count = r.Word(0);
    // Items are characters ended by commas.
    QByteArray bytes = r.Bytes(2, r.InfoBytes() - 2);
    if (r.Failed()) return false;
    if (!bytes.isEmpty() && bytes[0] == ',') bytes.remove(0, 1);
    QList<QByteArray> items = bytes.split(',');
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();

    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    g.SetRowCount(1000);
    for (int r = 1; r <= 999; ++r) g.SetCell(2, r, QString());
    bool good = true;
    // The count is bounded by the items actually present and by the 999 value rows.
    const int n = std::min<int>({count, static_cast<int>(items.size()), 999});
    for (int i = 0; i < n; ++i) {
        const QString text = ui::FromGbk(items[i]);
        if (i == 0) {
            core_->state.TableScale = ScaleOf(text);
            g.SetCell(2, 1, text);
            continue;
        }
        if (core_->state.TableScale == 100) {
            bool num = false;
            const double v = text.trimmed().toDouble(&num);
            if (!num) {
                good = false;
                break;
            }
            g.SetCell(2, i + 1, QString::number(v / 100.0, 'f', 2));
        } else {
            g.SetCell(2, i + 1, text);
        }
    }
    g.EndUpdate();
    core_->state.SetMark(kGrid, DataMark::Device);
    if (good && word != 0xFC00 && word != 0xFC10) LookupNames();
    return good;
}

// Each value takes 4 bytes from offset 2 and is appended as an upper-case hex row. Example: 0x1001
// becomes "1001".
bool ParameterPage::DecodeBlock(const QByteArray &frame, int word) {
    ReplyReader r(frame);
    const int count = r.Word(0);
    if (r.Failed()) return false;
    ui::TextGrid &g = *grid_;
    g.BeginUpdate();
    int got = 0;
    for (int i = 0; i < count; ++i) {
        const int at = 2 + 4 * i;
        // The count is not trusted past the end of the frame.
        if (!r.Has(at, 4)) break;
        const quint32 v = static_cast<quint32>(r.Number(at, 4));
        if (r.Failed()) {
            g.EndUpdate();
            return false;
        }
        const int row = g.RowCount();
        g.SetRowCount(row + 1);
        g.SetCell(2, row, QString::number(v, 16).toUpper());
        ++got;
    }
    g.EndUpdate();
    core_->state.SetMark(kGrid, DataMark::Device);
    ProgressModel &progress = core_->state.progress;
    // A block read a script holds (the history's preparation) counts only
    // when no other job is under way.
    if (!progress.Active()) BeginBlockProgress(tr("块读取参数"), ProgressModel::Count::Items, 0);
    if (progress.Owns(kOwner)) progress.Add(got);

    // The step answered is still at the head of the script.
    QString &script = core_->state.StepScript;
    const qsizetype end = script.indexOf(QLatin1Char(';'));
    if (end < 0) return true;
    StepFields head = StepFields::Parse(script.left(end + 1));
    const bool full = count >= kFullBlockValues;
    QString again;
    // A full 0xFD10 block turns the head into a 0xFD11 step. Its field 7 has the last "FF" changed
    // to "00", so "28FF" becomes "2800". A short 0xFD11 reply rewrites the head with 0 as its
    // second field. The head is replaced only when its word matches the reply.
    if (word == 0xFD10 && full) {
        // The same step asks for the next block until a short one comes.
        QString f7 = head.Field(7);
        const qsizetype ff = f7.lastIndexOf(QStringLiteral("FF"), -1, Qt::CaseInsensitive);
        if (ff >= 0) f7.replace(ff, 2, QStringLiteral("00"));
        again = QStringLiteral("1-255-%1-0xFD11-%2-%3-%4-;").arg(head.Field(3), head.Field(5), head.Field(6), f7);
    } else if (word == 0xFD11 && !full) {
        again = QStringLiteral("1-0-%1-0xFD11-%2-%3-%4-;").arg(head.Field(3), head.Field(5), head.Field(6), head.Field(7));
    }
    if (!again.isEmpty() && head.Number(4, 0) == word) script.replace(0, end + 1, again);
    return true;
}

namespace {
// 9e16 times 100 is 9e18, below 2^63 (about 9.22e18).
constexpr double kMaxScaled = 9e16;  // times 100 stays within 64 bits
}  // namespace

// Takes the items from row 1 down to the first empty row. Example: table "5" with the value "7" at
// a scale other than 100 gives "00022C352C372C". With scale 100, "12.34" is sent as "1234". A
// refused value shows a message and returns a null string. When row 1 is empty, the previous scale
// is kept.
QString ParameterPage::TableWriteInfo() {
    ui::TextGrid &g = *grid_;
    QStringList items;
    const QString table = g.Cell(2, 1);
    if (!table.isEmpty()) {
        core_->state.TableScale = ScaleOf(table);
        items << table;
    }
    for (int r = 2; r < g.RowCount() && !g.Cell(2, r).isEmpty(); ++r) {
        QString v = g.Cell(2, r);
        if (core_->state.TableScale == 100) {
            bool num = false;
            const double d = v.trimmed().toDouble(&num);
            if (!num) {
                core_->Prompts().Message(tr("'%1' 不是有效的数值").arg(v));
                return QString();
            }
            // A hundred times the value must still be a whole number we can hold.
            if (!std::isfinite(d) || std::fabs(d) > kMaxScaled) {
                core_->Prompts().Message(tr("'%1' 超出范围").arg(v));
                return QString();
            }
            v = QString::number(static_cast<qint64>(std::llround(d * 100)));
        }
        items << v;
    }
    // The count names the items that follow, the table item included.
    QString info = Hex(static_cast<quint64>(items.size()) & 0xFFFF, 4) + QStringLiteral("2C");
    for (const QString &item : items) info += CharsHex(item) + QStringLiteral("2C");
    return info;
}

// The data is the count, the plain count ((v & 0xF000) == 0) and the rest, each 4 hex digits,
// followed by each value as 8 hex digits. Each chunk is prefixed with the table, FF for the first
// chunk or 00, 01 for the last or 00, and its length in characters. Example: table 5 with the
// values 0x1001 and 0x20 gives 28 characters. If those fit the first chunk, it is "05FF01001C"
// plus the data. At least one chunk is always produced.
QStringList ParameterPage::BlockInfos(int table, const QVector<quint32> &values) {
    int plain = 0;
    for (quint32 v : values) plain += (v & 0xF000) == 0 ? 1 : 0;
    QString data = Hex(values.size() & 0xFFFF, 4) + Hex(plain & 0xFFFF, 4) + Hex((values.size() - plain) & 0xFFFF, 4);
    data.reserve(12 + 8 * values.size());
    for (quint32 v : values) data += Hex(v, 8);
    QStringList out;
    int at = 0;
    while (at < data.size() || out.isEmpty()) {
        const int n = std::min<int>(out.isEmpty() ? kFirstBlockChars : kLaterBlockChars, static_cast<int>(data.size()) - at);
        const bool last = at + n >= data.size();
        out << Hex(table & 0xFF, 2) + (out.isEmpty() ? QStringLiteral("FF") : QStringLiteral("00")) +
                   (last ? QStringLiteral("01") : QStringLiteral("00")) + Hex(n, 4) + data.mid(at, n);
        at += n;
    }
    return out;
}

// Row 1 must be a decimal table 0-255. Each value must be hex within 32 bits, with fewer than
// 0xFFFF of them. A refusal names the row, zeroes the current exchange's word and returns empty.
// Each chunk becomes one 0xFE01 step with the given pause.
QString ParameterPage::BlockWriteSteps(const QString &pause) {
    ui::TextGrid &g = *grid_;
    auto refuse = [this](int row) {
        core_->Prompts().Message(tr("%1行参数不正确！").arg(row));
        core_->state.exchange.Current().word = 0;
        return QString();
    };
    bool ok = false;
    const int table = g.Cell(2, 1).trimmed().toInt(&ok, 10);
    if (!ok || table < 0 || table > 255) return refuse(1);
    QVector<quint32> values;
    for (int r = 2; r < g.RowCount() && !g.Cell(2, r).isEmpty(); ++r) {
        quint64 v = 0;
        if (!HexValue(g.Cell(2, r), v) || v > 0xFFFFFFFFull || values.size() >= 0xFFFF) return refuse(r);
        values << static_cast<quint32>(v);
    }
    QString steps;
    for (const QString &info : BlockInfos(table, values))
        steps += QStringLiteral("1-200-") + pause + QStringLiteral("-0xFE01-块下载配置表-") + info + QStringLiteral("-;");
    return steps;
}

// Keeps at least 1000 rows; list item i fills row i+1.
void ParameterPage::FillFromList() {
    ui::TextGrid &g = *grid_;
    core_->state.SetMark(kGrid, DataMark::None);
    const TParameterDataList &list = store_->Parameters();
    g.BeginUpdate();
    g.SetRowCount(std::max(1000, list.Count() + 1));
    for (int r = 1; r < g.RowCount(); ++r) {
        g.SetCell(1, r, QString());
        g.SetCell(2, r, QString());
    }
    for (int i = 0; i < list.Count(); ++i) {
        const TParameterData &p = *list.Item(i);
        g.SetCell(1, i + 1, p.Parameter1.trimmed());
        g.SetCell(2, i + 1, p.Parameter2.trimmed());
        g.SetCell(3, i + 1, p.Parameter3.trimmed());
    }
    g.EndUpdate();
}

// Rows are taken until one has both column 1 and column 2 empty.
void ParameterPage::GridToList() {
    ui::TextGrid &g = *grid_;
    TParameterDataList &list = store_->Parameters();
    list.Clear();
    for (int r = 1; r < g.RowCount() && (!g.Cell(1, r).isEmpty() || !g.Cell(2, r).isEmpty()); ++r) {
        TParameterData &p = *list.Add();
        p.Parameter1 = g.Cell(1, r);
        p.Parameter2 = g.Cell(2, r);
        p.Parameter3 = g.Cell(3, r);
    }
}

bool ParameterPage::UseStoreFile() const {
    // A step that set 0xFB10 or 0xFC10 works on the store's current file.
    const int w = core_->state.LastWord();
    return (w == 0xFB10 || w == 0xFC10) && store_ && !store_->FileName().isEmpty();
}

// Without a store file, the store's own load is used, and its failure is silent here.
void ParameterPage::LoadMdb() {
    if (!store_) return;
    const bool loaded = UseStoreFile() ? store_->OpenParameterFile(store_->FileName()) : store_->LoadParameterFile();
    if (!loaded) {
        if (UseStoreFile()) core_->Prompts().Message(store_->LastError());
        return;
    }
    FillFromList();
}

void ParameterPage::SaveMdb() {
    if (!store_) return;
    GridToList();
    if (UseStoreFile()) {
        if (!store_->SaveParameterFile(store_->FileName())) core_->Prompts().Message(store_->LastError());
        return;
    }
    store_->SaveParameterFileAs();
}

void ParameterPage::LoadExcel() {
    if (store_ && LoadChannelTable(*store_, core_->Prompts(), *grid_, 0)) core_->state.SetMark(kGrid, DataMark::None);
}

void ParameterPage::SaveExcel() {
    if (store_ && SaveChannelTable(*store_, core_->Prompts(), *grid_, 3, 4))
        core_->Prompts().Message(tr("保存成功"));
}

// With f2 1, rows from 2 onward are copied to the history layout rows from 1 onward, columns 1-3.
// With f2 2, rows 1 to the last non-empty one are copied to the acquisition grid. Column 5 there
// becomes "char" for row 1 or an id whose bits 12-15 are 1, so "1003" gives char and "2003" gives
// float.
void ParameterPage::CopyChannels(int f2) {
    const ui::TextGrid &p = *grid_;
    if (f2 == 1) {
        ui::TextGrid *h = core_->state.Grid(HistoryPage::kLayoutGrid);
        if (!h) return;
        h->BeginUpdate();
        int k = 1;
        for (int r = 2; r < p.RowCount() && !p.Cell(2, r).isEmpty(); ++r, ++k) {
            h->SetRowCount(std::max(h->RowCount(), k + 1));
            for (int c = 1; c <= 3; ++c) h->SetCell(c, k, p.Cell(c, r));
        }
        h->EndUpdate();
    } else if (f2 == 2) {
        ui::TextGrid *a = core_->state.Grid(AcquisitionPage::kGrid);
        if (!a) return;
        int last = 0;
        for (int r = 1; r < p.RowCount(); ++r)
            if (!p.Cell(2, r).isEmpty()) last = r;
        a->BeginUpdate();
        a->SetRowCount(std::max(a->RowCount(), last + 1));
        for (int r = 1; r <= last; ++r) {
            for (int c = 1; c <= 3; ++c) a->SetCell(c, r, p.Cell(c, r));
            quint64 id = 0;
            const bool charId = r == 1 || (HexValue(p.Cell(2, r), id) && (id & 0xF000) == 0x1000);
            a->SetCell(5, r, charId ? QStringLiteral("char") : QStringLiteral("float"));
        }
        a->EndUpdate();
    }
}

// A single tab at place 30 shows the one grid of five titled columns.
PageDescriptor ParameterPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("参数配置");
    d.tabs = {{30, {}, QT_TRANSLATE_NOOP("console::PageText", "参数配置"), {kGrid}}};
    d.grids = {{kGrid,
                {QT_TRANSLATE_NOOP("console::PageText", "序号"), QT_TRANSLATE_NOOP("console::PageText", "原始名称"),
                 QT_TRANSLATE_NOOP("console::PageText", "字符串"), QT_TRANSLATE_NOOP("console::PageText", "单位"),
                 QT_TRANSLATE_NOOP("console::PageText", "实际名称")},
                {70, 130, 130, 70, 130},
                1000,
                1}};
    d.make = [](const PageEnv &e) { return std::make_unique<ParameterPage>(e.programDir, &e.store); };
    return d;
}

}  // namespace console
