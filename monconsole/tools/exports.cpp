#include "tools/exports.h"

#include <QFile>

#include "kit/textcodec.h"
#include "tools/fileoperate.h"
#include "tools/workbookaccess.h"
#include "ui/text.h"

namespace console {

namespace {

const QString kCancelled = QStringLiteral("已取消");

bool TextExport(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int *appends) {
    if (appends) *appends = 0;
    if (!store.CopyTemplate(4, 1)) {
        if (store.LastError() == kCancelled || store.FileName().isEmpty()) return false;
        // No template: the chosen file starts empty.
        QFile f(store.FileName());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            prompts.Message(QStringLiteral("保存失败"));
            return false;
        }
    }
    bool gbk = false;
    {
        QFile f(store.FileName());
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray head = f.readAll();
            gbk = !kit::IsValidUtf8(std::string_view(head.constData(), static_cast<size_t>(head.size())));
        }
    }
    bool ok = true;
    QString text;
    auto flush = [&] {
        store.TextBuffer() = gbk ? ui::ToGbk(text) : text.toUtf8();
        ok = store.FlushText() && ok;
        if (appends) ++*appends;
        text.clear();
        store.TextBuffer().clear();
    };
    for (int r = 0; r < grid.RowCount(); ++r) {
        for (int c = 0; c < grid.ColCount(); ++c) {
            text += grid.Cell(c, r);
            text += QLatin1Char('\t');
        }
        text += QStringLiteral("\r\n");
        if (text.size() > kTextFlushChars) flush();
    }
    flush();
    prompts.Message(ok ? QStringLiteral("保存成功") : QStringLiteral("保存失败"));
    return ok;
}

}  // namespace

bool ExportGridToWorkbook(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int firstRow,
                          int templateNumber, bool confirm) {
    if (!store.CopyTemplate(1, templateNumber)) {
        if (store.LastError() != kCancelled) prompts.Message(store.LastError());
        return false;
    }
    TWorkbookAccess book(store);
    if (!book.OpenWorkbook(1)) {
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
    if (confirm) prompts.Message(QStringLiteral("保存成功"));
    return true;
}

bool ExportGridToText(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &grid, int *appends) {
    return TextExport(store, prompts, grid, appends);
}

bool ExportListToText(TFileOperate &store, ui::IPrompts &prompts, const ui::TextGrid &list, int *appends) {
    return TextExport(store, prompts, list, appends);
}

}  // namespace console
