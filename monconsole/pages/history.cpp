/*
 * Drives history reads. Record reads go through the step runner: RecordSteps builds a script from
 * the controls, and ReadRecords hands it over with fast read and progress. The dispatcher sends
 * replies for 0x4000, 0x40F0, 0x40F1 and 0xF700 to TakeRecord, which decodes each record into a
 * layout grid and appends it to records or power. Power reads instead queue a names order
 * (0xFC0000) and a record order (0xF70000), checking each record's remaining count through
 * powerLeft_ and its companions. Attach must run first, since every other method uses core_ and
 * the grids it sets.
 */
#include "history.h"

#include "acquisition.h"
#include "channelnames.h"
#include "kit/datachange.h"
#include "pageset.h"
#include "parameters.h"
#include "kit/frame.h"
#include "replydispatcher.h"
#include "replyreader.h"
#include "tools/exports.h"
#include "ui/text.h"

namespace console {

namespace {

// The name field of every command step Step builds.
const QString kFetch = QStringLiteral("获历史数据");
// The closing message of a loop: text shown to the user, in the user's language.
QString DoneStep() {
    return QStringLiteral("5-") + QCoreApplication::translate("console::HistoryPage", "获取历史完成") +
           QStringLiteral("-;");
}
// Preparation steps: read the channel layout before a loop. In the shape Step builds, the second
// field is the tries, so the layout steps ask twice and the table-40 steps once.
const QString kLayoutSteps = QStringLiteral(
    "1-2-2-0xFC00-获取配置表-0x40-34302C-;2-1-1-;1-2-2-0xFD10-块获取配置表-0x40-28FF-;3-1-;4-1-;");
const QString kTable40Steps = QStringLiteral(
    "1-1-2-0xFC00-获取配置表-0x40-34302C-;2-1-1-;1-1-2-0xFD10-块获取配置表-0x40-28FF-;3-1-;4-1-;");

// The words of the history scripts: the layout's, then the records'.
const std::set<int> kHistoryWords = {0xFC00, 0xFD10, 0xFD11, 0x4000, 0x40F0, 0x40F1};

// Word in upper-case hex. Example: Step(255, 0x40F0, "X") gives "1-255-2-0x40F0-获历史数据-X-;".
QString Step(int tries, int word, const QString &info) {
    return QStringLiteral("1-%1-2-0x").arg(tries) + QString::number(word, 16).toUpper() + QLatin1Char('-') + kFetch +
           QLatin1Char('-') + info + QStringLiteral("-;");
}

// Column 0 numbered, names and values gone: a fresh layout for the
// channel list the preparation copies in.
void BlankLayout(ui::TextGrid &g) {
    // Row 0, the header, is left alone; rows 1 to 999 are numbered and their name and value cells
    // emptied.
    g.BeginUpdate();
    g.SetRowCount(1000);
    for (int r = 1; r < 1000; ++r) {
        g.SetCell(0, r, QString::number(r));
        g.SetCell(1, r, QString());
        g.SetCell(2, r, QString());
    }
    g.EndUpdate();
}

// The first step of a script, ";" included; empty when there is none.
QString HeadStep(const QString &script) {
    // Example: "3-2-;1-1-2-…" gives "3-2-;"; a script without ";" gives an empty string.
    const qsizetype end = script.indexOf(QLatin1Char(';'));
    return end < 0 ? QString() : script.left(end + 1);
}

}  // namespace

// All five date pickers start at Today(), so an injected clock also sets the first dates.
HistoryPage::HistoryPage(QString programDir, TFileOperate *store, std::function<QDate()> today)
    : programDir_(std::move(programDir)), store_(store), today_(std::move(today)) {
    const QDate d = Today();
    dtpfixupTimeNoteStart = dtpfixupTimeNoteEnd = dtpclientNoteStart = dtpclientNoteEnd = dtpHistoryYDL = d;
    powerLayout_ = std::make_unique<ui::TextGrid>(5, 2, 1);
}

HistoryPage::~HistoryPage() = default;

// today_ is an optional clock; without one the system date is used.
QDate HistoryPage::Today() const { return today_ ? today_() : QDate::currentDate(); }

// Returns false when a grid is missing. "&& ok" comes last in each Register line, so every handler
// is still registered after an earlier failure.
bool HistoryPage::Attach(ConsoleCore &core) {
    core_ = &core;
    layout = core.state.Grid(kLayoutGrid);
    records = WithPageTitles(core.state.AddGrid(QStringLiteral("rzstrngrdHistory"), 2, 2, {}));
    power = WithPageTitles(core.state.AddGrid(QStringLiteral("rzstrngrdHistoryYDL"), 2, 2, {}));
    if (!layout || !records || !power) return false;
    bool ok = true;
    for (int w : {0x4000, 0x40F0, 0x40F1, 0xF700})
        ok = core.dispatcher->Register(w, [this, w](const QByteArray &f) { return DecodeReply(f, w); }) && ok;
    // A 0x4021 frame starts a full read without correction or refetch, as if "读取参数" were pressed
    // in AllNote mode.
    ok = core.dispatcher->Register(0x4021, [this](const QByteArray &) {
             SetMode(AllNote);
             chkTime = chknewly = false;
             ReadRecords();
             // The press put a new script in place: success must not remove
             // its first step before it was sent.
             return false;
         }) && ok;
    // Keyed by the codes of the two orders ReadPower queues.
    ok = core.queueDecoders->Register(0xF70000, [this](const QByteArray &b) { return DecodePower(b); }) && ok;
    ok = core.queueDecoders->Register(0xFC0000, [this](const QByteArray &b) { return DecodePowerNames(b); }) && ok;
    return ok;
}

void HistoryPage::SetMode(Mode m) {
    mode = m;
    emit changed();
}

void HistoryPage::SetClientMode(ClientMode m) {
    clientMode = m;
    emit changed();
}

void HistoryPage::SetSaveHistory(bool on) {
    schckbxSaveHistory = on;
    emit changed();
}

// A filled header cell (5, 0) in records means a layout was read already, so loops skip the
// preparation. Otherwise the layout grid is blanked here even though the method is const.
QString HistoryPage::Layout() const {
    if (!records->Cell(5, 0).isEmpty()) return QString();
    BlankLayout(*layout);
    return kLayoutSteps;
}

QString HistoryPage::DeviceAndPosition(const QString &position) const {
    return history::DeviceNumber(cbbEquipmentList) + position;
}

// Single-record modes send one try of 0x4000 carrying the current time in hex. Loops prepend
// Layout() and "3-2-;", then run up to 255 tries of 0x40F0 and end with DoneStep. FixupTimeNote
// first sets the span with up to 3 tries of 0x4000.
QString HistoryPage::RecordSteps() {
    const QString flags = history::Flags(chkTime, chknewly);
    const QString now = QString::fromStdString(kit::NowAsHex());
    switch (mode) {
    case NextNote: return Step(1, 0x4000, DeviceAndPosition(history::kNext) + flags + now);
    case NewNote: return Step(1, 0x4000, DeviceAndPosition(history::kNewest) + flags + now);
    case OldNote: return Step(1, 0x4000, DeviceAndPosition(history::kOldest) + flags + now);
    case FixupNote: {
        QString code;
        if (!history::PositionCode(edtNotePosition, code)) {
            core_->Prompts().Message(tr("'%1' 不是有效的整数值").arg(edtNotePosition));
            return QString();
        }
        return Step(1, 0x4000, DeviceAndPosition(code) + flags + now);
    }
    case AllNote:
        return Layout() + QStringLiteral("3-2-;") + Step(255, 0x40F0, DeviceAndPosition(history::kNext) + flags) +
               DoneStep();
    case FixupTimeNote:
        return Layout() +
               Step(3, 0x4000,
                    DeviceAndPosition(history::kSetSpan) + flags +
                        history::SpanField(dtpfixupTimeNoteStart, dtpfixupTimeNoteEnd)) +
               QStringLiteral("3-2-;") + Step(255, 0x40F0, DeviceAndPosition(history::kInSpan) + flags) + DoneStep();
    }
    return QString();
}

void HistoryPage::ReadRecords() {
    const QString steps = RecordSteps();
    if (steps.isEmpty()) return;
    // Fast read must begin before Replace so the first replies are covered; only the loop modes
    // show progress.
    core_->fast->Begin(FastRead::kHistory, kHistoryWords);
    core_->runner->Replace(steps);
    if (mode == AllNote || mode == FixupTimeNote) BeginProgress(false);
}

// The stop action matches the driver: power clears the queue, records terminate the runner.
void HistoryPage::BeginProgress(bool power) {
    ProgressModel::Job j;
    j.owner = power ? kPowerOwner : kRecordsOwner;
    j.title = power ? tr("读取用电量记录") : tr("读取历史记录");
    j.unit = tr("条");
    j.driver = power ? ProgressModel::Driver::Queue : ProgressModel::Driver::Runner;
    if (power) j.stop = [q = core_->queue.get()] { q->Clear(); };
    else j.stop = [r = core_->runner.get()] { r->Terminate(); };
    core_->state.progress.Begin(std::move(j));
}

void HistoryPage::CountRecord(const history::Record &rec, bool power) {
    ProgressModel &p = core_->state.progress;
    // A loop a script started without the page's buttons counts too.
    if (!p.Active() || !p.Owns(power ? kPowerOwner : kRecordsOwner)) BeginProgress(power);
    p.Add();
    // A record that says how many are left fixes the total. Example: after Add Done is 4 and
    // remaining is 10, so 14 are expected.
    if (rec.remaining >= 0) p.Expect(p.Done() + rec.remaining);
}

// Sets the table box to "40" and sizes the acquisition grid to 1000 rows before the table-40 steps
// replace the script.
void HistoryPage::ReadTable40() {
    core_->state.boxes.tableCombo = QStringLiteral("40");
    core_->state.NotifyBoxes();
    BlankLayout(*layout);
    if (ui::TextGrid *a = core_->state.Grid(AcquisitionPage::kGrid)) a->SetRowCount(1000);
    core_->runner->Replace(kTable40Steps);
}

void HistoryPage::ClientRead() {
    const QString dd = history::DeviceNumber(cbbEquipmentList);
    // ClientNoteTime skips this because it goes through ReadRecords, which begins fast read
    // itself.
    if (clientMode != ClientNoteTime) core_->fast->Begin(FastRead::kHistory, kHistoryWords);
    switch (clientMode) {
    case ClientNoReadNote:
        core_->runner->Replace(Layout() + QStringLiteral("3-2-;") + Step(255, 0x40F0, dd + QStringLiteral("000000")) +
                               DoneStep());
        BeginProgress(false);
        return;
    case ClientAllNote:
        core_->runner->Replace(Layout() + QStringLiteral("3-2-;") + Step(2, 0x4000, dd + QStringLiteral("FFF100")) +
                               Step(255, 0x40F0, dd + QStringLiteral("000000")) + DoneStep());
        BeginProgress(false);
        return;
    case ClientNoteTime:
        // Copies the client span into the advanced pickers so RecordSteps builds the FixupTimeNote
        // script from it.
        dtpfixupTimeNoteStart = dtpclientNoteStart;
        dtpfixupTimeNoteEnd = dtpclientNoteEnd;
        mode = FixupTimeNote;
        chkTime = chknewly = false;
        emit changed();
        ReadRecords();
        return;
    }
}

void HistoryPage::ToggleAdvanced() {
    // The caption holds the state: "高级项" means closed, so pressing opens the panel; the simple
    // group is hidden either way.
    const bool open = btnHistoryHCCaption == tr("高级项");
    btnHistoryHCCaption = open ? tr("关闭高级项") : tr("高级项");
    advancedVisible = open;
    simpleVisible = false;
    emit changed();
}

void HistoryPage::ShowSimple() {
    advancedVisible = false;
    simpleVisible = true;
    emit changed();
}

void HistoryPage::EndPickerClosed(bool client) {
    QDate &start = client ? dtpclientNoteStart : dtpfixupTimeNoteStart;
    QDate &end = client ? dtpclientNoteEnd : dtpfixupTimeNoteEnd;
    // Example: start 5 May and end 3 May gives a message, and end becomes 5 May.
    if (start <= end) return;
    core_->Prompts().Message(tr("请正确填写时间！"));
    end = start;
    emit changed();
}

// Exports keep every column of the grid and add the readable "时间" last.
void HistoryPage::SaveExcel() {
    // Without a store nothing happens; the export works on a copy, so records keeps its columns.
    if (!store_) return;
    ui::TextGrid out;
    history::CopyWithTimeColumn(*records, out);
    ExportGridToWorkbook(*store_, core_->Prompts(), out, 1, 1, false);
}

void HistoryPage::SaveText() {
    if (!store_) return;
    ui::TextGrid out;
    history::CopyWithTimeColumn(*records, out);
    ExportGridToText(*store_, core_->Prompts(), out);
}

void HistoryPage::Clear() {
    history::ClearGrid(*records);
    // Forgetting lastKept_ keeps a refetch after clearing from being taken for a duplicate.
    lastKept_.clear();
}

// ---- replies -------------------------------------------------------------

bool HistoryPage::DecodeReply(const QByteArray &frame, int word) {
    // 0xF700 goes to the power grids, 0x40F0 and 0x40F1 are loop records, and only 0x40F1 is a
    // refetch.
    return TakeRecord(ReplyReader(frame).Info(), word == 0xF700, word == 0x40F0 || word == 0x40F1, word == 0x40F1);
}

// Returns false for unreadable or cut-short records. True means the reply was handled, including
// "no record" and a refetched duplicate.
bool HistoryPage::TakeRecord(const QByteArray &info, bool toPower, bool counted, bool refetch) {
    const history::Record rec = history::ReadRecord(info);
    if (!rec.readable) return false;
    if (!rec.present) {
        // No record ends the power sequence check and ends the runner's tries for that step.
        if (toPower) EndPowerSequence();
        NoRecord(toPower ? 0xF700 : 0x4000);
        return true;
    }
    ui::TextGrid &target = toPower ? *powerLayout_ : *layout;
    history::PutLayout(target, rec);
    // A record cut short is not kept: the runner asks for it again.
    if (!rec.complete) return false;
    // A request lost on its way (a device still turning round) is asked
    // again as "the record last sent": that one is kept already.
    if (!toPower && schckbxSaveHistory && refetch && !lastKept_.isEmpty() && rec.values == lastKept_) return true;
    if (counted) CountRecord(rec, false);
    if (toPower) {
        // Power records that arrive through the runner count as first asks (reasked false).
        CheckPowerSequence(rec, false);
        history::AppendRecord(*powerLayout_, *power);
    } else if (schckbxSaveHistory) {
        history::AppendRecord(*layout, *records);
        lastKept_ = rec.values;
    }
    return true;
}

// For 0xF700 the timed send stops. Otherwise a leading 0x40F1 step is dropped, and the command
// step now at the head is rewritten with zero tries so the runner moves on.
void HistoryPage::NoRecord(int word) {
    if (word == 0xF700) {
        core_->runner->StopTimedSend();
        return;
    }
    QString &script = core_->state.StepScript;
    QString head = HeadStep(script);
    if (head.contains(QStringLiteral("-0x40F1-"))) {
        script.remove(0, head.size());
        head = HeadStep(script);
    }
    // Only a command step has tries to end; a message or action at the
    // head (a late reply) stays as it is.
    const StepFields s = StepFields::Parse(head);
    if (head.isEmpty() || s.Number(1, 0) != 1) return;
    qsizetype from = 0;
    // After three dashes, from points at the fourth field. The rewrite keeps that field and
    // everything after it and sets the second field to 0, e.g. "1-255-…-0x40F0-…" becomes
    // "1-0-…-0x40F0-…". With fewer dashes only ";" is kept.
    for (int dashes = 0; dashes < 3 && from >= 0; ++dashes) {
        const qsizetype dash = head.indexOf(QLatin1Char('-'), from);
        from = dash < 0 ? -1 : dash + 1;
    }
    const QString rest = from > 0 ? head.mid(from) : QStringLiteral(";");
    script.replace(0, head.size(), QStringLiteral("1-0-%1-").arg(s.Field(3)) + rest);
}

// ---- power consumption ---------------------------------------------------

void HistoryPage::SetPowerSpan(PowerSpan span) {
    powerSpan = span;
    // Month and year spans pin the date to the first of the current month; the day span keeps the
    // picked date.
    if (span != PowerDay) {
        const QDate t = Today();
        dtpHistoryYDL = QDate(t.year(), t.month(), 1);
    }
    emit changed();
}

void HistoryPage::ReadPower() {
    TCommonDebug &q = *core_->queue;
    q.Clear();
    // The names order is queued only while the power grid has no header, and ahead of the record
    // order so names come first.
    if (power->Cell(5, 0).isEmpty()) {
        TSOrder names;
        names.code = 0xFC0000;
        names.info = QStringLiteral("35302C");
        names.attempts = 2;
        names.onResult0 = 0;
        names.onResult1 = 1;
        names.onResult2 = 1;
        names.onExhausted = 0;
        names.pause = 500;
        q.entries.push_back(names);
    }
    TSOrder read;
    read.code = 0xF70000;
    read.info = history::PowerInfo(dtpHistoryYDL, powerSpan);
    read.attempts = 2;
    read.onResult0 = 0;
    read.onResult1 = 0;
    read.onResult2 = 2;
    read.onExhausted = 0;
    read.pause = 0;
    q.entries.push_back(read);
    // The sequence counters reset before each read so an earlier read's losses are not carried
    // over.
    powerLeft_ = -1;
    powerCountsDown_ = false;
    powerMissing_ = 0;
    powerUnsure_ = false;
    BeginProgress(true);
    core_->fast->Begin(FastRead::kPower, {0xFC0000, 0xF70000});
    q.Start();
}

void HistoryPage::SavePowerText() {
    if (!store_) return;
    ui::TextGrid out;
    history::CopyWithTimeColumn(*power, out);
    ExportGridToText(*store_, core_->Prompts(), out);
}

void HistoryPage::ClearPower() { history::ClearGrid(*power); }

int HistoryPage::DecodePower(const QByteArray &bytes) {
    // Returns 0 for a cut-short record, 1 for a short, unreadable or empty reply, and 2 for a kept
    // record.
    if (bytes.size() < 6) return 1;
    const history::Record rec = history::ReadRecord(ReplyReader::FromBytes(bytes).Info());
    if (!rec.readable) return 1;
    if (!rec.present) {
        EndPowerSequence();
        return 1;
    }
    history::PutLayout(*powerLayout_, rec);
    if (!rec.complete) return 0;
    // More than one attempt means an earlier request went unanswered.
    CheckPowerSequence(rec, core_->queue->AttemptsMade() > 1);
    history::AppendRecord(*powerLayout_, *power);
    CountRecord(rec, true);
    return 2;
}

void HistoryPage::CheckPowerSequence(const history::Record &rec, bool reasked) {
    if (rec.remaining < 0) return;
    if (powerLeft_ >= 0 && rec.remaining < powerLeft_) powerCountsDown_ = true;
    // Example: the last record said 10 left and this one says 7, so 10 - 1 - 7 = 2 records were
    // handed out and lost. Saying 9 is the expected step.
    if (powerLeft_ >= 0 && rec.remaining < powerLeft_ - 1) {
        const int lost = powerLeft_ - 1 - rec.remaining;
        powerMissing_ += lost;
        core_->state.AppendInfoLine(
            tr("用电量记录缺少%1条：应答丢失后设备已给出下一条，缺在本条之前").arg(lost));
    } else if (powerLeft_ < 0 && reasked) {
        powerUnsure_ = true;
        core_->state.AppendInfoLine(tr("用电量记录可能缺少第1条：首次请求无应答，无法确认设备是否已给出该记录"));
    }
    powerLeft_ = rec.remaining;
}

void HistoryPage::EndPowerSequence() {
    // The device said more were left, then had none: the last ones were
    // lost. Only a device seen counting down means it (some may put a
    // total there).
    if (powerLeft_ > 0 && powerCountsDown_) {
        powerMissing_ += powerLeft_;
        core_->state.AppendInfoLine(tr("用电量记录缺少最后%1条：应答丢失后设备已给出下一条").arg(powerLeft_));
    }
    // Counters reset here, after the prompts, so the next read starts clean.
    powerLeft_ = -1;
    powerCountsDown_ = false;
    if (powerMissing_ > 0)
        core_->Prompts().Message(
            tr("用电量记录不完整：缺少%1条记录（应答丢失，设备不会重发已给出的记录）。请清除后重新读取。").arg(powerMissing_));
    else if (powerUnsure_)
        core_->Prompts().Message(tr("用电量记录可能不完整：首次请求无应答，第1条记录可能已丢失。请清除后重新读取。"));
    powerMissing_ = 0;
    powerUnsure_ = false;
}

int HistoryPage::DecodePowerNames(const QByteArray &bytes) {
    // INFO: a count (2 bytes), then items as characters each ended by ",":
    // the table, then the channel IDs.
    ReplyReader r = ReplyReader::FromBytes(bytes);
    const int count = r.Word(0);
    if (r.Failed()) return 1;
    QByteArray text = r.AllBytes().mid(2);
    // Example: count 4 and text ",T,A,B,C," give items T, A, B and C after the leading and
    // trailing empties go. n is then min(4, 4, 1000) - 1 = 3, and item 0, the table, is not a
    // channel.
    if (text.startsWith(',')) text.remove(0, 1);
    QList<QByteArray> items = text.split(',');
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
    const int n = std::min<int>({count, static_cast<int>(items.size()), 1000}) - 1;
    // Fewer than one channel writes nothing; the reply counts as handled either way.
    if (n < 1) return 1;
    const ChannelNameLookup lookup(programDir_);
    const bool haveNames = lookup.ConfigExists();
    if (!haveNames) core_->Prompts().Message(ChannelNameLookup::MissingConfig());
    ui::TextGrid &l = *powerLayout_;
    l.BeginUpdate();
    // Grids only grow, so names from a longer earlier reply keep their rows and columns.
    l.SetRowCount(std::max(l.RowCount(), n + 1));
    power->BeginUpdate();
    power->SetColCount(std::max(power->ColCount(), n + 1));
    power->SetCell(0, 0, QStringLiteral("序号"));
    for (int i = 1; i <= n; ++i) {
        const QString id = ui::FromGbk(items[i]).trimmed();
        QString name;
        if (haveNames)
            if (const auto found = lookup.Find(id); found && !found->name.isEmpty())
                name = found->unit.isEmpty() ? found->name : found->name + QStringLiteral(" (%1)").arg(found->unit);
        // A channel without a name is still told apart by its ID.
        if (name.isEmpty()) name = id;
        l.SetCell(0, i, QString::number(i));
        l.SetCell(1, i, name);
        power->SetCell(i, 0, name);
    }
    power->EndUpdate();
    l.EndUpdate();
    return 1;
}

PageDescriptor HistoryPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("获取历史数据");
    d.tabs = {{22, kCollectionGroup, QT_TRANSLATE_NOOP("console::PageText", "获取历史数据  "), {kLayoutGrid}},
              {23, kCollectionGroup, QT_TRANSLATE_NOOP("console::PageText", "用电量专用取历史数据"), {}}};
    d.grids = {{kLayoutGrid,
                {QT_TRANSLATE_NOOP("console::PageText", "通道号"), QT_TRANSLATE_NOOP("console::PageText", "名称"),
                 QT_TRANSLATE_NOOP("console::PageText", "数值"), QT_TRANSLATE_NOOP("console::PageText", "单位"),
                 QT_TRANSLATE_NOOP("console::PageText", "实际名称")},
                {50, 130, 90, 50, 130},
                2}};
    // make passes no clock, so the page uses the system date.
    d.make = [](const PageEnv &e) { return std::make_unique<HistoryPage>(e.programDir, &e.store); };
    // Step "3-2-;" of the history scripts ticks "保存数据".
    d.join = [](IPage &self, PageSet &all) {
        if (auto *parameters = all.Find<ParameterPage>())
            parameters->otherLookupAction = [h = &static_cast<HistoryPage &>(self)](int f2) {
                if (f2 == 2) h->SetSaveHistory(true);
            };
    };
    return d;
}

}  // namespace console
