/*
 * Tests MdbReader against a sample Access database kept in the source tree: listing tables,
 * reading one table's columns and rows, failing on missing files and tables, and MdbTable's
 * numeric sort. Each test builds its own reader, and a failed Open or ReadTable leaves a message
 * in Error that the assertions print.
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

// Paths start at MON_SOURCE_ROOT, a compile-time macro, so the tests find the sample whatever
// directory they run from.
QString DataFile(const QString &name) {
    return QStringLiteral(MON_SOURCE_ROOT "/monconsole/tools/tests/data/") + name;
}

TEST(MdbReader, ReadsATableOfTheSampleFile) {
    MdbReader r;
    ASSERT_TRUE(r.Open(DataFile("DateTestDatabase.mdb"))) << r.Error().toStdString();
    EXPECT_EQ(r.Tables(), QStringList{"DateTest"});  // system tables left out
    // The table is stored as "DateTest", so HasTable is expected to match names regardless of
    // case.
    EXPECT_TRUE(r.HasTable("datetest"));

    MdbTable t;
    ASSERT_TRUE(r.ReadTable("DateTest", &t)) << r.Error().toStdString();
    EXPECT_EQ(t.columns, (QStringList{"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"}));
    // The row order of the file is not relied on: rows are sorted by the id column first, and
    // ColumnIndex is expected to find "IDCol" from the lower-case name.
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
    // This memo holds a real CR LF pair, while row 5's short text holds a backslash and letter
    // literally.
    EXPECT_EQ(t.rows[5][4], "New line\r\nin field");  // a memo with a line break
    EXPECT_TRUE(t.rows[0][1].startsWith("2021-12-02")) << t.rows[0][1].toStdString();
}

TEST(MdbReader, MissingTablesAndFiles) {
    MdbReader r;
    MdbTable t;
    EXPECT_FALSE(r.ReadTable("DateTest", &t));  // nothing open
    EXPECT_FALSE(r.Open("/nonexistent/x.mdb"));
    EXPECT_FALSE(r.Error().isEmpty());
    ASSERT_TRUE(r.Open(DataFile("DateTestDatabase.mdb")));
    EXPECT_FALSE(r.ReadTable("Parameter", &t));
    EXPECT_TRUE(r.Error().contains("Parameter")) << r.Error().toStdString();
    EXPECT_FALSE(r.HasTable("MSysObjects"));
}

TEST(MdbTable, SortByNumberIsStableAndPutsNonNumbersLast) {
    MdbTable t;
    t.columns = {"ID", "V"};
    // Expected order: numbers ascending (2, " 3 " read as 3, 10, 10 keeping a before d), then the
    // non-numbers "x" and "" in their original order, giving c f a d b e.
    t.rows = {{"10", "a"}, {"x", "b"}, {"2", "c"}, {"10", "d"}, {"", "e"}, {" 3 ", "f"}};
    t.SortByNumber(0);
    QString order;
    for (const QStringList &r : t.rows) order += r[1];
    EXPECT_EQ(order, "cfadbe");
    t.SortByNumber(-1);  // no such column: unchanged
    EXPECT_EQ(t.rows[0][1], "c");
}

}  // namespace
