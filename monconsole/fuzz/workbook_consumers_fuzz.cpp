// Workbooks as the console's readers take them: the stream layout and a
// conversion back to records, a sheet into a grid, the channel-table files
// and the special page's unified import. The input shapes a workbook (see
// textbook.h), saved as the layout workbook and as a data workbook.
#include <QFile>
#include <cstdint>

#include "channeltablefiles.h"
#include "rig.h"
#include "special.h"
#include "streamfile.h"
#include "../../workbook/fuzz/textbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzrig::Rig rig;
    rig.Idle();
    wb::Workbook book;
    textbook::Fill(book, std::string_view(reinterpret_cast<const char *>(data), size));
    const QString configDir = rig.Path(QStringLiteral("Config"));
    const QString layoutPath = rig.Path(QStringLiteral("Config/流文件结构.xlsx"));
    const QString dataPath = rig.Path(QStringLiteral("data.xlsx"));
    QFile::remove(layoutPath);
    QFile::remove(rig.Path(QStringLiteral("out.HIS")));
    std::string err;
    if (!book.Save(layoutPath.toStdString(), &err) || !book.Save(dataPath.toStdString(), &err)) return 0;

    const console::stream::LayoutResult layout = console::stream::ReadLayout(configDir, QString::fromStdString(book.SheetAt(0)->Name()));
    if (layout.ok) console::stream::ConvertBack(layout.layout, dataPath, rig.Path(QStringLiteral("out.HIS")));

    ui::TextGrid grid(4, 2, 1);
    QString why;
    console::SheetBox box;
    console::ListSheets(dataPath, box, &why);
    console::LoadSheetIntoGrid(dataPath, 1, 2, {0, 1, 2, 3}, grid, &why);

    rig.prompts.files.push_back(dataPath);
    console::ChannelTableFiles tables(rig.dir.path(), rig.prompts);
    tables.LoadGrid(grid, [](int row) { return QString::number(row); });

    rig.prompts.files.push_back(dataPath);
    rig.pages.special->srdgrpSpecial = console::SpecialPage::kUnified;
    rig.pages.special->LoadParameters();
    return 0;
}
