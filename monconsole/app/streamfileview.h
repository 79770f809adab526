// The tab "查看流文件": lays out the controls, forwards them to the
// viewer's logic and runs whole-file work on a thread of its own behind a
// progress dialog that can cancel it.
#pragma once
#include <QWidget>
#include <memory>

#include "streamfile.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ui {
class IPrompts;
class TextGrid;
}  // namespace ui

namespace console {

class StreamFileView : public QWidget {
    Q_OBJECT
public:
    StreamFileView(ui::IPrompts &prompts, const QString &configDir, QWidget *parent = nullptr);
    ~StreamFileView() override;

    stream::StreamViewer &Viewer() { return *viewer_; }
    // Opens a file as "载入文件" does after its dialog.
    bool LoadFile(const QString &path);

    QComboBox *cbbHexFile = nullptr;
    QLineEdit *edtHexFile = nullptr, *edtHexFileJump = nullptr, *edtHexFileRowJump = nullptr;
    QPushButton *btnHexFileGetExcel = nullptr, *btnHexFileGetExcelShow = nullptr, *btnHexFileHome = nullptr,
                *btnHexFileUp = nullptr, *btnHexFileDown = nullptr, *btnHexFileEnd = nullptr,
                *btnHexFileJump = nullptr, *btnHexFileRowJump = nullptr, *btnHexFileSaveTxtAll = nullptr,
                *btnHexFileToHex = nullptr, *btnHexFileClear = nullptr;
    QRadioButton *rbHexNum = nullptr, *rbHexdata = nullptr;
    QDateEdit *dtpStart = nullptr, *dtpEnd = nullptr;
    QLabel *lblHexFileTotal = nullptr, *lblHexFileTotalPage = nullptr, *lblHexFileStart = nullptr;
    QTableView *rzstrngrdHexFile = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void ShowLabels();
    void Report(const QString &error);
    void SaveClick();
    void ConvertClick();
    bool BuildIndex();
    // Runs job on a thread; the dialog's cancel stops it. The job's result.
    stream::JobResult Run(const QString &label, const std::function<stream::JobResult(const stream::Progress &)> &job);
    bool ChooseFields(std::vector<bool> &visible, bool &remember);
    void SyncSheet();

    ui::IPrompts &prompts_;
    QString configDir_;
    std::unique_ptr<ui::TextGrid> grid_;
    std::unique_ptr<stream::StreamViewer> viewer_;
};

}  // namespace console
