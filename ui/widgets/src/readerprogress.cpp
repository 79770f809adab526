/*
 * Installs a runner through kit::SetReaderRunner that runs each read in a ChildTask and waits for
 * its end. A window-modal busy dialog with a cancel button appears once the read passes 400 ms.
 * The runner reports the task's result, whether it was cancelled, and its text when it succeeded.
 */
#include "ui/readerprogress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <limits>

#include "kit/readerrun.h"
#include "ui/childtask.h"

namespace ui {

void InstallReaderProgress(QWidget *window) {
    // QPointer gives a null parent, not a dangling one, if the window is gone when a later read
    // starts.
    QPointer<QWidget> parent(window);
    kit::SetReaderRunner([parent](const std::function<std::string()> &work, const kit::ChildLimits &limits,
                                  std::string *out, bool *cancelled) {
        ChildTask task(work, limits);
        QProgressDialog dialog(QCoreApplication::translate("ui::ReaderProgress", "正在读取文件，请稍候…"), QCoreApplication::translate("ui::ReaderProgress", "取消"), 0, 0, parent);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // The range 0 to 0 makes a busy indicator, and this duration keeps the dialog's own
        // automatic show out of the way.
        dialog.setMinimumDuration(std::numeric_limits<int>::max());  // shown by the timer below only
        QObject::connect(&dialog, &QProgressDialog::canceled, &task, &ChildTask::Cancel);
        // A quick read shows no dialog at all.
        QTimer show;
        show.setSingleShot(true);
        QObject::connect(&show, &QTimer::timeout, &dialog, [&] {
            // If the task has already finished when the timer fires, the dialog is never shown.
            if (!task.Finished()) dialog.show();
        });
        show.start(400);
        task.Start();
        task.Wait();
        dialog.hide();
        // Both outputs may be null; the text is written only for an Ok result.
        if (cancelled) *cancelled = task.Cancelled();
        if (out && task.Result() == kit::ChildResult::Ok) *out = task.Text();
        return task.Result();
    });
}

}  // namespace ui
