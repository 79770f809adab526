// The expression editor of "开关量输入输出连动": the output chosen in the
// output list, the inputs offered for expressions (lvChooseIn, with check
// boxes) and the operator; every change rebuilds the chosen output's
// expression columns. No widgets: the view shows and forwards.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "ui/textgrid.h"

namespace console {

struct ChooseInRow {
    int number = 0;
    QString name;
    bool checked = false;
};

class ExpressionEditor : public QObject {
    Q_OBJECT
public:
    // outputs: rows 1-24 of lvListViewOut; columns 1 state, 2 input count,
    // 3 operator, 4 inputs, 5 expression.
    explicit ExpressionEditor(ui::TextGrid &outputs);

    static const QStringList kDerived;    // cbbChooseIn; shown through PageText
    static const QStringList kOperators;  // cbbOutConnection
    static QString InputName(int number);  // "输入开关N路"

    std::vector<ChooseInRow> lvChooseIn;
    int selected = 0;  // output row 1-24; 0: none
    QString edtEdtOutNo, cbbOutStat, cbbOutConnection;

    // lvListViewOut click.
    void Select(int output);
    // A check box of lvChooseIn; "全选" / "清空".
    void SetChecked(int index, bool on);
    void CheckAll(bool on);
    void SetOperator(const QString &op);
    // cbbOutStat, as shown or as kept: into the chosen output's column 1.
    void SetOutState(const QString &shown);
    // "增加": an entry "N--text" inserted in number order; false when it is
    // not of that form or the number is there already.
    bool Add(const QString &entry);
    // "删除此路通道".
    void Delete(int index);

    // Columns 2-4 of an expression: the count (first two characters as hex,
    // in decimal), the operator (third character), the inputs (the rest).
    // False when the count is not hex; count is then "0".
    static bool Split(const QString &expression, QString &count, QString &op, QString &inputs);
    // Input numbers of column 4 (pairs of hex digits; a pair that is not
    // hex is skipped).
    static QList<int> Inputs(const QString &column4);
    // Hex digits only (no sign, prefix or blanks); false otherwise.
    static bool HexValue(const QString &text, int &out);

signals:
    void changed();

private:
    void Rebuild();
    int RowOf(int number) const;

    ui::TextGrid &out_;
    bool loading_ = false;
};

}  // namespace console
