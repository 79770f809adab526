// The Qt programs' file helpers: Chinese paths reach the kit unchanged, and
// its reasons come back readable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "kit/filesizelimit.h"
#include "ui/files.h"

// A Chinese file name round-trips through save and read. A save over a size limit then fails,
// keeps the old content and leaves no other file in the folder.
TEST(UiFiles, WritesReadsAndRefusesWithReadableReasons) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("通道表.txt"));
    QString why;
    ASSERT_TRUE(ui::SaveFileSafely(path, "第一版", &why)) << why.toStdString();
    QByteArray back;
    ASSERT_TRUE(ui::ReadRegularFile(path, ui::kMaxTextFile, back, &why)) << why.toStdString();
    EXPECT_EQ(back, QByteArray("第一版"));

    {
        // The limit object lives only inside this block, so the reads and the copy after it run
        // without it.
        kit::FileSizeLimit limit(4);
        EXPECT_FALSE(ui::SaveFileSafely(path, "第二版，比限制长", &why));
    }
    EXPECT_TRUE(why.startsWith(path)) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("超出文件大小限制"))) << why.toStdString();
    ASSERT_TRUE(ui::ReadRegularFile(path, ui::kMaxTextFile, back, &why));
    EXPECT_EQ(back, QByteArray("第一版"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("通道表.txt")});

    const QString copy = dir.filePath(QStringLiteral("备份.txt"));
    ASSERT_TRUE(ui::CopyFileSafely(path, copy, &why)) << why.toStdString();
    EXPECT_TRUE(ui::CheckRegularFile(copy, &why));

    const QString fifo = dir.filePath(QStringLiteral("管道"));
    // A FIFO exists but is not a regular file, so the read is refused with a reason that starts
    // with the path.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(ui::ReadRegularFile(fifo, ui::kMaxTextFile, back, &why));
    EXPECT_EQ(why, fifo + QStringLiteral("：不是普通文件"));
    // A limit of 3 bytes is below the 9 UTF-8 bytes of "第一版", so the read fails as too large.
    EXPECT_FALSE(ui::ReadRegularFile(path, 3, back, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("文件过大"))) << why.toStdString();
}
