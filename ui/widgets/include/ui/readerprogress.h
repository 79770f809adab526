// Installs the reader runner of a window program: a slow reader (.mdb,
// .xls) runs behind a progress dialog with "取消" while the window stays
// alive; the readers' own time limit stays as it is.
#pragma once

class QWidget;

namespace ui {

// The dialog belongs to window; it shows only for reads that take a while.
void InstallReaderProgress(QWidget *window);

}  // namespace ui
