/*
 * Tests MdbReader, which opens an Access database file, lists its user tables and reads one into
 * an MdbTable of column names and rows of strings. The data comes from a separate reading process
 * that runs under memory and time limits, so a damaged file fails with an error instead of ending
 * the test program. The stream that process returns is checked with the static DecodeTable and
 * DecodeTables before anything is taken from it. MdbTable::SortByNumber orders rows by one column,
 * and the tests use it so their results do not depend on row order.
 */
#include "tools/mdbreader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ui/testloop.h"

using console::MdbReader;
using console::MdbTable;

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Test data is found through the MON_SOURCE_ROOT compile definition, so the tests read the
// checked-in files wherever the build runs.
QString DataFile(const QString &name) {
    return QStringLiteral(MON_SOURCE_ROOT "/monconsole/tests/data/") + name;
}

TEST(MdbReader, ReadsATableOfTheSampleFile) {
    MdbReader r;
    ASSERT_TRUE(r.Open(DataFile("DateTestDatabase.mdb"))) << r.Error().toStdString();
    EXPECT_EQ(r.Tables(), QStringList{"DateTest"});  // system tables left out
    // The table lookup ignores case: "datetest" finds "DateTest".
    EXPECT_TRUE(r.HasTable("datetest"));

    MdbTable t;
    ASSERT_TRUE(r.ReadTable("DateTest", &t)) << r.Error().toStdString();
    EXPECT_EQ(t.columns, (QStringList{"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"}));
    // ColumnIndex also ignores case. Sorting on the ID column fixes the row order before rows are
    // compared by position.
    t.SortByNumber(t.ColumnIndex("idcol"));
    ASSERT_EQ(t.rows.size(), 6);
    QStringList ids, shortTexts;
    for (const QStringList &row : t.rows) {
        ASSERT_EQ(row.size(), 6);
        ids << row[0];
        shortTexts << row[5];
    }
    EXPECT_EQ(ids, (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(shortTexts, (QStringList{"Hello", "Year 1999", "Pre-1900 years", "Pre-1000 years",
                                       "Escaped new line \\r\\n in field", "No new line"}));
    // The long-text column of the last row holds a real CR LF, while the short text of row 5 holds
    // the backslash sequences literally.
    EXPECT_EQ(t.rows[5][4], "New line\r\nin field");  // a memo with a line break
    // Only the date prefix is checked, so the form of the time part is not pinned down.
    EXPECT_TRUE(t.rows[0][1].startsWith("2021-12-02")) << t.rows[0][1].toStdString();
}

TEST(MdbReader, MissingTablesAndFiles) {
    MdbReader r;
    MdbTable t;
    EXPECT_FALSE(r.ReadTable("DateTest", &t));  // nothing open
    EXPECT_FALSE(r.Open("/nonexistent/x.mdb"));
    EXPECT_FALSE(r.Error().isEmpty());
    ASSERT_TRUE(r.Open(DataFile("DateTestDatabase.mdb")));
    // A table the file does not have fails, and the error names it.
    EXPECT_FALSE(r.ReadTable("Parameter", &t));
    EXPECT_TRUE(r.Error().contains("Parameter")) << r.Error().toStdString();
    EXPECT_FALSE(r.HasTable("MSysObjects"));
}

TEST(MdbReader, ADamagedFileEndsItsReaderNotTheProgram) {
    MdbReader r;
    // 64u << 20 is 64 MiB.
    r.limits.maxMemoryBytes = 64u << 20;
    // Without the memory bound (sanitizer builds) the deadline ends the loop.
    if (!kit::ChildMemoryBounded()) r.limits.timeoutMs = 0;
    EXPECT_FALSE(r.Open(DataFile("DamagedLoops.mdb")));
    EXPECT_TRUE(r.Error().contains("DamagedLoops.mdb")) << r.Error().toStdString();
    EXPECT_TRUE(r.Error().contains(kit::ChildMemoryBounded() ? "文件已损坏" : "读取超时")) << r.Error().toStdString();
    EXPECT_FALSE(r.IsOpen());
    // The reader is usable again afterwards.
    r.limits = {};
    // Assigning {} puts the default limits back.
    EXPECT_TRUE(r.Open(DataFile("DateTestDatabase.mdb"))) << r.Error().toStdString();
}

// What the reading process hands back is checked before it is believed.
TEST(MdbReader, DecodesOnlyWholeStreams) {
    // Builds one item of the stream: the tag byte, the text length as 4 bytes in host byte order,
    // then the text. On a little-endian host, item('C', "ID") is 'C' 02 00 00 00 'I' 'D', 7 bytes
    // in all.
    auto item = [](char tag, const std::string &text) {
        std::string s(1, tag);
        const uint32_t n = static_cast<uint32_t>(text.size());
        s.append(reinterpret_cast<const char *>(&n), 4);
        return s + text;
    };
    // 'D' opens a table, and the C items name the columns. Each R starts a row and takes one V per
    // column, and 'E' closes the stream. "名" is 3 bytes of UTF-8, so its length field is 3.
    const std::string good = "D" + item('C', "ID") + item('C', "名") + item('R', "") + item('V', "1") +
                             item('V', "甲") + item('R', "") + item('V', "2") + item('V', "") + "E";
    MdbTable t;
    ASSERT_TRUE(MdbReader::DecodeTable(good, &t));
    EXPECT_EQ(t.columns, (QStringList{"ID", "名"}));
    ASSERT_EQ(t.rows.size(), 2);
    EXPECT_EQ(t.rows[0], (QStringList{"1", "甲"}));
    EXPECT_EQ(t.rows[1], (QStringList{"2", ""}));

    const std::string bad[] = {
        "",
        "D",
        good.substr(0, good.size() - 1),                              // no end mark
        good.substr(0, good.size() - 3) + "E",                        // cut inside an item
        "D" + item('C', "ID") + item('R', "") + "E",                  // a short row
        "D" + item('C', "ID") + item('R', "") + item('V', "1") + item('V', "2") + "E",  // a long row
        "D" + item('V', "1") + "E",                                   // a value before any row
        "D" + item('C', "ID") + item('R', "") + item('V', "1") + item('C', "X") + "E",  // a column late
        "D" + item('X', "1") + "E",                                   // unknown tag
        "D" + std::string("C\xff\xff\xff\x7f") + "E",               // a length past the end
        "L" + item('T', "T1") + "E",                                  // a table list, not a table
    };
    for (const std::string &s : bad) {
        // The table is preset to a marker column so each failed decode can be shown to leave its
        // output untouched.
        t = MdbTable{{"kept"}, {}};
        EXPECT_FALSE(MdbReader::DecodeTable(s, &t)) << s.size();
        EXPECT_EQ(t.columns, QStringList{"kept"});
    }
    QStringList tables;
    EXPECT_TRUE(MdbReader::DecodeTables("L" + item('T', "T1") + item('T', "T2") + "E", &tables));
    EXPECT_EQ(tables, (QStringList{"T1", "T2"}));
    // Only T items are accepted in a table list.
    EXPECT_FALSE(MdbReader::DecodeTables("L" + item('C', "T1") + "E", &tables));
}

// Numbers are compared as values, so 2 < 3 < 10. " 3 " counts as 3, and both rows with "10" keep
// their order (a before d). "x" and "" go last in their original order (b before e), which gives
// "cfadbe".
TEST(MdbTable, SortByNumberIsStableAndPutsNonNumbersLast) {
    MdbTable t;
    t.columns = {"ID", "V"};
    t.rows = {{"10", "a"}, {"x", "b"}, {"2", "c"}, {"10", "d"}, {"", "e"}, {" 3 ", "f"}};
    t.SortByNumber(0);
    QString order;
    for (const QStringList &r : t.rows) order += r[1];
    EXPECT_EQ(order, "cfadbe");
    t.SortByNumber(-1);  // no such column: unchanged
    EXPECT_EQ(t.rows[0][1], "c");
}

}  // namespace
