/*
 * Tests the model classes without widgets. InfoMemo numbering, clearing, trimming and SetLine are
 * checked. TextGrid addressing is column then row, with grid row 0 as the header, and it resizes
 * and batches signals. ManualTimer fires only when active. Pipe filters are converted, and
 * ScriptedPrompts answers from empty queues.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/infomemo.h"
#include "ui/prompts.h"
#include "ui/textgrid.h"
#include "ui/timer.h"
#include "ui/scriptedprompts.h"
#include "ui/manualtimer.h"

using namespace ui;

TEST(InfoMemo, NumbersCountLinesBeforeTheAppendAndClearPastTheLimit) {
    InfoMemo m;
    EXPECT_EQ(m.AppendInfoLine("a"), "[000] - a");
    for (int i = 1; i < 1000; ++i) m.AppendInfoLine("x");
    // The width of 3 is a minimum, so the thousandth line prints four digits.
    EXPECT_EQ(m.AppendInfoLine("b"), "[1000] - b");  // four digits, no truncation
    while (m.Count() < 3001) m.AppendInfoLine("x");
    // 3001 lines held: more than 3000, so the next append clears first.
    EXPECT_EQ(m.AppendInfoLine("c"), "[000] - c");
    // After the clear, only "c" is held.
    EXPECT_EQ(m.Count(), 1);
    // A path with a lower limit.
    m.Clear();
    for (int i = 0; i < 1001; ++i) m.AppendInfoLine("y", 1000);
    // With a threshold of 1000, 1001 lines trigger the clear on the next append.
    EXPECT_EQ(m.AppendInfoLine("z", 1000), "[000] - z");
}

TEST(InfoMemo, PlainLinesStayBoundedAndViewsAreToldToRedraw) {
    InfoMemo m;
    m.SetMaxLines(8);
    QSignalSpy resets(&m, &InfoMemo::reset);
    // With a limit of 8, trims happen repeatedly and each one sends reset.
    for (int i = 0; i < 100; ++i) m.Append(QString::number(i));
    EXPECT_LE(m.Count(), 8);
    EXPECT_EQ(m.Lines().last(), "99");
    EXPECT_GT(resets.count(), 0);
    m.Clear();
    // On an empty memo, index 0 equals the count, so SetLine adds the line.
    m.SetLine(0, "first");  // empty memo: the first line is added
    m.Append("second");
    m.SetLine(0, "again");
    EXPECT_EQ(m.Lines(), QStringList({"again", "second"}));
}

TEST(TextGrid, CellsAreAddressedColumnRowWithRowZeroAsHeader) {
    // Grid row 0 feeds headerData, so three grid rows make two model rows, and model row 1 shows
    // grid row 2.
    TextGrid g(2, 3, 1);
    g.SetCell(0, 0, "参数名");
    g.SetCell(1, 0, "参数值");
    g.SetCell(1, 2, "v");
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "参数值");
    EXPECT_EQ(g.data(g.index(1, 1), Qt::DisplayRole).toString(), "v");
    // Out of range reads empty, writes are ignored.
    g.SetCell(5, 5, "x");
    EXPECT_EQ(g.Cell(5, 5), "");
    // Growing and shrinking keeps what remains.
    g.SetRowCount(10);
    EXPECT_EQ(g.Cell(1, 2), "v");
    EXPECT_EQ(g.Cell(1, 9), "");
    // A single row leaves only the header: no model rows remain, but the header cell keeps its
    // text.
    g.SetRowCount(1);
    EXPECT_EQ(g.rowCount(), 0);
    EXPECT_EQ(g.Cell(0, 0), "参数名");
}

TEST(TextGrid, BatchedWritesSignalOnce) {
    TextGrid g(2, 1000, 0);
    QSignalSpy changed(&g, &TextGrid::dataChanged);
    g.BeginUpdate();
    // A thousand writes between BeginUpdate and EndUpdate produce a single dataChanged.
    for (int r = 0; r < 1000; ++r) g.SetCell(1, r, "1.0000");
    g.EndUpdate();
    EXPECT_EQ(changed.count(), 1);
    // Only the listed column is editable; the others are not.
    g.SetEditableColumns({1});
    EXPECT_TRUE(g.flags(g.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(g.flags(g.index(0, 0)) & Qt::ItemIsEditable);
}

TEST(ManualTimer, RecordsStartsAndFiresOnlyWhileActive) {
    ManualTimer t;
    int fired = 0;
    t.SetTimeout([&] { ++fired; });
    EXPECT_FALSE(t.Fire());
    t.Start(10);
    EXPECT_TRUE(t.Fire());
    t.Stop();
    EXPECT_FALSE(t.Fire());
    // Start without an argument reuses the last interval, 10, and records it without firing.
    t.Start();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(t.Starts(), (std::vector<int>{10, 10}));
}

TEST(Prompts, PipeFiltersBecomeQtFilters) {
    // Each "description|pattern" pair becomes "description (pattern)", and pairs are joined with
    // ";;".
    EXPECT_EQ(QtFileFilter("dll *.dll|*.dll"), "dll *.dll (*.dll)");
    EXPECT_EQ(QtFileFilter("xls *.xls|*.xls|xlsx *.xlsx|*.xlsx"), "xls *.xls (*.xls);;xlsx *.xlsx (*.xlsx)");
    ScriptedPrompts p;
    p.files.push_back("/tmp/a");
    EXPECT_EQ(p.OpenFile("x|*"), "/tmp/a");
    EXPECT_EQ(p.OpenFile("x|*"), "");  // nothing scripted: cancelled
    QString v = "default";
    // With an empty inputs queue, Input returns false and leaves the value as it was.
    EXPECT_FALSE(p.Input("c", "p", v));
    EXPECT_EQ(v, "default");
}
