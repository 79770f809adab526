/*
 * Keeps one output row's expression in step with the inputs checked in lvChooseIn and the chosen
 * operator. Select copies the output's cells into the editor's fields, splits column 5 into
 * columns 2-4 and checks the inputs it names. Each later change (check box, operator, state)
 * writes back into that row. loading_ stops those write-backs while Select itself is filling the
 * fields. Nothing is written until Select has set selected.
 */
#include "linkageexpr.h"

#include <algorithm>

#include "linkage.h"
#include "replyreader.h"

namespace console {

// Derived alarm inputs that can be added to the choice list. Select matches an unknown input
// number against the part before "--".
const QStringList ExpressionEditor::kDerived{
    QT_TRANSLATE_NOOP("console::PageText", "101--温度过高告警"),
    QT_TRANSLATE_NOOP("console::PageText", "102--温度过低告警"),
    QT_TRANSLATE_NOOP("console::PageText", "103--湿度过高告警"),
    QT_TRANSLATE_NOOP("console::PageText", "104--湿度过低告警"),
    QT_TRANSLATE_NOOP("console::PageText", "105--直流电压过压告警"),
    QT_TRANSLATE_NOOP("console::PageText", "106--直流电压欠压告警"),
    QT_TRANSLATE_NOOP("console::PageText", "107--交流断电告警告警"),
    QT_TRANSLATE_NOOP("console::PageText", "108--交流缺相告警告警"),
    QT_TRANSLATE_NOOP("console::PageText", "109--交流过压告警"),
    QT_TRANSLATE_NOOP("console::PageText", "110--交流欠压告警"),
    QT_TRANSLATE_NOOP("console::PageText", "111--空调故障"),
};
const QStringList ExpressionEditor::kOperators{QStringLiteral("&"), QStringLiteral("|"), QStringLiteral("^")};

QString ExpressionEditor::InputName(int number) { return tr("输入开关%1路").arg(number); }

ExpressionEditor::ExpressionEditor(ui::TextGrid &outputs) : out_(outputs) {
    for (int n = 1; n <= 24; ++n) lvChooseIn.push_back({n, InputName(n), false});
}

// The limit of 7 digits keeps the value within an int. A character is refused when it is not a hex
// digit or lies above 0x7F, so digits from other scripts, which QChar::isDigit accepts, are turned
// away. Example: "1a" gives 26 and "1G" gives false.
bool ExpressionEditor::HexValue(const QString &text, int &out) {
    out = 0;
    if (text.isEmpty() || text.size() > 7) return false;
    for (QChar c : text) {
        const int d = c.isDigit() ? c.unicode() - '0'
                      : (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')) ? c.toUpper().unicode() - 'A' + 10
                                                                                              : -1;
        if (d < 0 || c.unicode() > 0x7F) return false;
        out = out * 16 + d;
    }
    return true;
}

// Example: "03&010203" gives count "3", op "&" and inputs "010203". "X1&01" gives count "0" and
// returns false, but op and inputs are still filled.
bool ExpressionEditor::Split(const QString &expression, QString &count, QString &op, QString &inputs) {
    int n = 0;
    const bool ok = expression.size() >= 2 && HexValue(expression.left(2), n);
    count = QString::number(n);
    op = expression.mid(2, 1);
    inputs = expression.mid(3);
    return ok;
}

// A trailing odd character is ignored. Example: "0A1Z05" gives 10 and 5, and "1Z" is skipped.
QList<int> ExpressionEditor::Inputs(const QString &column4) {
    QList<int> out;
    for (int i = 0; i + 1 < column4.size(); i += 2) {
        int n = 0;
        if (HexValue(column4.mid(i, 2), n)) out << n;
    }
    return out;
}

int ExpressionEditor::RowOf(int number) const {
    for (size_t i = 0; i < lvChooseIn.size(); ++i)
        if (lvChooseIn[i].number == number) return static_cast<int>(i);
    return -1;
}

// Out-of-range rows are ignored and keep the previous selection.
void ExpressionEditor::Select(int output) {
    if (output < 1 || output > 24) return;
    loading_ = true;
    selected = output;
    edtEdtOutNo = out_.Cell(0, output);
    cbbOutStat = out_.Cell(1, output);
    const QString expression = out_.Cell(5, output);
    cbbOutConnection = expression.mid(2, 1);
    QString count, op, inputs;
    Split(expression, count, op, inputs);
    out_.BeginUpdate();
    out_.SetCell(2, output, count);
    out_.SetCell(3, output, op);
    out_.SetCell(4, output, inputs);
    out_.EndUpdate();
    for (ChooseInRow &r : lvChooseIn) r.checked = false;
    // An input named by the expression but missing from the list is added first, so that it can be
    // checked. Add refuses 0, so an input 0 stays unchecked.
    for (int n : Inputs(inputs)) {
        if (RowOf(n) < 0) {
            // An input the list lacks: the offered entry, or, for a number the
            // console does not offer, the number as it came, so the
            // expression keeps it.
            QString entry = QStringLiteral("%1--%2").arg(n).arg(n >= 1 && n <= 24 ? InputName(n) : QString());
            for (const QString &d : kDerived)
                if (d.section(QStringLiteral("--"), 0, 0) == QString::number(n)) entry = d;
            Add(entry);
        }
        const int row = RowOf(n);
        if (row >= 0) lvChooseIn[static_cast<size_t>(row)].checked = true;
    }
    loading_ = false;
    emit changed();
}

// Checked rows are taken in list order, which is number order because Add inserts sorted. Example:
// inputs 3 and 5 checked with "|" give column 4 "0305", column 2 "2" and column 5 "02|0305". With
// no operator or no inputs, column 5 is emptied.
void ExpressionEditor::Rebuild() {
    if (loading_ || selected < 1) return;
    QString inputs;
    int count = 0;
    for (const ChooseInRow &r : lvChooseIn) {
        if (!r.checked) continue;
        inputs += Hex2(r.number);
        ++count;
    }
    const bool whole = cbbOutConnection.size() == 1 && count > 0;
    out_.BeginUpdate();
    out_.SetCell(4, selected, inputs);
    out_.SetCell(2, selected, QString::number(count));
    out_.SetCell(5, selected, whole ? Hex2(count) + cbbOutConnection + inputs : QString());
    out_.EndUpdate();
}

void ExpressionEditor::SetChecked(int index, bool on) {
    if (index < 0 || index >= static_cast<int>(lvChooseIn.size())) return;
    lvChooseIn[static_cast<size_t>(index)].checked = on;
    Rebuild();
    emit changed();
}

void ExpressionEditor::CheckAll(bool on) {
    for (ChooseInRow &r : lvChooseIn) r.checked = on;
    Rebuild();
    emit changed();
}

// The count comes from column 4's length, two characters per input, not from the check boxes.
void ExpressionEditor::SetOperator(const QString &op) {
    cbbOutConnection = op;
    if (!loading_ && selected >= 1) {
        const QString inputs = out_.Cell(4, selected);
        const bool whole = inputs.size() >= 2 && op.size() == 1;
        out_.BeginUpdate();
        out_.SetCell(3, selected, op);
        out_.SetCell(5, selected, whole ? Hex2(static_cast<int>(inputs.size() / 2)) + op + inputs : QString());
        out_.EndUpdate();
    }
    emit changed();
}

void ExpressionEditor::SetOutState(const QString &shown) {
    // The list may show the states translated; the cell keeps the state itself.
    QString state = shown;
    for (const QString &s : LinkagePage::kOutStates)
        if (shown == PageText(s)) state = s;
    cbbOutStat = state;
    if (!loading_ && selected >= 1) out_.SetCell(1, selected, state);
    emit changed();
}

// Example: " 12 --Door" gives number 12 and name "Door". A duplicate number, or one outside 1-255,
// returns false.
bool ExpressionEditor::Add(const QString &entry) {
    const qsizetype at = entry.indexOf(QStringLiteral("--"));
    if (at < 0) return false;
    bool ok = false;
    const int number = entry.left(at).trimmed().toInt(&ok, 10);
    // An input number travels as one byte.
    if (!ok || number < 1 || number > 255 || RowOf(number) >= 0) return false;
    // Inserted before the first larger number, which keeps the list sorted for Rebuild.
    const auto before = std::find_if(lvChooseIn.begin(), lvChooseIn.end(),
                                     [number](const ChooseInRow &r) { return r.number > number; });
    lvChooseIn.insert(before, {number, entry.mid(at + 2), false});
    emit changed();
    return true;
}

// The output columns are not rebuilt here; they change at the next check or operator change.
void ExpressionEditor::Delete(int index) {
    if (index < 0 || index >= static_cast<int>(lvChooseIn.size())) return;
    lvChooseIn.erase(lvChooseIn.begin() + index);
    emit changed();
}

}  // namespace console
