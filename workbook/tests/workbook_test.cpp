/*
 * Exercises the workbook library end to end: column naming, a styled save read back both by this
 * library and by Python's openpyxl, legacy .xls made by xlwt, refusal of bytes that are no
 * workbook, and size limits against archives built by hand with libzip. Checks that need a Python
 * module skip when it cannot be imported. A crashing .xls reader and the memory cost of a refusal
 * are observed from outside, through a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <zip.h>

#include <tuple>

#include "kit/childrun.h"

#include "workbook/workbook.h"

using namespace wb;

namespace {

// Collects the command's stdout through popen; status receives pclose's wait status, so 0 means
// the command exited with 0. If popen fails, the output is empty and status is left as it was.
std::string Shell(const std::string &cmd, int *status = nullptr) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int st = pclose(p);
    if (status) *status = st;
    return out;
}

// A non-zero status, whether python3 or the module is missing, makes the caller skip.
bool HavePython(const char *module) {
    int st = 0;
    Shell(std::string("/usr/bin/python3 -c 'import ") + module + "' 2>/dev/null", &st);
    return st == 0;
}

}  // namespace

// Letters count in bijective base 26: 26 is Z, 27 rolls over to AA, 702 = 26·26 + 26 is ZZ, and
// 703 is AAA. CellName puts the column letters before the row, so row 7, column 3 gives C7.
TEST(Workbook, ColumnLettersAndCellNames) {
    EXPECT_EQ(ColumnLetters(1), "A");
    EXPECT_EQ(ColumnLetters(26), "Z");
    EXPECT_EQ(ColumnLetters(27), "AA");
    EXPECT_EQ(ColumnLetters(702), "ZZ");
    EXPECT_EQ(ColumnLetters(703), "AAA");
    EXPECT_EQ(CellName(7, 3), "C7");
}

TEST(Workbook, WritesFormattedXlsxThatReadsBackHereAndInOpenpyxl) {
    const std::string path = testing::TempDir() + "wb_roundtrip.xlsx";
    Workbook b;
    Sheet &s = b.Active();
    s.SetName("参数列表");
    s.SetCell(1, 1, "qelproto.so");
    s.SetCell(2, 1, "1000--获取采集器模拟量量化数据");
    // Ranges are {row1, col1, row2, col2}, so this merges A1:C1.
    s.Merge({1, 1, 1, 3});
    s.Merge({2, 1, 2, 3});
    // The script below expects A1 to carry this font name, size 28, fill FF99CCFF, a thin left
    // border and centered alignment.
    s.ApplyStyle({1, 1, 1, 3}, Style{"华文中宋", 28, true, 0x99CCFF, true});
    s.ApplyStyle({2, 1, 2, 3}, Style{"华文中宋", 10, true, 0xFFFF99, false});
    s.SetCell(3, 1, "序号");
    s.SetCell(4, 3, "20");
    s.SetCell(5, 3, "1.5");
    s.SetColumnWidth(2, 20);
    s.SetRowHeight(4, 20);
    s.Select({2, 1, 5, 3});
    // Copying row 4 into row 6 makes row 6 the last used row, hence UsedRows 6 and "20" in C6.
    s.CopyRow(4, 6);
    std::string err;
    ASSERT_TRUE(b.Save(path, &err)) << err;

    auto back = Workbook::Open(path, &err);
    ASSERT_TRUE(back) << err;
    Sheet &r = back->Active();
    EXPECT_EQ(r.Name(), "参数列表");
    EXPECT_EQ(r.Cell(2, 1), "1000--获取采集器模拟量量化数据");
    EXPECT_EQ(r.Cell(4, 3), "20");
    EXPECT_EQ(r.Cell(6, 3), "20");
    EXPECT_EQ(r.UsedRows(), 6);
    // The header text was set at row 3, column 1, so searching row 3 for it yields column 1.
    EXPECT_EQ(r.FindColumn(3, "序号"), 1);
    EXPECT_EQ(r.Merges().size(), 2u);

    // The checks with this library's own reader have already run when this skips.
    if (!HavePython("openpyxl")) GTEST_SKIP() << "python3-openpyxl missing";
    const std::string script =
        "import openpyxl,sys\n"
        "wb=openpyxl.load_workbook(sys.argv[1]); ws=wb.active\n"
        "print(ws.title)\n"
        "print(ws['A1'].value, ws['A1'].font.name, int(ws['A1'].font.sz), ws['A1'].alignment.horizontal)\n"
        "print(ws['A1'].fill.fgColor.rgb, ws['A1'].border.left.style)\n"
        "print(sorted(str(m) for m in ws.merged_cells.ranges))\n"
        "print(ws.column_dimensions['B'].width, ws.row_dimensions[4].height)\n"
        "print(ws['C5'].value)\n";
    const std::string py = testing::TempDir() + "wb_check.py";
    std::ofstream(py) << script;
    int st = 0;
    // The script prints one line per check; the expectations below match substrings of that
    // output.
    const std::string out = Shell("/usr/bin/python3 " + py + " " + path, &st);
    ASSERT_EQ(st, 0) << out;
    EXPECT_NE(out.find("参数列表\n"), std::string::npos) << out;
    EXPECT_NE(out.find("qelproto.so 华文中宋 28 center"), std::string::npos) << out;
    EXPECT_NE(out.find("FF99CCFF thin"), std::string::npos) << out;
    EXPECT_NE(out.find("['A1:C1', 'A2:C2']"), std::string::npos) << out;
    // C5 must come back as 1.5 on a line of its own.
    EXPECT_NE(out.find("\n1.5\n"), std::string::npos) << out;
}

TEST(Workbook, ReadsLegacyXls) {
    if (!HavePython("xlwt")) GTEST_SKIP() << "python3-xlwt missing";
    const std::string path = testing::TempDir() + "wb_legacy.xls";
    const std::string py = testing::TempDir() + "wb_mkxls.py";
    // xlwt counts rows and columns from 0, so write(3,2,20.5) lands in row 4, column 3 here;
    // numbers come back as text, 1 as "1" and 20.5 as "20.5".
    std::ofstream(py) << "import xlwt,sys\n"
                         "wb=xlwt.Workbook(); ws=wb.add_sheet('参数列表')\n"
                         "ws.write(0,0,'qelproto.so'); ws.write(3,0,1); ws.write(3,1,'版本号'); ws.write(3,2,20.5)\n"
                         "wb.save(sys.argv[1])\n";
    int st = 0;
    Shell("/usr/bin/python3 " + py + " " + path, &st);
    ASSERT_EQ(st, 0);
    std::string err;
    auto b = Workbook::Open(path, &err);
    ASSERT_TRUE(b) << err;
    EXPECT_EQ(b->Active().Name(), "参数列表");
    EXPECT_EQ(b->Active().Cell(1, 1), "qelproto.so");
    EXPECT_EQ(b->Active().Cell(4, 1), "1");
    EXPECT_EQ(b->Active().Cell(4, 2), "版本号");
    EXPECT_EQ(b->Active().Cell(4, 3), "20.5");
    EXPECT_EQ(b->Active().UsedRows(), 4);
}

TEST(Workbook, FilesThatAreNoWorkbookAreRefused) {
    const std::string dir = testing::TempDir();
    // Plain text, an empty file, and junk behind the zip local-header signature and the
    // compound-file signature, so recognising the signature alone must not be enough to open.
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"wb_text.xlsx", "just text"},
        {"wb_empty.xlsx", ""},
        {"wb_zip.xlsx", std::string("PK\x03\x04garbage", 12)},
        {"wb_cfb.xls", std::string("\xD0\xCF\x11\xE0garbage", 11)},
    };
    for (const Case &c : cases) {
        std::ofstream(dir + c.name, std::ios::binary) << c.bytes;
        std::string err;
        EXPECT_FALSE(Workbook::Open(dir + c.name, &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
    }
    std::string err;
    EXPECT_FALSE(Workbook::Open(dir + "wb_missing.xlsx", &err));
    Workbook b;
    // A save into a directory that does not exist must fail rather than create it.
    EXPECT_FALSE(b.Save("/nonexistent/dir/x.xlsx", &err));
}

TEST(Workbook, ManySheetsNamingOneHugePartAreTooLargeNotAnAbort) {
    // 40 sheets, all pointing at one part of 130 MB that zips to little.
    const std::string path = testing::TempDir() + "wb_bomb.xlsx";
    // Starts from no file, so the archive holds only the parts added below.
    std::remove(path.c_str());
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    std::string book = "<workbook xmlns:r=\"r\"><sheets>";
    std::string rels = "<Relationships>";
    for (int i = 1; i <= 40; ++i) {
        book += "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId" + std::to_string(i) + "\"/>";
        rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Target=\"worksheets/big.xml\"/>";
    }
    book += "</sheets></workbook>";
    rels += "</Relationships>";
    // zip_source_buffer does not copy and libzip reads the data only at zip_close, so the 130 MiB
    // buffer is static; book and rels live until the close as well.
    static std::string big = "<worksheet><sheetData/></worksheet>" + std::string(130u << 20, ' ');
    auto add = [&](const char *name, const std::string &text) {
        zip_source_t *src = zip_source_buffer(z, text.data(), text.size(), 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
    };
    add("xl/workbook.xml", book);
    add("xl/_rels/workbook.xml.rels", rels);
    add("xl/worksheets/big.xml", big);
    ASSERT_EQ(zip_close(z), 0);
    std::string why;
    EXPECT_FALSE(Workbook::Open(path, &why));
    // Forty references to one 130 MiB part add up to over 5 GB of sheet text from a small archive;
    // the open must answer with exactly this message.
    EXPECT_EQ(why, "文件过大");
    std::remove(path.c_str());
}

TEST(Workbook, ALegacyFileThatBreaksItsReaderLeavesUsStanding) {
    // Found by fuzzing: FreeXL writes outside a stack buffer on this file.
    // The reader runs in a child process, so this process only sees a
    // workbook or a refusal.
    const char *src = std::getenv("MON_SOURCE_DIR");
    // MON_SOURCE_DIR must point at the source tree so the checked-in sample file can be found.
    ASSERT_TRUE(src);
    const std::string path = std::string(src) + "/workbook/tests/data/freexl-stack-underflow.xls";
    ASSERT_TRUE(std::ifstream(path).good()) << path;
    std::string err;
    auto b = Workbook::Open(path, &err);
    // A workbook or a refusal are both accepted; only a refusal without a reason fails.
    if (!b) {
        EXPECT_FALSE(err.empty());
    }
    // And the reader still works afterwards.
    EXPECT_FALSE(Workbook::Open(path + ".missing", &err));
}

namespace {

// A zip holding one workbook of one sheet with the given sheet XML.
void WriteOneSheetBook(const std::string &path, const std::string &sheetXml) {
    // Removing first leaves only the three parts below in the archive.
    std::remove(path.c_str());
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // The workbook names one sheet through rId1, and the rels map rId1 to worksheets/s.xml, which
    // the zip stores as xl/worksheets/s.xml.
    static const std::string book = "<workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
    static const std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/s.xml\"/></Relationships>";
    for (const auto &[name, text] : {std::pair<const char *, const std::string *>{"xl/workbook.xml", &book},
                                     {"xl/_rels/workbook.xml.rels", &rels},
                                     {"xl/worksheets/s.xml", &sheetXml}}) {
        // The buffers are not copied, so book, rels and the caller's sheetXml must outlive
        // zip_close below.
        zip_source_t *src = zip_source_buffer(z, text->data(), text->size(), 0);
        ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(Workbook, ASheetOfTooManyCellsIsRefusedBeforeItsTreeIsBuilt) {
    // About 40 MB of plain cells that zip to a few hundred KB: its tree
    // alone would take half a gigabyte.
    const std::string path = testing::TempDir() + "wb_cells.xlsx";
    {
        std::string xml = "<worksheet><sheetData>";
        // Rows of eight one-digit cells are appended until the text passes 40 MiB.
        for (int r = 1; xml.size() < (40u << 20); ++r) {
            xml += "<row r=\"" + std::to_string(r) + "\">";
            for (const char *col : {"A", "B", "C", "D", "E", "F", "G", "H"})
                xml += std::string("<c r=\"") + col + std::to_string(r) + "\"><v>1</v></c>";
            xml += "</row>";
        }
        xml += "</sheetData></worksheet>";
        // Leaving the block frees the 40 MiB string before the child is started.
        WriteOneSheetBook(path, xml);
    }
    // In a child, whose peak memory is its own: the refusal must not have
    // parsed the sheet on the way.
    std::string out;
    ASSERT_EQ(kit::RunInChild(
                  [&] {
                      // The child starts with the parent's pages: what the
                      // reader adds to the peak is what counts.
                      rusage before{}, after{};
                      getrusage(RUSAGE_SELF, &before);
                      std::string why;
                      const bool opened = Workbook::Open(path, &why) != nullptr;
                      getrusage(RUSAGE_SELF, &after);
                      // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MB; the
                      // result comes back as "reason|MB".
                      return (opened ? std::string("opened") : why) + "|" +
                             std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024);
                  },
                  {}, &out),
              kit::ChildResult::Ok);
    const size_t bar = out.find('|');
    EXPECT_EQ(out.substr(0, bar), "文件过大");
    // Under 100 MB added to the peak, against the roughly half a gigabyte a full tree would take.
    EXPECT_LT(std::stol(out.substr(bar + 1)), 100) << "MB the refusing reader added to the peak";
    std::remove(path.c_str());
}

TEST(Workbook, MergesAreCutToTheUsedRangeAndCellsUnderThemStayHidden) {
    const std::string path = testing::TempDir() + "wb_merges.xlsx";
    Workbook b;
    Sheet &s = b.Active();
    s.SetCell(1, 1, "标题");
    s.SetCell(3, 1, "first");
    s.SetCell(3, 2, "under a merge");
    // A title over empty columns keeps its width.
    s.Merge({1, 1, 1, 6});
    s.Merge({3, 1, 3, 2});
    // 200,000 two-cell merges in rows 10 onward, one per filled row; all must come back, giving 2
    // + kPairs merges, and the last filled row is 9 + kPairs.
    constexpr int kPairs = 200000;
    for (int r = 10; r < 10 + kPairs; ++r) {
        s.SetCell(r, 1, std::to_string(r));
        s.Merge({r, 1, r, 2});
    }
    // One over the whole sheet shrinks to what the sheet holds.
    Sheet &whole = b.AddSheet("whole");
    whole.SetCell(1, 1, "x");
    whole.SetCell(3, 3, "C3");
    // The sheet's full extent, 1048576 rows by 16384 columns; with C3 the last used cell, it must
    // come back as A1:C3.
    whole.Merge({1, 1, 1048576, 16384});
    // Found by fuzzing: a small merge past the last column lost its text.
    Sheet &wide = b.AddSheet("wide");
    wide.SetCell(1, 1, "w");
    // Column 40000 lies past the last column, 16384; the merge comes back ending there, with its
    // text still in A1.
    wide.Merge({1, 1, 1, 40000});
    std::string err;
    ASSERT_TRUE(b.Save(path, &err)) << err;
    auto back = Workbook::Open(path, &err);
    ASSERT_TRUE(back) << err;
    const Sheet &r = *back->SheetAt(0);
    ASSERT_EQ(r.Merges().size(), 2u + kPairs);
    const Range title = r.Merges()[0];
    EXPECT_EQ(std::tie(title.row1, title.col1, title.row2, title.col2), std::make_tuple(1, 1, 1, 6));
    EXPECT_EQ(r.Cell(1, 1), "标题");
    // B3 was filled but lies under the A3:B3 merge, so it reads back empty.
    EXPECT_EQ(r.Cell(3, 2), "");
    EXPECT_EQ(r.Cell(9 + kPairs, 1), std::to_string(9 + kPairs));
    const Sheet &w = *back->SheetAt(1);
    ASSERT_EQ(w.Merges().size(), 1u);
    const Range cut = w.Merges()[0];
    EXPECT_EQ(std::tie(cut.row1, cut.col1, cut.row2, cut.col2), std::make_tuple(1, 1, 3, 3));
    EXPECT_EQ(w.Cell(1, 1), "x");
    // C3 lies under the cut merge, so its text reads back empty too.
    EXPECT_EQ(w.Cell(3, 3), "");
    const Sheet &x = *back->SheetAt(2);
    EXPECT_EQ(x.Cell(1, 1), "w");
    ASSERT_EQ(x.Merges().size(), 1u);
    EXPECT_EQ(x.Merges()[0].col2, 16384);
    std::remove(path.c_str());
}
