/*
 * Edits one linkage table (表号 1 to 9) on two 24-row grids. The input grid holds a state code, an
 * alarm delay and a relation code per row; the output grid holds a state and an expression split
 * into count, operator and input columns. BuildItems turns both grids into 29 comma-separated
 * items: the table number, four fixed-width hex strings of 24 fields each, and 24 expressions.
 * Write sends these as hex, and Save writes them to a parameter file under kDatabaseNames.
 * FillItems does the reverse for Decode (the 0xFC0F reply) and Load. Attach must run first, since
 * it makes the grids and the editor every other method uses.
 */
#include "linkage.h"

#include "replydispatcher.h"
#include "replyreader.h"
#include "tools/fileoperate.h"

namespace console {

namespace {

QString Hex(int v, int digits) { return QStringLiteral("%1").arg(v, digits, 16, QLatin1Char('0')).toUpper(); }
// Each Latin-1 character becomes two upper-case hex digits.
QString CharsHex(const QString &text) { return QString::fromLatin1(text.toLatin1().toHex().toUpper()); }

// A code cell as sent: the number before ":" (when the text was picked
// from the list), not a number counting as 0.
bool CodeOf(const QString &cell, int max, int &out) {
    // Examples: "101:常开正常" sends 101; "abc" sends 0 and is accepted; "300" with max 0xFF is
    // refused. A colon at position 0 does not split the text.
    QString t = cell.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    if (colon >= 1) t = t.left(colon);
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    out = ok ? v : 0;
    return out >= 0 && out <= max;
}

}  // namespace

const QStringList LinkagePage::kTables{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
const QStringList LinkagePage::kStateTexts{
    QT_TRANSLATE_NOOP("console::PageText", "0:无"),
    QT_TRANSLATE_NOOP("console::PageText", "1:开关量故障"),
    QT_TRANSLATE_NOOP("console::PageText", "2:无关"),
    QT_TRANSLATE_NOOP("console::PageText", "3:常闭正常"),
    QT_TRANSLATE_NOOP("console::PageText", "4:常闭正常"),
    QT_TRANSLATE_NOOP("console::PageText", "5:常闭正常"),
    QT_TRANSLATE_NOOP("console::PageText", "6:常闭正常"),
    QT_TRANSLATE_NOOP("console::PageText", "7:常闭布防，常开撤防(撤布防状态)"),
    QT_TRANSLATE_NOOP("console::PageText", "8:脉冲式输入(为正常)，常开告警"),
    QT_TRANSLATE_NOOP("console::PageText", "9:常闭正常的烟感特殊处理"),
    QT_TRANSLATE_NOOP("console::PageText", "101:常开正常"),
    QT_TRANSLATE_NOOP("console::PageText", "102:常开正常"),
    QT_TRANSLATE_NOOP("console::PageText", "103:常开正常"),
    QT_TRANSLATE_NOOP("console::PageText", "104:常开正常，常闭触发(撤布防按键)"),
    QT_TRANSLATE_NOOP("console::PageText", "105:常开布防，常闭撤防(撤布防状态)"),
    QT_TRANSLATE_NOOP("console::PageText", "106:常开正常，常闭布防"),
    QT_TRANSLATE_NOOP("console::PageText", "107:常开正常，常闭撤防"),
    QT_TRANSLATE_NOOP("console::PageText", "109:常开正常的烟感特殊处理"),
};
const QStringList LinkagePage::kRelationTexts{QT_TRANSLATE_NOOP("console::PageText", "0:无关联"),
                                              QT_TRANSLATE_NOOP("console::PageText", "1:一般撤布防关联"),
                                              QT_TRANSLATE_NOOP("console::PageText", "2:密码撤布防关联"),
                                              QT_TRANSLATE_NOOP("console::PageText", "3:红外撤布防关联")};
const QStringList LinkagePage::kOutStates{QT_TRANSLATE_NOOP("console::PageText", "低电平"),
                                          QT_TRANSLATE_NOOP("console::PageText", "高电平"),
                                          QT_TRANSLATE_NOOP("console::PageText", "动作")};
// Five field names, then one name per output expression: 29 names, one per item BuildItems yields,
// in the order Save pairs them.
const QStringList LinkagePage::kDatabaseNames = [] {
    QStringList n{QStringLiteral("表号"), QStringLiteral("输入开关量的状态属性ID"),
                  QStringLiteral("输入开关量告警的延时时间"), QStringLiteral("输入撤布防关联状态"),
                  QStringLiteral("输出的告警状态")};
    for (int k = 1; k <= 24; ++k) n << QStringLiteral("输出%1表达式").arg(k);
    return n;
}();

LinkagePage::LinkagePage(TFileOperate *store) : store_(store) {}

bool LinkagePage::Attach(ConsoleCore &core) {
    core_ = &core;
    // Both grids have a header row and rows 1 to 24; the input grid has 4 columns and the output
    // grid 6.
    lvListViewIn = WithPageTitles(core.state.AddGrid(QStringLiteral("lvListViewIn"), 4, 25,
                                      {QT_TRANSLATE_NOOP("console::PageText", "输入路号"),
                                       QT_TRANSLATE_NOOP("console::PageText", "状态属性ID"),
                                       QT_TRANSLATE_NOOP("console::PageText", "告警延时时间(秒)"),
                                       QT_TRANSLATE_NOOP("console::PageText", "关联方式")}));
    lvListViewOut = WithPageTitles(core.state.AddGrid(QStringLiteral("lvListViewOut"), 6, 25,
                                       {QT_TRANSLATE_NOOP("console::PageText", "输出路号"),
                                        QT_TRANSLATE_NOOP("console::PageText", "输出状态"),
                                        QT_TRANSLATE_NOOP("console::PageText", "关联输入路数"),
                                        QT_TRANSLATE_NOOP("console::PageText", "逻辑关系"),
                                        QT_TRANSLATE_NOOP("console::PageText", "关联输入路号"),
                                        QT_TRANSLATE_NOOP("console::PageText", "合成输出的表达式")}));
    if (!lvListViewIn || !lvListViewOut) return false;
    lvListViewIn->SetEditableColumns({1, 2, 3});
    // The state words stay the keys the page and its files use.
    lvListViewOut->SetColumnContext(1, "console::PageText");
    // Defaults are state "00", delay "0000" and relation "0" for each input, and the first output
    // state for each output; BuildItems reads all of these as zero.
    for (int r = 1; r <= 24; ++r) {
        lvListViewIn->SetCell(0, r, tr("输入%1路").arg(r));
        lvListViewIn->SetCell(1, r, QStringLiteral("00"));
        lvListViewIn->SetCell(2, r, QStringLiteral("0000"));
        lvListViewIn->SetCell(3, r, QStringLiteral("0"));
        lvListViewOut->SetCell(0, r, tr("输出%1路").arg(r));
        lvListViewOut->SetCell(1, r, kOutStates[0]);
    }
    // The form's design data for output 1.
    lvListViewOut->SetCell(5, 1, QStringLiteral("03|020805"));
    QString count, op, inputs;
    // Columns 2-4 of output 1 come from splitting its expression, the same way FillItems fills
    // them.
    ExpressionEditor::Split(lvListViewOut->Cell(5, 1), count, op, inputs);
    lvListViewOut->SetCell(2, 1, count);
    lvListViewOut->SetCell(3, 1, op);
    lvListViewOut->SetCell(4, 1, inputs);
    editor = std::make_unique<ExpressionEditor>(*lvListViewOut);
    core.state.SetMark(kMark, DataMark::Sample);
    // The mark starts at Sample; the page answers only the read word 0xFC0F, and Attach returns
    // whether it could be registered.
    return core.dispatcher->Register(0xFC0F, [this](const QByteArray &f) { return Decode(f); });
}

void LinkagePage::SetTable(const QString &text) {
    cbbTableNo = text;
    emit changed();
}

// Any text that is not a whole number from 1 to 9 gives 0, which BuildItems refuses.
int LinkagePage::TableNumber() const {
    bool ok = false;
    const int n = cbbTableNo.trimmed().toInt(&ok, 10);
    return ok && n >= 1 && n <= 9 ? n : 0;
}

// Column 0 keeps its row labels; the other columns are emptied so that a read that never answers
// shows no old data.
void LinkagePage::ClearLists() {
    lvListViewIn->BeginUpdate();
    lvListViewOut->BeginUpdate();
    for (int r = 1; r <= 24; ++r) {
        for (int c = 1; c <= 3; ++c) lvListViewIn->SetCell(c, r, QString());
        for (int c = 1; c <= 5; ++c) lvListViewOut->SetCell(c, r, QString());
    }
    lvListViewIn->EndUpdate();
    lvListViewOut->EndUpdate();
}

// The lists are cleared and the mark set to None before the request, so only a decoded reply fills
// them again. The request's INFO is the table text and a comma as hex, e.g. "3" gives "332C".
void LinkagePage::Read() {
    ClearLists();
    core_->state.SetMark(kMark, DataMark::None);
    emit changed();
    core_->runner->Replace(QStringLiteral("1-3-2-0xFC0F-读取开关量输入输出联动-") +
                           CharsHex(cbbTableNo + QLatin1Char(',')) + QStringLiteral("-;"));
}

bool LinkagePage::BuildItems(QStringList &items, QString &why) const {
    items.clear();
    const ui::TextGrid &in = *lvListViewIn;
    const ui::TextGrid &out = *lvListViewOut;
    // refuse names the row label, the column's caption and the offending text, and returns false
    // so the caller can return it directly.
    auto refuse = [&](const ui::TextGrid &g, int col, int row) {
        why = tr("%1%2无效：%3").arg(g.Cell(0, row), PageText(g.Cell(col, 0)), g.Cell(col, row));
        return false;
    };
    if (TableNumber() == 0) {
        why = tr("请正确选择表号！");
        return false;
    }
    items << QString::number(TableNumber());
    QString states, delays, relations, outStates;
    // Each row adds 2 hex digits to states and relations and 4 to delays, so the strings end 48 or
    // 96 characters long, the widths FillItems expects. Example: a delay of "300" adds "012C".
    for (int r = 1; r <= 24; ++r) {
        int v = 0;
        if (!CodeOf(in.Cell(1, r), 0xFF, v)) return refuse(in, 1, r);
        states += Hex(v, 2);
        bool ok = false;
        const QString d = in.Cell(2, r).trimmed();
        const int delay = d.toInt(&ok, 10);
        // A delay that is no number is sent as 0; only numbers outside 0-65535 are refused.
        if (ok && (delay < 0 || delay > 0xFFFF)) return refuse(in, 2, r);
        delays += Hex(ok ? delay : 0, 4);
        if (!CodeOf(in.Cell(3, r), 0xFF, v)) return refuse(in, 3, r);
        relations += Hex(v, 2);
        const QString s = out.Cell(1, r);
        // The output state goes by its exact text: the second state gives "01", the third "02",
        // anything else "00".
        outStates += s == kOutStates[1] ? QStringLiteral("01") : s == kOutStates[2] ? QStringLiteral("02") : QStringLiteral("00");
    }
    items << states << delays << relations << outStates;
    for (int r = 1; r <= 24; ++r) {
        const QString e = out.Cell(5, r);
        // A comma would shift every item after it; the text goes as ASCII.
        for (QChar ch : e)
            if (ch == QLatin1Char(',') || ch.unicode() < 0x21 || ch.unicode() > 0x7E) return refuse(out, 5, r);
        items << (e.isEmpty() ? QStringLiteral("00") : e);
    }
    return true;
}

QString LinkagePage::WriteInfo() {
    QStringList items;
    QString why;
    if (!BuildItems(items, why)) {
        core_->Prompts().Message(why);
        return QString();
    }
    // 0x001D is 29, the number of items, and 2C is the hex of the comma after it, the same count
    // and comma Decode expects before a reply's items. Each item goes as the hex of its
    // characters, followed by a comma.
    return QStringLiteral("001D2C") + CharsHex(items.join(QLatin1Char(',')) + QLatin1Char(','));
}

void LinkagePage::Write() {
    const QString info = WriteInfo();
    // A null string means BuildItems refused and the user was told, so nothing is sent.
    if (info.isNull()) return;
    core_->runner->Replace(QStringLiteral("1-1-2-0xFB0F-配置开关量输入输出联动-") + info + QStringLiteral("-;"));
}

void LinkagePage::AllGeneral() {
    lvListViewIn->BeginUpdate();
    // "01" and "00" read back through CodeOf as relation codes 1 and 0.
    for (int r = 1; r <= 24; ++r) lvListViewIn->SetCell(3, r, QStringLiteral("01"));
    lvListViewIn->EndUpdate();
}

void LinkagePage::AllNone() {
    lvListViewIn->BeginUpdate();
    for (int r = 1; r <= 24; ++r) lvListViewIn->SetCell(3, r, QStringLiteral("00"));
    lvListViewIn->EndUpdate();
}

// Columns with a list offer its texts; CodeOf later keeps only the number before the colon.
QStringList LinkagePage::CellChoices(int col) {
    if (col == 1) return kStateTexts;
    if (col == 3) return kRelationTexts;
    return {};
}

bool LinkagePage::CommitInCell(int row, int col, const QString &text) {
    // Only input columns 1-3 of rows 1-24 can be edited; column 0 is the label.
    if (row < 1 || row > 24 || col < 1 || col > 3) return false;
    if (col == 2) {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok, 10);
        // A negative delay would wrap into a long one on the wire.
        if (!ok || v < 0 || v > 0xFFFF) {
            core_->Prompts().Message(tr("数据无效"));
            lvListViewIn->SetCell(col, row, QStringLiteral("0"));
            return false;
        }
    }
    // State and relation text is kept as typed; BuildItems checks it when the table is sent or
    // saved.
    lvListViewIn->SetCell(col, row, text);
    return true;
}

// items[first] is the states string, followed by delays, relations, output states and 24
// expressions; first is 1 in both callers, just after the table number.
bool LinkagePage::FillItems(const QStringList &items, int first) {
    ui::TextGrid &in = *lvListViewIn;
    ui::TextGrid &out = *lvListViewOut;
    auto item = [&](int k, QString &text) {
        if (first + k >= items.size()) return false;
        text = items[first + k];
        return true;
    };
    // Fixed-width fields; a pair that is not hex reads as 0, a field cut
    // short does not convert.
    auto fields = [&](int k, int width, int col) {
        QString text;
        if (!item(k, text) || text.size() < 24 * width) return false;
        for (int r = 1; r <= 24; ++r) {
            int v = 0;
            ExpressionEditor::HexValue(text.mid((r - 1) * width, width), v);
            in.SetCell(col, r, QString::number(v));
        }
        return true;
    };
    in.BeginUpdate();
    out.BeginUpdate();
    // The && chain stops at the first field item that is missing or too short; each field writes
    // its value in decimal, so delays "012C…" put "300" in row 1.
    bool good = fields(0, 2, 1) && fields(1, 4, 2) && fields(2, 2, 3);
    QString text;
    // Output states are two characters each, read as decimal: "01" and "02" pick the second and
    // third state, anything else the first.
    if (good && (good = item(3, text) && text.size() >= 48)) {
        for (int r = 1; r <= 24; ++r) {
            bool ok = false;
            const int v = text.mid((r - 1) * 2, 2).toInt(&ok, 10);
            out.SetCell(1, r, v == 1 ? kOutStates[1] : v == 2 ? kOutStates[2] : kOutStates[0]);
        }
    }
    // Expressions start at item 4. The raw text is shown even when Split refuses it, and filling
    // then stops at that row.
    for (int r = 1; good && r <= 24; ++r) {
        if (!(good = item(3 + r, text))) break;
        text = text.trimmed();
        QString count, op, inputs;
        out.SetCell(5, r, text);
        if (!(good = ExpressionEditor::Split(text, count, op, inputs))) break;
        out.SetCell(2, r, count);
        out.SetCell(3, r, op);
        out.SetCell(4, r, inputs);
    }
    in.EndUpdate();
    out.EndUpdate();
    // false tells the caller the data did not fit; rows filled before the failure keep their new
    // values.
    return good;
}

bool LinkagePage::Decode(const QByteArray &frame) {
    ReplyReader r(frame);
    // When the count word does not read, this check is skipped and the failure test below decides.
    // A wrong count is an answer that does not fit: the user is told and nothing is filled.
    const int count = r.Word(0);
    if (r.Ok() && count != 29) {
        core_->Prompts().Message(tr("数据项不符！"));
        return true;
    }
    // After the count and its comma: the linkage text as hex. Text that
    // does not convert is not an answer; text that converts but does not
    // fit the page is.
    const QByteArray chars = r.AllBytes().mid(3);
    if (r.Failed()) {
        core_->state.AppendInfoLine(tr("解析失败"));
        return false;
    }
    // Item 0 is the table text as the device sent it, taken without a range check; TableNumber
    // turns an out-of-range one into 0.
    QStringList items = QString::fromLatin1(chars).split(QLatin1Char(','));
    bool good = true;
    if (!items.isEmpty()) {
        cbbTableNo = items[0];
        good = FillItems(items, 1);
    }
    // The mark is set to Device even when the items did not fit, since the reply itself was read.
    if (!good) core_->state.AppendInfoLine(tr("解析失败"));
    core_->state.SetMark(kMark, DataMark::Device);
    emit changed();
    return true;
}

void LinkagePage::Save() {
    if (!store_) return;
    QStringList items;
    QString why;
    if (!BuildItems(items, why)) {
        core_->Prompts().Message(why);
        return;
    }
    // The file keeps the table as 2 hex digits, e.g. table 9 gives "09", which Load reads back
    // with HexValue.
    items[0] = Hex(TableNumber(), 2);
    TParameterDataList &list = store_->Parameters();
    // The list is emptied first, so the file holds exactly these 29 entries in kDatabaseNames
    // order.
    list.Clear();
    for (int i = 0; i < kDatabaseNames.size(); ++i) {
        TParameterData &p = *list.Add();
        p.Parameter1 = kDatabaseNames[i];
        p.Parameter2 = items[i];
    }
    store_->SaveParameterFileAs();
}

void LinkagePage::Load() {
    if (!store_ || !store_->LoadParameterFile()) return;
    const TParameterDataList &list = store_->Parameters();
    // At least 29 entries are needed; FillItems ignores any entries beyond those.
    if (list.Count() < kDatabaseNames.size()) {
        core_->Prompts().Message(tr("数据项不符！"));
        return;
    }
    QStringList items;
    for (int i = 0; i < list.Count(); ++i) items << list.Item(i)->Parameter2.trimmed();
    int table = 0;
    // A table that is not hex or lies outside 1-9 leaves the current selection unchanged.
    if (ExpressionEditor::HexValue(items[0], table) && table >= 1 && table <= kTables.size()) cbbTableNo = kTables[table - 1];
    if (!FillItems(items, 1)) core_->state.AppendInfoLine(tr("解析失败"));
    // Data from a file is not from the device, so the mark goes back to None.
    core_->state.SetMark(kMark, DataMark::None);
    emit changed();
}

PageDescriptor LinkagePage::Descriptor() {
    PageDescriptor d;
    d.name = QStringLiteral("开关量输入输出连动");
    d.tabs = {{60, {}, QT_TRANSLATE_NOOP("console::PageText", "开关量输入输出连动"), {}}};
    d.make = [](const PageEnv &e) { return std::make_unique<LinkagePage>(&e.store); };
    return d;
}

}  // namespace console
