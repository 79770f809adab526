/*
 * Exercises TFileOperate, the console's file store: it saves parameter lists into copies of an
 * SQLite template, reads them back from SQLite or Access files, and drives file dialogs through
 * ScriptedPrompts. It also copies template files and covers text appends and chunked binary reads.
 * Each FileStoreTest case gets a fresh temporary directory with mdb, Templet and work folders,
 * plus a parameter template built from the shipped SQL script. Helpers open SQLite under their own
 * connection names, both to build input files and to check stored rows independently of the store.
 * Failure cases check the message text, that the list is unchanged, and that no file on disk was
 * created or altered.
 */
#include "tools/fileoperate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ui/scriptedprompts.h"
#include "ui/testloop.h"

using console::TFileOperate;

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString SourceDir() { return QStringLiteral(MON_SOURCE_ROOT); }

QByteArray ReadFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Runs SQL on a new SQLite file; statements separated by ';'.
void MakeDb(const QString &path, const QString &sql) {
    {
        // The block scope destroys db and q before removeDatabase runs; otherwise Qt would still
        // see the "make" connection in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Splitting on ';' would cut a statement whose string literal contains a semicolon, so the
        // SQL passed here must not contain one.
        for (const QString &st : sql.split(';', Qt::SkipEmptyParts)) {
            if (!st.trimmed().isEmpty()) {
                ASSERT_TRUE(q.exec(st)) << st.toStdString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("make");
}

// Rows as SQLite holds them, in ID order, untrimmed.
QList<QStringList> RawRows(const QString &path) {
    // If the file cannot be opened, the result is an empty list, the same as a table with no rows.
    QList<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q("select Parameter1, Parameter2, Parameter3 from Parameter order by ID", db);
            while (q.next()) rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        }
    }
    QSqlDatabase::removeDatabase("raw");
    return rows;
}

class FileStoreTest : public ::testing::Test {
protected:
    // A fixture member cannot call ASSERT_TRUE, so failures here stop the test before its body
    // runs.
    void SetUp() override {
        ui::testloop::App();
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("mdb");
        QDir(dir.path()).mkpath("Templet");
        QDir(dir.path()).mkpath("work");
        // The shipped template, built from its script as the build does.
        QFile script(SourceDir() + "/resources/mdb/ParameterConfig.sql");
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        QString sql = QString::fromUtf8(script.readAll());
        // Comments are stripped before MakeDb splits on ';', so text inside a comment is never run
        // as SQL.
        sql.remove(QRegularExpression("--[^\n]*"));
        // The template goes exactly where the store reports it will look.
        MakeDb(store.ParameterTemplatePath(), sql);
    }
    QString Work(const QString &name) const { return dir.path() + "/work/" + name; }
    // Add returns a pointer to the new item, which takes the row's three strings in order.
    void SetList(const QList<QStringList> &rows) {
        store.Parameters().Clear();
        for (const QStringList &r : rows) *store.Parameters().Add() = {r[0], r[1], r[2]};
    }
    QList<QStringList> List() const {
        QList<QStringList> out;
        for (int i = 0; i < store.Parameters().Count(); ++i) {
            const auto *d = store.Parameters().Item(i);
            out << QStringList{d->Parameter1, d->Parameter2, d->Parameter3};
        }
        return out;
    }
    // Hidden files are listed too, so a lock or temporary file left behind by a save makes the
    // comparisons fail.
    QStringList WorkFiles() const { return QDir(dir.path() + "/work").entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    ui::ScriptedPrompts prompts;
    // Declared after dir and prompts, so the member initialisation order builds both before the
    // store uses them.
    TFileOperate store{dir.path(), prompts};
};

// Little-endian UTF-16 with the low byte first: "DateTest" becomes 16 bytes.
QByteArray Ucs2(const QString &s) {
    QByteArray out;
    for (QChar c : s) out.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return out;
}

// Access files cannot be written here, so the sample file gets its table and
// column names patched in place, at the same byte count so nothing else
// moves: the table name becomes "Parameter" in Jet 4's compressed text
// (FF FE, one byte a character; each 00 byte only toggles the mode), and
// the names of the table definition change, one of them padded to keep the
// total.
QByteArray AccessParameterFile(const QString &second = "Parameter2") {
    QByteArray d = ReadFile(SourceDir() + "/monconsole/tests/data/DateTestDatabase.mdb");
    // Each name is prefixed by its byte length as two little-endian bytes; for example, "ID"
    // becomes 04 00 'I' 00 'D' 00.
    auto names = [](const QStringList &list) {
        QByteArray out;
        for (const QString &n : list) {
            const QByteArray u = Ucs2(n);
            out.append(char(u.size() & 0xff)).append(char(u.size() >> 8)).append(u);
        }
        return out;
    };
    const QByteArray oldCols = names({"IDCol", "DateTimeCol", "DateCol", "TimeCol", "LongTextCol", "ShortTextCol"});
    // Both lists total 53 characters; "ParameterX" is the same length as "Parameter2". The mapping
    // makes DateTimeCol Parameter3, LongTextCol Parameter1 and ShortTextCol Parameter2.
    const QByteArray newCols = names({"ID", "Parameter3", "DateColPadding", "TimeCol", "Parameter1", second});
    const QByteArray oldName = Ucs2("DateTest");
    // Two marker bytes, nine letters and five zero bytes make 16 bytes, the same size as
    // Ucs2("DateTest").
    const QByteArray newName = QByteArray("\xff\xfeParameter") + QByteArray(5, '\0');
    // If any patch would not be an exact, unique, same-size swap, an empty array is returned,
    // which callers reject with ASSERT_FALSE(isEmpty()).
    if (oldCols.size() != newCols.size() || oldName.size() != newName.size() || d.count(oldCols) != 1 ||
        d.indexOf(oldName) < 0)
        return {};
    d.replace(d.indexOf(oldCols), oldCols.size(), newCols);
    d.replace(d.indexOf(oldName), oldName.size(), newName);  // the first is the catalogue's
    return d;
}

// The rows are taken by value, so the caller's list stays untouched.
QList<QStringList> Trimmed(QList<QStringList> rows) {
    for (QStringList &r : rows)
        for (QString &v : r) v = v.trimmed();
    return rows;
}

// Values an unescaped insert would lose or mangle, and the plain ones.
const QList<QStringList> kAwkwardRows = {
    {"温度", "25", "℃"},
    {"O'Brien's", "it''s", "'"},
    {"say \"hi\"", "\"", "a\"'b"},
    {"'); delete from Parameter; --", "x", "y"},
    {"", "", ""},
    {"tab\there", "line\r\nbreak", "back\\slash"},
    {"%1 %2", "?", ":name"},
};

// Saving adds exactly one trailing space to every value. Opening keeps that space, and the save
// leaves only the target file in the folder.
TEST_F(FileStoreTest, SavedValuesComeBackIntactWithOneTrailingSpace) {
    SetList(kAwkwardRows);
    const QString path = Work("p.mdb");
    ASSERT_TRUE(store.SaveParameterFile(path)) << store.LastError().toStdString();

    // Every value stored with exactly one space more, in list order.
    QList<QStringList> expected = kAwkwardRows;
    for (QStringList &r : expected)
        for (QString &v : r) v += ' ';
    EXPECT_EQ(RawRows(path), expected);

    store.Parameters().Clear();
    ASSERT_TRUE(store.OpenParameterFile(path)) << store.LastError().toStdString();
    EXPECT_EQ(List(), expected);  // readers trim, the store does not
    EXPECT_EQ(Trimmed(List()), Trimmed(kAwkwardRows));
    EXPECT_TRUE(WorkFiles() == QStringList{"p.mdb"}) << WorkFiles().join(',').toStdString();
}

// A second save with fewer rows leaves only the new rows, so each save rebuilds the file from the
// template rather than adding to it. An empty list leaves an empty table.
TEST_F(FileStoreTest, SavingAgainStartsFromTheTemplate) {
    const QString path = Work("p.mdb");
    SetList({{"a", "1", "u"}, {"b", "2", "v"}, {"c", "3", "w"}});
    ASSERT_TRUE(store.SaveParameterFile(path));
    SetList({{"z", "9", "q"}});
    ASSERT_TRUE(store.SaveParameterFile(path));
    EXPECT_EQ(RawRows(path), (QList<QStringList>{{"z ", "9 ", "q "}}));
    SetList({});
    ASSERT_TRUE(store.SaveParameterFile(path));
    EXPECT_TRUE(RawRows(path).isEmpty());
}

// IDs are inserted as 30, 10, 20 and come back sorted. The integer 2 in Parameter2 reads as "2",
// and null reads as an empty string.
TEST_F(FileStoreTest, RowsAreReadInIdOrder) {
    const QString path = Work("order.mdb");
    MakeDb(path,
           "create table Parameter (ID integer, Parameter1 text, Parameter2 text, Parameter3 text);"
           "insert into Parameter values (30, 'c', '3', null);"
           "insert into Parameter values (10, 'a', '1', 'x');"
           "insert into Parameter values (20, 'b', 2, 'y')");
    ASSERT_TRUE(store.OpenParameterFile(path));
    EXPECT_EQ(List(), (QList<QStringList>{{"a", "1", "x"}, {"b", "2", "y"}, {"c", "3", ""}}));
}

TEST_F(FileStoreTest, BadParameterFilesFailWithAMessageAndKeepTheList) {
    MakeDb(Work("other.mdb"), "create table Other (ID integer)");
    MakeDb(Work("nocol.mdb"), "create table Parameter (ID integer, Parameter1 text)");
    WriteFile(Work("text.mdb"), "just some text\r\n");
    WriteFile(Work("empty.mdb"), "");
    QByteArray damaged("SQLite format 3");
    // A valid SQLite header followed by filler bytes, so the kind check passes but opening fails.
    damaged.append('\0').append(QByteArray(4000, '\x5a'));
    WriteFile(Work("damaged.mdb"), damaged);
    QFile::copy(SourceDir() + "/monconsole/tests/data/DateTestDatabase.mdb", Work("access.mdb"));
    WriteFile(Work("access-nocol.mdb"), AccessParameterFile("ParameterX"));
    // Cut to 8192 bytes and to 70000 bytes, so reading fails at two different depths of the Access
    // file.
    WriteFile(Work("access-cut.mdb"), AccessParameterFile().left(8192));
    WriteFile(Work("access-cut2.mdb"), AccessParameterFile().left(70000));

    struct Case {
        QString path;
        QString message;
    };
    // Work("") is the work folder itself, a directory rather than a file.
    const QList<Case> cases = {
        {"", "未指定参数文件"},
        {Work("missing.mdb"), "文件不存在"},
        {Work(""), "不是文件"},
        {Work("text.mdb"), "不是参数数据库文件"},
        {Work("empty.mdb"), "不是参数数据库文件"},
        {Work("damaged.mdb"), "参数文件已损坏"},
        {Work("other.mdb"), "数据库中没有 Parameter 表"},
        {Work("nocol.mdb"), "无法读取 Parameter 表"},
        {Work("access.mdb"), "数据库中没有 Parameter 表"},
        {Work("access-nocol.mdb"), "Parameter 表缺少列 Parameter2"},
        {Work("access-cut.mdb"), "Access 文件"},
        {Work("access-cut2.mdb"), "Parameter"},
    };
    for (const Case &c : cases) {
        // The list is reset before each case, so every failed open is shown to leave it intact.
        SetList({{"keep", "me", "1"}});
        EXPECT_FALSE(store.OpenParameterFile(c.path)) << c.path.toStdString();
        EXPECT_TRUE(store.LastError().contains(c.message))
            << c.path.toStdString() << ": " << store.LastError().toStdString();
        EXPECT_EQ(List(), (QList<QStringList>{{"keep", "me", "1"}})) << c.path.toStdString();
        // The reason is the console's, not the database driver's English.
        QString said = store.LastError();
        if (!c.path.isEmpty()) said.remove(c.path);
        // Matches any ASCII word of four or more letters except Parameter, Parameter plus one
        // digit, and Access. "Parameter 表缺少列 Parameter2" passes, but a driver message such as "no
        // such table" fails on "such". The path is removed first because folder names can contain
        // English words.
        static const QRegularExpression english(QStringLiteral("\\b(?!Parameter\\d?\\b|Access\\b)[A-Za-z]{4,}"));
        EXPECT_FALSE(english.match(said).hasMatch()) << store.LastError().toStdString();
    }
    // Reading never creates or changes a file.
    EXPECT_FALSE(QFile::exists(Work("missing.mdb")));
    EXPECT_EQ(ReadFile(Work("text.mdb")), "just some text\r\n");
}

// Only the first two columns are compared as text. The third comes from a date column and reads
// back formatted as shown for row 0.
TEST_F(FileStoreTest, AccessParameterFilesAreImported) {
    const QByteArray access = AccessParameterFile();
    ASSERT_FALSE(access.isEmpty());
    ASSERT_TRUE(WriteFile(Work("legacy.mdb"), access));
    ASSERT_TRUE(store.OpenParameterFile(Work("legacy.mdb"))) << store.LastError().toStdString();
    const QList<QStringList> rows = List();
    ASSERT_EQ(rows.size(), 6);
    QList<QStringList> texts;
    for (const QStringList &r : rows) texts << QStringList{r[0], r[1]};
    EXPECT_EQ(texts, (QList<QStringList>{{"Hello", "Hello"},
                                         {"Year 9999", "Year 1999"},
                                         {"Pre-1900 years", "Pre-1900 years"},
                                         {"Pre-1000 years", "Pre-1000 years"},
                                         {"Escaped new line \\r\\n in field", "Escaped new line \\r\\n in field"},
                                         {"New line\r\nin field", "No new line"}}));
    EXPECT_EQ(rows[0][2], "2021-12-02 00:00:00");

    // Imported, then kept as an SQLite parameter file.
    ASSERT_TRUE(store.SaveParameterFile(Work("converted.mdb")));
    store.Parameters().Clear();
    ASSERT_TRUE(store.OpenParameterFile(Work("converted.mdb")));
    EXPECT_EQ(Trimmed(List()), Trimmed(rows));
    EXPECT_EQ(ReadFile(Work("legacy.mdb")), access);
}

TEST_F(FileStoreTest, AFailedSaveLeavesTheOldFileAsItWas) {
    const QString path = Work("p.mdb");
    SetList({{"old", "1", ""}});
    ASSERT_TRUE(store.SaveParameterFile(path));
    const QByteArray before = ReadFile(path);
    SetList({{"new", "2", ""}});

    // A template without the table.
    const QString templ = store.ParameterTemplatePath();
    // The good template is renamed aside and restored before the last block.
    QFile::rename(templ, templ + ".good");
    MakeDb(templ, "create table Other (ID integer)");
    EXPECT_FALSE(store.SaveParameterFile(path));
    EXPECT_TRUE(store.LastError().contains("模板文件中没有 Parameter 表")) << store.LastError().toStdString();
    EXPECT_EQ(ReadFile(path), before);

    // No template at all.
    QFile::remove(templ);
    EXPECT_FALSE(store.SaveParameterFile(path));
    EXPECT_TRUE(store.LastError().contains("找不到模板文件"));
    EXPECT_EQ(ReadFile(path), before);
    // Neither failed save leaves a temporary file in the folder.
    EXPECT_TRUE(WorkFiles() == QStringList{"p.mdb"}) << WorkFiles().join(',').toStdString();

    // A folder that does not exist.
    QFile::rename(templ + ".good", templ);
    EXPECT_FALSE(store.SaveParameterFile(dir.path() + "/nowhere/p.mdb"));
    EXPECT_FALSE(store.SaveParameterFile(""));
    EXPECT_FALSE(store.SaveParameterFile(Work("")));
}

TEST_F(FileStoreTest, ParameterDialogs) {
    // With prompts.files empty, the scripted dialogs cancel; a cancel returns false without
    // showing any message.
    SetList({{"a", "1", "u"}});
    // Cancelled: nothing shown, nothing written.
    EXPECT_FALSE(store.SaveParameterFileAs());
    EXPECT_FALSE(store.LoadParameterFile());
    EXPECT_TRUE(prompts.Messages().isEmpty());

    // Answers are used in order: save to d.mdb, load d.mdb, then load a file that does not exist.
    prompts.files = {Work("d.mdb"), Work("d.mdb"), Work("missing.mdb")};
    ASSERT_TRUE(store.SaveParameterFileAs());
    store.Parameters().Clear();
    ASSERT_TRUE(store.LoadParameterFile());
    EXPECT_EQ(Trimmed(List()), (QList<QStringList>{{"a", "1", "u"}}));
    // A failure after a choice is shown.
    EXPECT_FALSE(store.LoadParameterFile());
    ASSERT_EQ(prompts.Messages().size(), 1);
    EXPECT_TRUE(prompts.Messages()[0].contains("文件不存在"));

    // Every open or save dialog in this test is offered only the mdb filter.
    for (const auto &s : prompts.shown) {
        if (s.kind == "open" || s.kind == "save") {
            EXPECT_EQ(s.text, "mdb|*.mdb");
        }
    }
}

TEST_F(FileStoreTest, FileDialogsByKind) {
    WriteFile(Work("there.txt"), "x");
    struct Case {
        QString op;  // "open" or "save"
        int kind;
        QString answer;
        bool result;
        QString filter;  // empty: no dialog for an unknown kind
    };
    // An unknown kind shows no dialog and keeps the file name. Open kind 3 on a missing file
    // returns false, yet the chosen name is still stored.
    const QList<Case> cases = {
        {"open", 1, Work("there.txt"), true, "xlsx|*.xlsx|xls|*.xls|*|*.*"},
        {"open", 3, Work("missing.bin"), false, "*|*.*"},
        {"open", 5, Work("there.txt"), true, "txt|*.txt|xlsx|*.xlsx|xls|*.xls|*|*.*"},
        {"open", 2, Work("there.txt"), false, ""},
        {"save", 4, Work("new.txt"), true, "txt|*.txt"},
        {"save", 5, Work("s.HIS"), true, "HIS|*.HIS"},
        {"save", 1, Work("new.txt"), false, ""},
    };
    for (const Case &c : cases) {
        prompts.shown.clear();
        prompts.files = {c.answer};
        store.SetFileName("before");
        const bool r = c.op == "open" ? store.SelectOpenFile(c.kind) : store.SelectSaveFile(c.kind);
        const std::string what = (c.op + QString::number(c.kind)).toStdString();
        EXPECT_EQ(r, c.result) << what;
        if (c.filter.isEmpty()) {
            EXPECT_TRUE(prompts.shown.empty()) << what;
            EXPECT_EQ(store.FileName(), "before") << what;
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u) << what;
            EXPECT_EQ(prompts.shown[0].kind, c.op) << what;
            EXPECT_EQ(prompts.shown[0].text, c.filter) << what;
            EXPECT_EQ(store.FileName(), c.answer) << what;
        }
    }
    // A cancel keeps the last name.
    prompts.files.clear();
    EXPECT_FALSE(store.SelectOpenFile(1));
    EXPECT_FALSE(store.SelectSaveFile(4));
    EXPECT_EQ(store.FileName(), "before");
}

TEST_F(FileStoreTest, TemplateCopies) {
    // CopyTemplate's first argument picks the save-dialog filter and its second picks TempletN;
    // for example, (4, 3) offers txt and copies Templet3.txt.
    WriteFile(dir.path() + "/Templet/Templet3.txt", "text template\r\n");
    WriteFile(dir.path() + "/Templet/Templet2.xlsx", QByteArray("PK\3\4 workbook\0\1", 16));
    WriteFile(Work("mine.txt"), "precious");

    // A missing template leaves the chosen file alone.
    prompts.files = {Work("mine.txt")};
    // The dialog is shown before the missing template is found, which is why shown[1] and shown[2]
    // below belong to the later calls.
    EXPECT_FALSE(store.CopyTemplate(4, 9));
    EXPECT_TRUE(store.LastError().contains("找不到模板文件"));
    EXPECT_EQ(ReadFile(Work("mine.txt")), "precious");

    prompts.files = {Work("mine.txt"), Work("book.xlsx")};
    ASSERT_TRUE(store.CopyTemplate(4, 3));
    EXPECT_EQ(store.FileName(), Work("mine.txt"));
    EXPECT_EQ(ReadFile(Work("mine.txt")), "text template\r\n");
    ASSERT_TRUE(store.CopyTemplate(1, 2));
    EXPECT_EQ(ReadFile(Work("book.xlsx")), QByteArray("PK\3\4 workbook\0\1", 16));
    EXPECT_EQ(prompts.shown[1].text, "txt|*.txt");
    EXPECT_EQ(prompts.shown[2].text, "xlsx|*.xlsx");

    // Cancelled or unknown kind: nothing written.
    EXPECT_FALSE(store.CopyTemplate(4, 3));
    EXPECT_FALSE(store.CopyTemplate(7, 3));
    EXPECT_EQ(WorkFiles(), (QStringList{"book.xlsx", "mine.txt"}));
}

TEST_F(FileStoreTest, TextAppends) {
    store.SetFileName(Work("log.txt"));
    store.TextBuffer() = "第一行\r\n";
    // FlushText appends the buffer and leaves the file closed afterwards.
    ASSERT_TRUE(store.FlushText());  // creates the file
    store.TextBuffer() = QByteArray("two\0\xff\r\n", 7);
    ASSERT_TRUE(store.FlushText());
    EXPECT_EQ(ReadFile(Work("log.txt")), QByteArray("第一行\r\n") + QByteArray("two\0\xff\r\n", 7));
    EXPECT_FALSE(store.IsFileOpen());

    ASSERT_TRUE(store.OpenFile());
    // Three CJK characters take nine bytes in UTF-8; with CRLF that makes 11 bytes, plus 7 from
    // the second flush, giving 18.
    EXPECT_EQ(store.Count(), 18);
    store.TextBuffer() = "3";
    // AppendText does not clear the buffer, so two calls write "3" twice.
    EXPECT_TRUE(store.AppendText());
    EXPECT_TRUE(store.AppendText());
    store.CloseFile();
    EXPECT_TRUE(ReadFile(Work("log.txt")).endsWith("\r\n33"));

    EXPECT_FALSE(store.AppendText());  // nothing open
    store.SetFileName(dir.path() + "/nowhere/log.txt");
    EXPECT_FALSE(store.FlushText());
    // A failed flush does not create the missing folder.
    EXPECT_FALSE(QFile::exists(dir.path() + "/nowhere"));
    store.SetFileName("");
    EXPECT_FALSE(store.FlushText());
}

TEST_F(FileStoreTest, ChunkedReads) {
    QByteArray data;
    // The bytes run 0 to 299, wrapping through char.
    for (int i = 0; i < 300; ++i) data.append(char(i));
    WriteFile(Work("s.HIS"), data);
    store.SetFileName(Work("s.HIS"));

    struct Case {
        qint64 offset, size;
        QByteArray expected;
    };
    // 250 plus 100 runs past the end and returns only the last 50 bytes. An offset at or beyond
    // the end, a negative offset, or a size of zero or less gives an empty result.
    const QList<Case> cases = {
        {0, 10, data.left(10)},
        {250, 100, data.mid(250)},  // short at the end
        {299, 1, data.right(1)},
        {300, 5, {}},
        {1000, 5, {}},
        {-1, 5, {}},
        {5, 0, {}},
        {5, -3, {}},
    };
    ASSERT_TRUE(store.OpenFile());
    EXPECT_EQ(store.Count(), 300);
    for (const Case &c : cases) EXPECT_EQ(store.ReadChunk(true, c.offset, c.size), c.expected) << c.offset;
    EXPECT_TRUE(store.IsFileOpen());
    // With false, the read still happens and the file is then closed.
    EXPECT_EQ(store.ReadChunk(false, 0, 3), data.left(3));
    EXPECT_FALSE(store.IsFileOpen());
    EXPECT_TRUE(store.ReadChunk(true, 0, 3).isEmpty());

    char buf[512];
    // Returns -1 when no file is open.
    EXPECT_EQ(store.ReadBytes(true, buf, 8), -1);
    ASSERT_TRUE(store.OpenFile());
    store.ReadChunk(true, 200, 10);  // ReadBytes reads from the start whatever came before
    EXPECT_EQ(store.ReadBytes(true, buf, 8), 8);
    EXPECT_EQ(QByteArray(buf, 8), data.left(8));
    // A 512-byte buffer larger than the file returns the whole 300 bytes and closes the file.
    EXPECT_EQ(store.ReadBytes(false, buf, sizeof buf), 300);
    EXPECT_EQ(QByteArray(buf, 300), data);
    EXPECT_FALSE(store.IsFileOpen());
    EXPECT_EQ(ReadFile(Work("s.HIS")), data);  // reading changed nothing
}

// The kind is decided from the header alone: "SQLite format 3" followed by a zero byte means
// Sqlite, and "Standard Jet DB" or "Standard ACE DB" at offset 4 means Access. A header cut too
// short gives None.
TEST(DatabaseKind, ToldByTheFirstBytes) {
    QByteArray jet(32, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    QByteArray ace = jet;
    ace.replace(4, 15, "Standard ACE DB");
    EXPECT_EQ(console::DatabaseKindOf(QByteArray("SQLite format 3\0xx", 18)), console::DatabaseKind::Sqlite);
    EXPECT_EQ(console::DatabaseKindOf(jet), console::DatabaseKind::Access);
    EXPECT_EQ(console::DatabaseKindOf(ace), console::DatabaseKind::Access);
    EXPECT_EQ(console::DatabaseKindOf("SQLite format 2"), console::DatabaseKind::None);
    EXPECT_EQ(console::DatabaseKindOf(jet.left(10)), console::DatabaseKind::None);
    EXPECT_EQ(console::DatabaseKindOf(""), console::DatabaseKind::None);
}

}  // namespace
