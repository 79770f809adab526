#include "tools/exports.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "kit/safefile.h"
#include "kit/textcodec.h"
#include "tools/fileoperate.h"
#include "tools/workbookaccess.h"
#include "ui/files.h"
#include "ui/text.h"

namespace console {

namespace {

const QString kCancelled = QStringLiteral("已取消");

bool TextExport(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int *appends) {
    if (appends) *appends = 0;
    QString templ;
    if (!store.ChooseTemplateTarget(4, 1, &templ) || store.FileName().isEmpty()) return false;
    // Template and text into a file beside the chosen one, renamed over it
    // at the end: a failure leaves the chosen file as it was. No template:
    // the text alone.
    QByteArray head;
    QString why;
    if (QFileInfo::exists(templ) && !ui::ReadRegularFile(templ, ui::kMaxTextFile, head, &why)) {
        prompts.Message(QCoreApplication::translate("console::Exports", "保存失败：%1").arg(why));
        return false;
    }
    // GBK, as every text file of the toolset, so the Windows tools that read
    // an export show its Chinese; a template may come in either encoding.
    head = ui::ToGbk(QString::fromStdString(kit::AnyToUtf8(std::string_view(head.constData(), static_cast<size_t>(head.size())))));
    kit::SafeWriter out(QFile::encodeName(store.FileName()).toStdString());
    bool ok = out.Open() && out.Write(std::string_view(head.constData(), static_cast<size_t>(head.size())));
    QString text;
    auto flush = [&] {
        const QByteArray bytes = ui::ToGbk(text);
        ok = ok && out.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        if (appends) ++*appends;
        text.clear();
    };
    for (int r = 0; r < grid.RowCount() && ok; ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            text += grid.Cell(c, r);
            text += QLatin1Char('\t');
        }
        text += QStringLiteral("\r\n");
        if (text.size() > kTextFlushChars) flush();
    }
    flush();
    ok = ok && out.Commit();
    prompts.Message(ok ? QCoreApplication::translate("console::Exports", "保存成功")
                       : QCoreApplication::translate("console::Exports", "保存失败：%1").arg(QString::fromStdString(out.Error())));
    return ok;
}

}  // namespace

bool ExportGridToWorkbook(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int firstRow,
                          int templateNumber, bool confirm) {
    QString templ;
    if (!store.ChooseTemplateTarget(1, templateNumber, &templ)) {
        if (store.LastError() != kCancelled) prompts.Message(store.LastError());
        return false;
    }
    TWorkbookAccess book(store);
    if (!book.OpenTemplate(1, templ)) {
        prompts.Message(book.LastError());
        return false;
    }
    for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r) {
            const QString cell = grid.Cell(c, r);
            // An empty cell only clears what the template had there.
            if (!cell.isEmpty() || !book.ReadCell(c + 1, r + firstRow).isEmpty())
                book.WriteCell(c + 1, r + firstRow, cell);
        }
    if (!book.CloseWorkbook()) {
        prompts.Message(book.LastError());
        return false;
    }
    if (confirm) prompts.Message(QCoreApplication::translate("console::Exports", "保存成功"));
    return true;
}

bool ExportGridToText(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int *appends) {
    return TextExport(store, prompts, grid, appends);
}

bool ExportListToText(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &list, int *appends) {
    return TextExport(store, prompts, list, appends);
}

}  // namespace console
