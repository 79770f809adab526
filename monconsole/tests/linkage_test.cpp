// The switch linkage page: the linkage text it writes, a read reply decoded
// into the two lists, the cell editor, the expression editor and the
// parameter file.
#include "linkage.h"
#include "pagesfixture.h"

using namespace contest;
using console::LinkagePage;

namespace {

struct Linkage : PagesConsole {
    LinkagePage *page = nullptr;
    Linkage() {
        auto p = std::make_unique<LinkagePage>(store.get());
        page = p.get();
        EXPECT_TRUE(core->AddPage(std::move(p)));
    }
    // lvListViewIn holds the 24 inputs. Its columns are the caption, state, delay and relation.
    // Cell takes the column first, then the 1-based row.
    ui::TextGrid &in() { return *page->lvListViewIn; }
    ui::TextGrid &out() { return *page->lvListViewOut; }
    // Every input at 0, every output low and without expression.
    void Zero() {
        for (int r = 1; r <= 24; ++r) {
            for (int col = 1; col <= 3; ++col) in().SetCell(col, r, QStringLiteral("0"));
            out().SetCell(1, r, QStringLiteral("低电平"));
            for (int col = 2; col <= 5; ++col) out().SetCell(col, r, QString());
        }
    }
    // The linkage text of the write "配置参数" queued, or why nothing was.
    std::string Written() {
        // Clearing the queued script and the shown prompts lets a refusal or a fresh script be
        // told apart from what an earlier Write left behind.
        st().StepScript.clear();
        prompts.shown.clear();
        page->Write();
        // Write queues nothing when it refuses. It shows boxes instead, so those are joined into
        // the result the cases compare.
        if (!prompts.Messages().isEmpty()) return "refused: " + prompts.Messages().join('|').toStdString();
        // The INFO begins with 001D: 0x1D is 29, the item count. That is the table, the five fixed
        // fields and 24 expressions. 2C is the hex of the comma after it.
        const QString prefix = QStringLiteral("1-1-2-0xFB0F-配置开关量输入输出联动-001D2C");
        const QString &s = st().StepScript;
        if (!s.startsWith(prefix) || !s.endsWith(QStringLiteral("-;"))) return "script: " + s.toStdString();
        // The length drops the prefix and the two characters of the trailing "-;". The rest is hex
        // of the linkage text.
        return QByteArray::fromHex(s.mid(prefix.size(), s.size() - prefix.size() - 2).toLatin1()).toStdString();
    }
};

std::string Zeros(int n) { return std::string(static_cast<size_t>(n), '0'); }
// A linkage text with every field at zero, then the changes.
std::string Text(const std::string &table, const std::string &states = Zeros(48), const std::string &delays = Zeros(96),
                 const std::string &relations = Zeros(48), const std::string &outs = Zeros(48),
                 const std::vector<std::string> &expressions = {}) {
    // The field widths follow from 24 rows. States, relations and output states take two hex
    // digits per row (48), and delays take four (96).
    std::string t = table + "," + states + "," + delays + "," + relations + "," + outs + ",";
    // Expressions missing from the vector are sent as "00", which is what an output without an
    // expression writes.
    for (size_t k = 0; k < 24; ++k) t += (k < expressions.size() ? expressions[k] : "00") + ",";
    return t;
}
// Overwrites value.size() characters starting at 'at' in a copy. For example, At(Zeros(48), 2,
// "69") puts input 2's state in place.
std::string At(std::string field, size_t at, const std::string &value) { return field.replace(at, value.size(), value); }
// Uppercase hex, matching the INFO the page writes and reads.
std::string HexText(const std::string &text) { return QByteArray::fromStdString(text).toHex().toUpper().toStdString(); }

}  // namespace

TEST(Linkage, WriteSendsTheLinkageTextOfTheLists) {
    struct Case {
        const char *what;
        std::function<void(Linkage &)> edit;
        std::string text;
    };
    const Case cases[] = {
        {"table 2, all zero", [](Linkage &c) { c.page->SetTable("2"); }, Text("2")},
        {"a state picked from the list",
         [](Linkage &c) { c.in().SetCell(1, 1, QStringLiteral("105:常开布防，常闭撤防(撤布防状态)")); },
         Text("1", At(Zeros(48), 0, "69"))},
        {"a bare state and codes not offered",
         [](Linkage &c) {
             // 105 is 0x69, written at offset 2 for input 2. A bare number is taken like a picked
             // list entry.
             c.in().SetCell(1, 2, "105");
             // 50 is not among the offered states but is still encoded: 0x32 at offset 46, the
             // last input's two digits.
             c.in().SetCell(1, 24, "50");
             // Only the number before the colon counts. Column 3 of input 3 gives "03" at offset 4
             // of the relations.
             c.in().SetCell(3, 3, "3:红外撤布防关联");
         },
         Text("1", At(At(Zeros(48), 2, "69"), 46, "32"), Zeros(96), At(Zeros(48), 4, "03"))},
        {"delays, a non-number as 0",
         [](Linkage &c) {
             // 300 becomes 012C at offset 0. "abc" on input 2 becomes 0000, and 65535 becomes FFFF
             // at offset 92, input 24's four digits.
             c.in().SetCell(2, 1, "300");
             c.in().SetCell(2, 2, "abc");
             c.in().SetCell(2, 24, "65535");
         },
         Text("1", Zeros(48), At(At(Zeros(96), 0, "012C"), 92, "FFFF"))},
        {"output states and expressions",
         [](Linkage &c) {
             // The high state is sent as 01 and the other named state as 02. Output 3 lands at
             // offset 4. The low state is 00.
             c.out().SetCell(1, 1, QStringLiteral("高电平"));
             c.out().SetCell(1, 3, QStringLiteral("动作"));
             // Column 5 of row 2 is output 2's expression, so it becomes the second expression
             // item after output 1's "00".
             c.out().SetCell(5, 2, "03&020565");
         },
         Text("1", Zeros(48), Zeros(96), Zeros(48), At(At(Zeros(48), 0, "01"), 4, "02"), {"00", "03&020565"})},
        {"a state that does not fit its two digits", [](Linkage &c) { c.in().SetCell(1, 5, "300"); },
         "refused: 输入5路状态属性ID无效：300"},
        {"a negative delay", [](Linkage &c) { c.in().SetCell(2, 1, "-1"); }, "refused: 输入1路告警延时时间(秒)无效：-1"},
        {"a comma in an expression", [](Linkage &c) { c.out().SetCell(5, 4, "01&02,"); },
         "refused: 输出4路合成输出的表达式无效：01&02,"},
        {"a table that is no table", [](Linkage &c) { c.page->SetTable("1,2"); }, "refused: 请正确选择表号！"},
    };
    // Each case gets a fresh fixture, zeroed, so edits never carry over between cases.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Linkage c;
        c.Zero();
        k.edit(c);
        EXPECT_EQ(c.Written(), k.text);
    }
    // The step goes out once, with the INFO it names.
    Linkage c;
    c.Zero();
    c.page->Write();
    c.Tick();
    EXPECT_EQ(c.LastWrite(), Request(0xFB, "001D2C" + HexText(Text("1"))));
    c.Receive(ReplyFrame(0));
    EXPECT_TRUE(c.st().StepScript.isEmpty()) << "the write's reply is a confirmation";
}

TEST(Linkage, ReadEmptiesTheListsAndDecodesTheReply) {
    Linkage c;
    // Before any read the lists hold design data, and the mark says so.
    EXPECT_EQ(c.st().Mark(LinkagePage::kMark), console::DataMark::Sample) << "the design data is no device's";
    c.page->SetTable("3");
    // Read marks the data as None and empties both lists before anything is sent. A failed read
    // therefore never leaves old rows looking read.
    c.page->Read();
    EXPECT_EQ(c.st().Mark(LinkagePage::kMark), console::DataMark::None);
    EXPECT_TRUE(c.in().Cell(1, 1).isEmpty() && c.out().Cell(5, 1).isEmpty()) << "emptied before the read";
    c.Tick();
    // The read request's INFO is the table number and a comma in hex: "3" is 33 and "," is 2C.
    EXPECT_EQ(c.LastWrite(), Request(0xFC, "332C"));

    std::vector<std::string> expressions(24, "00");
    expressions[0] = "03|020805";
    // The expression format is a two-digit count, an operator, then one two-hex-digit input number
    // per input. Here 0x70 = 112 and 02.
    expressions[23] = "02^7002";  // input 0x70 is not offered
    const std::string text = Text("3", At(At(Zeros(48), 0, "69"), 2, "32"), At(Zeros(96), 4, "012C"),
                                  At(Zeros(48), 0, "03"), At(Zeros(48), 0, "02"), expressions);
    c.Receive(ReplyFrame(0, "001D2C" + HexText(text)));
    EXPECT_TRUE(c.st().StepScript.isEmpty());
    EXPECT_EQ(c.page->cbbTableNo, "3");
    // Input 1's state 69 shows as 105, and its relation 03 shows as 3. Input 2 takes the delay at
    // offset 4, where 012C is 300.
    EXPECT_EQ(c.in().Row(1), (QStringList{"输入1路", "105", "0", "3"}));
    EXPECT_EQ(c.in().Row(2), (QStringList{"输入2路", "50", "300", "0"})) << "codes not offered shown as they are";
    // The output row splits the expression into count, operator and inputs, and also keeps it
    // whole. State 02 shows as the named action.
    EXPECT_EQ(c.out().Row(1), (QStringList{"输出1路", "动作", "3", "|", "020805", "03|020805"}));
    EXPECT_EQ(c.out().Row(2), (QStringList{"输出2路", "低电平", "0", "", "", "00"}));
    EXPECT_EQ(c.out().Row(24), (QStringList{"输出24路", "低电平", "2", "^", "7002", "02^7002"}));
    // What was read is what a write sends back.
    EXPECT_EQ(c.Written(), text);
    EXPECT_EQ(c.st().Mark(LinkagePage::kMark), console::DataMark::Device);
    c.st().MarkDeviceDataStale();
    EXPECT_EQ(c.st().Mark(LinkagePage::kMark), console::DataMark::Stale);
}

TEST(Linkage, RepliesThatDoNotDecode) {
    struct Case {
        const char *what;
        std::string info;
        QString message, memo;
        QString expression1;  // output 1 after the reply
        bool accepted = true;  // text that does not convert is no answer
    };
    // One valid reply whose only non-zero part is output 1's expression. The broken cases below
    // cut or spoil it.
    const std::string good = "001D2C" + HexText(Text("1", Zeros(48), Zeros(96), Zeros(48), Zeros(48), {"01&05"}));
    const Case cases[] = {
        {"item count other than 29", "001C2C" + HexText(Text("1")), "数据项不符！", "", ""},
        {"a pair that is not hex", good.substr(0, good.size() - 2) + "G0", "", "解析失败", "", false},
        {"an odd length", good + "0", "", "解析失败", "", false},
        {"cut short in the expressions", good.substr(0, good.size() - 60), "", "解析失败", "01&05"},
        {"cut short in the delays", "001D2C" + HexText("1," + Zeros(48) + "," + Zeros(40)), "", "解析失败", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Linkage c;
        c.page->Read();
        c.Tick();
        c.Receive(ReplyFrame(0, k.info));
        // Only a wrong item count (1C = 28) raises a box. Text that fails to decode leaves one
        // memo line instead.
        EXPECT_EQ(c.prompts.Messages(), k.message.isEmpty() ? QStringList() : QStringList{k.message});
        EXPECT_EQ(c.MemoCount(QStringLiteral("] - 解析失败")), k.memo.isEmpty() ? 0 : 1);
        EXPECT_EQ(c.out().Cell(5, 1), k.expression1) << "filled as far as it decoded";
        // A wrong count is still an answer, so the script empties. Text that does not convert
        // leaves the step queued.
        EXPECT_EQ(c.st().StepScript.isEmpty(), k.accepted) << "answered, not asked again";
    }
}

TEST(Linkage, CellEditorOffersTheListsAndGuardsTheDelay) {
    Linkage c;
    // Column 1 offers 18 states, excluding 108. Column 3 offers 4 relations. The delay column (2)
    // has no list and is typed.
    EXPECT_EQ(LinkagePage::CellChoices(1).size(), 18);
    EXPECT_FALSE(LinkagePage::CellChoices(1).contains(QStringLiteral("108:常开正常")));
    EXPECT_EQ(LinkagePage::CellChoices(3).size(), 4);
    EXPECT_TRUE(LinkagePage::CellChoices(2).isEmpty());
    // CommitInCell takes the row first and then the column, the reverse of Cell. Column 0 is the
    // caption and is refused.
    EXPECT_FALSE(c.page->CommitInCell(1, 0, "x")) << "the caption column is not editable";
    const struct {
        QString text;
        QString cell;
        bool valid;
    } delays[] = {{"300", "300", true}, {"65535", "65535", true}, {"65536", "0", false}, {"-1", "0", false},
                  {"1.5", "0", false},  {"", "0", false}};
    for (const auto &d : delays) {
        SCOPED_TRACE(d.text.toStdString());
        c.prompts.shown.clear();
        EXPECT_EQ(c.page->CommitInCell(4, 2, d.text), d.valid);
        EXPECT_EQ(c.in().Cell(2, 4), d.cell);
        EXPECT_EQ(c.prompts.Messages(), d.valid ? QStringList() : QStringList{"数据无效"});
    }
    // AllGeneral and AllNone set the relation column of every input to 01 or 00.
    c.page->AllGeneral();
    EXPECT_EQ(c.in().Cell(3, 24), "01");
    c.page->AllNone();
    EXPECT_EQ(c.in().Cell(3, 1), "00");
}

TEST(Linkage, ExpressionEditorBuildsTheChosenOutputsExpression) {
    Linkage c;
    c.Zero();
    console::ExpressionEditor &e = *c.page->editor;
    // The choose list is looked up by input number, not by position, since Add and Select change
    // the positions.
    auto check = [&](int number, bool on) {
        for (size_t i = 0; i < e.lvChooseIn.size(); ++i)
            if (e.lvChooseIn[i].number == number) e.SetChecked(static_cast<int>(i), on);
    };
    e.Select(2);
    EXPECT_EQ(e.edtEdtOutNo, "输出2路");
    e.SetOperator("&");
    // Changing the operator with no input checked writes nothing into the expression column.
    EXPECT_EQ(c.out().Cell(5, 2), "") << "an operator alone is no expression";
    EXPECT_TRUE(e.Add(QStringLiteral("101--温度过高告警")));
    EXPECT_FALSE(e.Add(QStringLiteral("101--温度过高告警"))) << "once only";
    // Inputs 1 to 24 fill indices 0 to 23, so an added input comes at 24. Adding it a second time
    // is refused.
    EXPECT_EQ(e.lvChooseIn[24].number, 101) << "after input 24";
    for (int n : {101, 5, 2}) check(n, true);
    // The inputs are written in ascending order whatever order they were checked: 02, 05 and 65
    // (101). There are three of them, joined by &.
    EXPECT_EQ(c.out().Row(2).mid(2), (QStringList{"3", "&", "020565", "03&020565"}));
    check(5, false);
    // Unchecking input 5 recounts the inputs and rewrites the expression: two inputs, 02 and 65.
    EXPECT_EQ(c.out().Cell(5, 2), "02&0265");
    e.SetOperator("|");
    EXPECT_EQ(c.out().Cell(5, 2), "02|0265");
    e.CheckAll(false);
    // Unchecking everything clears the count to 0 and empties the inputs and the expression, but
    // the operator stays.
    EXPECT_EQ(c.out().Row(2).mid(2), (QStringList{"0", "|", "", ""}));
    e.SetOutState(QStringLiteral("高电平"));
    EXPECT_EQ(c.out().Cell(1, 2), "高电平");

    // Choosing an output shows its inputs, adding the ones the list lacks;
    // a number the console does not offer is kept so the expression survives.
    c.out().SetCell(5, 7, "03|6B0870");
    e.Delete(7);  // input 8
    e.Select(7);
    EXPECT_EQ(e.cbbOutConnection, "|");
    QList<int> checked;
    for (const auto &r : e.lvChooseIn)
        if (r.checked) checked << r.number;
    // Select re-adds the missing inputs and checks each number in the expression. The deleted
    // input 8 comes back in its place.
    EXPECT_EQ(checked, (QList<int>{8, 107, 112}));
    EXPECT_EQ(c.out().Row(7).mid(2, 2), (QStringList{"3", "|"}));
    check(107, false);
    EXPECT_EQ(c.out().Cell(5, 7), "02|0870");
    EXPECT_EQ(c.out().Cell(5, 2), "") << "the other output stays";

    // Without an expression the write sends 00 for the output.
    const std::string text = c.Written();
    // Output 6 has no expression and is sent as 00, followed by output 7's edited expression.
    EXPECT_NE(text.find(",00,02|0870,"), std::string::npos) << text;
}

TEST(Linkage, ParameterFileKeepsTheTableAndLoadsItBack) {
    Linkage c;
    c.Zero();
    c.page->SetTable("4");
    c.in().SetCell(1, 1, "7");
    c.in().SetCell(2, 1, "300");
    c.out().SetCell(1, 1, QStringLiteral("高电平"));
    c.out().SetCell(5, 24, "01^65");
    const std::string before = c.Written();
    const QString file = c.Path("linkage.mdb");
    c.prompts.files = {file};
    // Save writes to the path that the fixture's file prompt returns.
    c.page->Save();

    ASSERT_TRUE(c.store->OpenParameterFile(file)) << c.store->LastError().toStdString();
    const auto &rows = c.store->Parameters();
    // The file holds one row per linkage item: 29 rows, with the table first and output 24's
    // expression last.
    ASSERT_EQ(rows.Count(), 29);
    EXPECT_EQ(rows.Item(0)->Parameter1.trimmed(), "表号");
    // The table is stored as two digits.
    EXPECT_EQ(rows.Item(0)->Parameter2.trimmed(), "04");
    EXPECT_EQ(rows.Item(1)->Parameter1.trimmed(), "输入开关量的状态属性ID");
    EXPECT_EQ(rows.Item(28)->Parameter1.trimmed(), "输出24表达式");
    EXPECT_EQ(rows.Item(28)->Parameter2.trimmed(), "01^65");

    Linkage d;
    d.prompts.files = {file};
    // A fresh fixture proves that Load restores the table and all the lists from the file alone.
    d.page->Load();
    EXPECT_EQ(d.page->cbbTableNo, "4");
    EXPECT_EQ(d.out().Row(24).mid(2), (QStringList{"1", "^", "65", "01^65"}));
    EXPECT_EQ(d.Written(), before);

    // A file of another page's rows.
    c.store->Parameters().Clear();
    // A one-row file fails the 29-item check. Load shows the count box and leaves the lists as
    // they were.
    c.store->Parameters().Add()->Parameter2 = "1";
    ASSERT_TRUE(c.store->SaveParameterFile(c.Path("short.mdb")));
    d.prompts.files = {c.Path("short.mdb")};
    d.prompts.shown.clear();
    d.page->Load();
    EXPECT_EQ(d.prompts.Messages(), QStringList{"数据项不符！"});
    EXPECT_EQ(d.Written(), before) << "the lists stay";
}
