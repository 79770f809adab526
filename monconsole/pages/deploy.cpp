#include "deploy.h"

#include <QDir>
#include <QFileInfo>
#include "ui/programfolders.h"

namespace console {

namespace {

// Steps(1000) gives 1000, 1500 … 8000 (15 entries) and Steps(0) gives 0, 500 … 8000 (17 entries).
// Entry i is (i+2)*500 ms in kRepeatTimes and i*500 ms in kNextTimes, which LoadEditList and
// LineClicked rely on when they map a time back to an index.
QStringList Steps(int from) {
    QStringList out;
    for (int ms = from; ms <= 8000; ms += 500) out << QString::number(ms);
    return out;
}

// The command word of a template or a line: the text up to its first "-".
QString WordOf(const QString &text) { return text.section(QLatin1Char('-'), 0, 0).trimmed(); }

}  // namespace

const QStringList DeployPage::kRepeatTimes = Steps(1000);
const QStringList DeployPage::kNextTimes = Steps(0);
// Command templates as "word--name--params". Load replaces them only when DeployConfig.ini exists.
const QStringList DeployPage::kDefaultOrders = {
    QStringLiteral("0x5000--获取主机地址--"),         QStringLiteral("0xE300--设置主机地址--1--"),
    QStringLiteral("0x3000--设置字符串命令--1--1--"), QStringLiteral("0xFB00--配置表--"),
    QStringLiteral("0xFE00--块配置表--"),             QStringLiteral("0x4E01--设成系统时间--"),
};
const QStringList DeployPage::kDefaultNote = {QStringLiteral("配置人："), QStringLiteral("时间："),
                                              QStringLiteral("项目："),   QStringLiteral("程序版本："),
                                              QStringLiteral("需求："),   QStringLiteral("备注：")};

// A null now falls back to the current time; now_ is passed to BuildDeployScript on each run.
DeployPage::DeployPage(QString programDir, std::function<QDateTime()> now)
    : programDir_(std::move(programDir)),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }),
      list_(QDir(programDir_).filePath(QStringLiteral("Config/DeployConfig.ini"))) {
    orders = kDefaultOrders;
}

bool DeployPage::Attach(ConsoleCore &core) {
    core_ = &core;
    rzstrngrdDeploy = WithPageTitles(core.state.AddGrid(QStringLiteral("rzstrngrdDeploy"), 2, 1,
                                         {QT_TRANSLATE_NOOP("console::PageText", "序号"),
                                          QT_TRANSLATE_NOOP("console::PageText", "命令")}));
    // The lists are read at once; the result only reports whether the grid was created.
    Load();
    return rzstrngrdDeploy != nullptr;
}

QString DeployPage::ConfigDir() const { return QDir(programDir_).filePath(QStringLiteral("Config")); }

void DeployPage::Message(const QString &text) { core_->Prompts().Message(text); }

// Shows list_'s last error, when there is one, and then its notes.
void DeployPage::ReportFailure() {
    if (!list_.LastError().isEmpty()) Message(list_.LastError());
    ReportNotes();
}

void DeployPage::ReportNotes() {
    for (const QString &note : list_.TakeNotes()) Message(note);
}

// versions.value gives an empty name for -1 or an index out of range.
QString DeployPage::RunSection() const {
    return DeployList::Section(Equipment(cbbDeployEquipment), versions.value(cbbDeployVersion));
}

QString DeployPage::EditSection() const {
    return DeployList::Section(Equipment(cbbDeployEquipment1), versions1.value(cbbDeployVersion1));
}

// Orders keep their defaults when the file is missing. All choices return to none. Version lists
// are not cleared here, so callers that need that clear them.
void DeployPage::Load() {
    equipments = list_.Equipments();
    const QStringList fromFile = list_.Orders();
    if (list_.Exists()) orders = fromFile;
    editingVisible = list_.EditingVisible();
    cbbDeployEquipment = cbbDeployEquipment1 = -1;
    cbbDeployOrder = -1;
    ReportNotes();
    emit changed();
}

// ---- run group -------------------------------------------------------------

void DeployPage::EquipmentChosen(int index) {
    // Choosing no equipment (-1) empties the versions. The version choice and the count box are
    // reset either way.
    cbbDeployEquipment = index;
    versions = index >= 0 ? list_.Versions(Equipment(index)) : QStringList();
    ReportNotes();
    cbbDeployVersion = -1;
    edtDeployListNum.clear();
    emit changed();
}

// The index is kept even when the file is missing; only then is the count and note read skipped.
void DeployPage::VersionChosen(int index) {
    cbbDeployVersion = index;
    if (Missing()) {
        Message(tr("缺少DeployConfig.ini文件"));
        return;
    }
    const QString s = RunSection();
    edtDeployListNum = list_.Read(s, QStringLiteral("Count"));
    mmoDeployNote = DeployList::NoteFromStored(list_.Read(s, QStringLiteral("Note")));
    emit changed();
}

void DeployPage::Run() {
    if (Missing()) {
        Message(tr("缺少DeployConfig.ini文件"));
        core_->runner->Timer().Start();
        return;
    }
    if (cbbDeployEquipment < 0 || cbbDeployVersion < 0 || Equipment(cbbDeployEquipment).isEmpty() ||
        versions.value(cbbDeployVersion).isEmpty()) {
        Message(tr("请正确选择！"));
        return;
    }
    const QString s = RunSection();
    // The runner's tick is the re-send period: never shorter than the list asks.
    const int repeat = list_.Read(s, QStringLiteral("RepeatTime")).toInt();
    qint64 box = 0;
    if (repeat > 0 && (!ReadNumber(core_->state.boxes.interval, box) || box < repeat)) {
        core_->state.boxes.interval = QString::number(repeat);
        core_->state.NotifyBoxes();
    }
    // A script error stops here, before any progress job or runner change.
    const DeployScript script = BuildDeployScript(list_.Lines(s), ConfigDir(), now_());
    ReportNotes();
    if (!script.error.isEmpty()) {
        Message(script.error);
        return;
    }
    ProgressModel::Job j;
    j.owner = QStringLiteral("下载配置表");
    j.title = tr("一键操作");
    j.unit = tr("步");
    j.count = ProgressModel::Count::Steps;
    j.total = ProgressModel::StepsIn(script.steps);
    // The progress job's stop action calls Stop(), so stopping from the progress display also
    // halts the runner.
    j.stop = [this] { Stop(); };
    core_->state.progress.Begin(std::move(j));
    core_->runner->Replace(script.steps);
}

// Ends the script, stops the timer and clears the current exchange word.
void DeployPage::Stop() {
    core_->runner->Terminate();
    core_->runner->Timer().Stop();
    core_->state.exchange.Current().word = 0;
}

// ---- editing group ---------------------------------------------------------

void DeployPage::EditEquipmentChosen(int index) {
    // Once an equipment is chosen, adding a version and renaming the equipment are enabled.
    cbbDeployEquipment1 = index;
    LoadEditVersions();
    cbbDeployVersion1 = -1;
    addVersionEnabled = alterEquipmentEnabled = true;
    emit changed();
}

void DeployPage::LoadEditVersions() {
    versions1 = cbbDeployEquipment1 >= 0 ? list_.Versions(Equipment(cbbDeployEquipment1)) : QStringList();
    ReportNotes();
}

// With the file missing, only the index changes.
void DeployPage::EditVersionChosen(int index) {
    cbbDeployVersion1 = index;
    if (Missing()) return;
    LoadEditList();
    addLineEnabled = alterVersionEnabled = deleteVersionEnabled = true;
    emit changed();
}

void DeployPage::LoadEditList() {
    const QString s = EditSection();
    const int repeat = list_.Read(s, QStringLiteral("RepeatTime")).toInt();
    // RepeatTime maps to its kRepeatTimes index: 3000 gives 3000/500-2 = 4. 3200 rounds down to
    // the same entry. Values under 1000, over 8000 or missing give -1.
    const int at = repeat / 500 - 2;
    cbbDeployTime = at >= 0 && at < kRepeatTimes.size() ? at : -1;
    const QString note = list_.Read(s, QStringLiteral("Note"));
    // A note of four characters or fewer keeps the previous text in the box.
    if (note.size() > 4) mmoDeployNote1 = DeployList::NoteFromStored(note);
    const QStringList lines = list_.Lines(s);
    ReportNotes();
    rzstrngrdDeploy->BeginUpdate();
    // One row per line under the header, numbered from 1.
    rzstrngrdDeploy->SetRowCount(1 + static_cast<int>(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        rzstrngrdDeploy->SetCell(0, r + 1, QString::number(r + 1));
        rzstrngrdDeploy->SetCell(1, r + 1, lines[r]);
    }
    rzstrngrdDeploy->EndUpdate();
    // A selection beyond the reloaded lines falls back to 0.
    if (selectedKey > lines.size()) selectedKey = 0;
}

void DeployPage::LineClicked(int key) {
    if (locked) return;
    selectedKey = key;
    const QString line = rzstrngrdDeploy->Cell(1, key);
    alterLineEnabled = deleteLineEnabled = true;
    fileButtonVisible = false;
    if (key < 1 || line.isEmpty()) {
        cbbDeployNextTime = cbbDeployOrder = -1;
        edtDeployName.clear();
        edtDeployPam.clear();
        emit changed();
        return;
    }
    const DeployLine d = DeployLine::Parse(line);
    bool ok = false;
    // An interval of "1500" selects kNextTimes index 3; text that is not a number selects none.
    const int at = d.interval.toInt(&ok) / 500;
    cbbDeployNextTime = ok && at >= 0 && at < kNextTimes.size() ? at : -1;
    cbbDeployOrder = -1;
    // The first template whose word matches numerically is chosen. The defaults -1 and -2 keep two
    // unreadable words from matching each other.
    const int word = NumberOr(d.word, -1);
    for (int i = 0; i < orders.size(); ++i)
        if (word >= 0 && NumberOr(WordOf(orders[i]), -2) == word) {
            cbbDeployOrder = i;
            break;
        }
    edtDeployName = d.name;
    // Everything from the fourth "--" field on is taken as the parameters.
    edtDeployPam = line.section(QStringLiteral("--"), 3);
    emit changed();
}

void DeployPage::OrderChosen(int index) {
    cbbDeployOrder = index;
    // The repeat time resets to its first entry and the next time to "1000".
    cbbDeployTime = 0;
    cbbDeployNextTime = static_cast<int>(kNextTimes.indexOf(QStringLiteral("1000")));
    const QString t = orders.value(index);
    const int word = NumberOr(WordOf(t), -1);
    fileButtonVisible = word == 0xFB00 || word == 0xFE00;
    // "0xE300--设置主机地址--1--" gives the name "设置主机地址" and the parameters "1--".
    edtDeployName = t.section(QStringLiteral("--"), 1, 1);
    edtDeployPam = t.section(QStringLiteral("--"), 2);
    emit changed();
}

void DeployPage::ChooseFile() {
    const QString path = core_->Prompts().OpenFile(QStringLiteral("mdb|*.mdb|*|*.*"), ConfigDir());
    if (path.isEmpty()) return;
    const QString marker = QStringLiteral("Config");
    // The first "Config" in the path is used, and it must start at index 2 or later.
    // ".../Config/sub/a.mdb" gives the parameters "sub\a.mdb--".
    const qsizetype at = path.indexOf(marker);
    if (at < 2) {
        Message(tr("请将文件放在Config下，便于管理"));
        return;
    }
    // Stored the Windows way: the file is shared with the tools there.
    edtDeployPam = path.mid(at + marker.size() + 1).replace(QLatin1Char('/'), QLatin1Char('\\')) + QStringLiteral("--");
    emit changed();
}

// Returns empty after a message when any part is missing. The line reads
// "next--word--name--params", for example "1000--0x3000--设置字符串命令--1--1--", with the word kept as
// written in the template.
QString DeployPage::EditedLine() {
    if (cbbDeployEquipment1 < 0 || cbbDeployVersion1 < 0) {
        Message(tr("请先选择设备和版本"));
        return {};
    }
    if (cbbDeployNextTime < 0 || cbbDeployNextTime >= kNextTimes.size()) {
        Message(tr("请填写时间"));
        return {};
    }
    if (cbbDeployOrder < 0 || cbbDeployOrder >= orders.size()) {
        Message(tr("请选择命令"));
        return {};
    }
    if (edtDeployName.isEmpty()) {
        Message(tr("请填名称"));
        return {};
    }
    const QString sep = QStringLiteral("--");
    return kNextTimes[cbbDeployNextTime] + sep + WordOf(orders[cbbDeployOrder]) + sep + edtDeployName + sep +
           edtDeployPam;
}

void DeployPage::AddLine() {
    if (Missing()) return;
    const QString line = EditedLine();
    if (line.isEmpty()) return;
    // The list is reloaded even after a failure, so the grid shows what the file now holds.
    if (!list_.AddLine(EditSection(), line)) ReportFailure();
    LoadEditList();
    emit changed();
}

void DeployPage::AlterLine() {
    if (Missing()) return;
    const QString line = EditedLine();
    if (line.isEmpty()) return;
    // Replaces the line selected in the grid (selectedKey).
    if (!list_.SetLine(EditSection(), selectedKey, line)) ReportFailure();
    LoadEditList();
    emit changed();
}

void DeployPage::DeleteLine() {
    if (Missing()) {
        Message(tr("缺少DeployConfig.ini文件"));
        return;
    }
    // The question comes before the selection check; without a selection the delete stops
    // silently.
    if (!core_->Prompts().Confirm(tr("确定删除？"))) return;
    if (cbbDeployEquipment1 < 0 || cbbDeployVersion1 < 0) return;
    if (!list_.RemoveLine(EditSection(), selectedKey)) ReportFailure();
    LoadEditList();
    emit changed();
}

void DeployPage::AddEquipment() {
    const QString name = edtDeployEquipment2;
    // This name does not add an equipment: it only shows the import button.
    if (name == QStringLiteral("数据采集组")) {
        importButtonVisible = true;
        emit changed();
        return;
    }
    if (!core_->Prompts().Confirm(tr("确定增加设备？"))) return;
    if (name.isEmpty()) {
        Message(tr("请填写增加设备名称！"));
        return;
    }
    if (!list_.AddEquipment(name)) ReportFailure();
    // Load resets every choice, and both version lists are emptied to match.
    Load();
    versions.clear();
    versions1.clear();
    cbbDeployVersion = cbbDeployVersion1 = -1;
    emit changed();
}

void DeployPage::AlterEquipment() {
    if (!core_->Prompts().Confirm(tr("确定修改设备？"))) return;
    if (cbbDeployEquipment1 < 0) {
        Message(tr("请选择要修改的设备！"));
        return;
    }
    if (edtDeployEquipment2.isEmpty()) {
        Message(tr("请填写增加设备名称！"));
        return;
    }
    // The equipment is renamed by its index in the list.
    if (!list_.RenameEquipment(cbbDeployEquipment1, edtDeployEquipment2)) ReportFailure();
    Load();
    versions.clear();
    versions1.clear();
    cbbDeployVersion = cbbDeployVersion1 = -1;
    emit changed();
}

void DeployPage::AddVersion() {
    if (!core_->Prompts().Confirm(tr("确定增加版本？"))) return;
    if (edtDeployVersion2.isEmpty()) {
        Message(tr("请填写增加设备名称！"));
        return;
    }
    if (cbbDeployEquipment1 < 0) {
        Message(tr("请先选择设备"));
        return;
    }
    if (!list_.AddVersion(Equipment(cbbDeployEquipment1), edtDeployVersion2)) ReportFailure();
    LoadEditVersions();
    // After the add, the last entry of the reloaded list is chosen, even when the add failed.
    EditVersionChosen(static_cast<int>(versions1.size()) - 1);
    emit changed();
}

void DeployPage::AlterVersion() {
    if (!core_->Prompts().Confirm(tr("确定修改版本？"))) return;
    if (cbbDeployVersion1 < 0) {
        Message(tr("请选择要修改的设备名称！"));
        return;
    }
    if (edtDeployVersion2.isEmpty()) {
        Message(tr("请填写增加设备名称！"));
        return;
    }
    if (cbbDeployEquipment1 < 0) {
        Message(tr("请先选择设备"));
        return;
    }
    if (!list_.RenameVersion(Equipment(cbbDeployEquipment1), cbbDeployVersion1, edtDeployVersion2)) ReportFailure();
    LoadEditVersions();
    // The same index is chosen again so the edit list and buttons refresh.
    EditVersionChosen(cbbDeployVersion1);
    emit changed();
}

void DeployPage::DeleteVersion() {
    if (Missing()) {
        Message(tr("缺少DeployConfig.ini文件"));
        return;
    }
    if (!core_->Prompts().Confirm(tr("确定删除版本？"))) return;
    if (cbbDeployEquipment1 < 0 || cbbDeployVersion1 < 0) return;
    if (!list_.RemoveVersion(Equipment(cbbDeployEquipment1), cbbDeployVersion1)) ReportFailure();
    LoadEditVersions();
    cbbDeployVersion1 = -1;
    // The grid goes back to its header row only.
    rzstrngrdDeploy->SetRowCount(1);
    selectedKey = 0;
    emit changed();
}

void DeployPage::WriteSettings() {
    if (Missing()) return;
    if (cbbDeployEquipment1 < 0 || cbbDeployVersion1 < 0) {
        Message(tr("请先选择设备和版本"));
        return;
    }
    if (cbbDeployTime < 0 || cbbDeployTime >= kRepeatTimes.size()) {
        Message(tr("请填写失败重发间隔时间"));
        return;
    }
    // Writes the chosen repeat time and the note as stored text to the section; on success the
    // edit list is reloaded.
    if (!list_.WriteSettings(EditSection(), kRepeatTimes[cbbDeployTime], DeployList::NoteToStored(mmoDeployNote1))) {
        ReportFailure();
        return;
    }
    Message(tr("成功写入库中"));
    LoadEditList();
    emit changed();
}

void DeployPage::BackupIni() {
    const QString target = core_->Prompts().SaveFile(QStringLiteral("ini|*.ini|*|*.*"), QString(), QStringLiteral("Ini"));
    if (target.isEmpty()) return;
    switch (list_.Backup(target)) {
    case DeployList::CopyResult::Done: Message(tr("保存完成")); break;
    case DeployList::CopyResult::TargetExists: Message(tr("有同名文件存在")); break;
    case DeployList::CopyResult::SourceMissing: Message(tr("DeployConfig.ini文件不存在")); break;
    case DeployList::CopyResult::Failed: Message(tr("复制失败：%1").arg(target)); break;
    }
}

void DeployPage::ExportList() {
    if (cbbDeployEquipment1 < 0 || cbbDeployVersion1 < 0) {
        Message(tr("请先选择设备和版本"));
        return;
    }
    // The file name defaults to "equipment_version" in the program folder.
    const QString name = Equipment(cbbDeployEquipment1) + QLatin1Char('_') + versions1.value(cbbDeployVersion1);
    const QString target = core_->Prompts().SaveFile(QStringLiteral("ini|*.ini|*|*.*"),
                                                     QDir(programDir_).filePath(name), QStringLiteral("ini"));
    if (target.isEmpty()) return;
    const QString templ = ui::ShippedFile(programDir_, QStringLiteral("Templet/Templet1.ini"));
    switch (list_.Export(EditSection(), templ, target)) {
    case DeployList::CopyResult::Done: Message(tr("完成！")); break;
    case DeployList::CopyResult::TargetExists: Message(tr("失败！文件名重复")); break;
    case DeployList::CopyResult::SourceMissing: break;  // no template, nothing to export into
    case DeployList::CopyResult::Failed: Message(tr("写入失败：%1").arg(target)); break;
    }
    ReportNotes();
}

void DeployPage::ImportIni() {
    const QString path = core_->Prompts().OpenFile(QStringLiteral("ini|*.ini|*|*.*"));
    if (path.isEmpty()) return;
    // A chosen path that is not a regular file hides the import button again.
    if (!QFileInfo(path).isFile()) {
        importButtonVisible = false;
        emit changed();
        return;
    }
    if (!list_.Import(path)) {
        ReportFailure();
        return;
    }
    // Shown at once, so what came in can be run and edited.
    Load();
}

PageDescriptor DeployPage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("下载配置表");
    d.tabs = {{70, {}, QT_TRANSLATE_NOOP("console::PageText", "下载配置表"), {}}};
    // Only programDir is passed, so now_ uses the current time.
    d.make = [](const PageEnv &e) { return std::make_unique<DeployPage>(e.programDir); };
    return d;
}

}  // namespace console
