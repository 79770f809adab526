// The bench's widgets: lay out the controls and forward their events to
// TFormTest, which holds all the logic.
#pragma once
#include <QDialog>
#include <QMainWindow>
#include <memory>

#include "formtest.h"
#include "link/capture.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QWidget;

namespace bench {

class TFormTestWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window runs the logic it is given (tests pass one over fakes).
    explicit TFormTestWindow(TFormTest *logic, ui::IPrompts *prompts, QWidget *parent = nullptr);
    ~TFormTestWindow() override;

    TFormTest &Logic() { return *logic_; }
    // Opens the control-test window (modal unless told otherwise).
    void OpenControlTest(bool modal = true);
    // For a scripted start: the library and the port as on the command line.
    void ApplyStart(const QString &dll, const QString &port, const QString &settings, int command);
    // "抓包": the traffic of every link into a pcapng file; false (and a
    // message) when the file cannot be written.
    bool StartCapture(const QString &path);
    QCheckBox *captureBox = nullptr;

    QPushButton *sendButton = nullptr;
    QPushButton *timedButton = nullptr;
    QPushButton *stopButton = nullptr;
    QListView *commandList = nullptr;
    QTableView *paramGrid = nullptr;
    QTableView *channelList = nullptr;
    QPlainTextEdit *statusMemo = nullptr;
    QLabel *sendValue = nullptr;
    QLabel *successValue = nullptr;
    QLabel *errorValue = nullptr;
    QLabel *summaryLabel = nullptr;
    QCheckBox *timeBox = nullptr;
    QSplitter *split = nullptr;
    QAction *sendAction = nullptr, *timedAction = nullptr, *stopAction = nullptr, *clearAction = nullptr;
    QLineEdit *intervalEdit = nullptr;
    QComboBox *portBox = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *BuildLeft();
    QWidget *BuildCommands();
    void BuildMenus();
    void Refresh();
    void ShowTransportPanels(int transport);
    void ExportParams();
    void ImportParams();

    TFormTest *logic_;
    ui::IPrompts *prompts_;
    QLineEdit *dllEdit_ = nullptr;
    QLineEdit *addressEdit_ = nullptr;
    QComboBox *settingsBox_ = nullptr;
    QWidget *serialPanel_ = nullptr;
    QWidget *netPanel_ = nullptr;
    QWidget *dvrOnly_ = nullptr;
    QCheckBox *saveBox_ = nullptr;
    std::unique_ptr<links::Capture> capture_;
    QAction *statusAction_ = nullptr;
    QLabel *statusPanel_ = nullptr;
};

// "调试窗口": a memo of hex bytes fed to the bench as a received block.
class TFormDeBug : public QDialog {
    Q_OBJECT
public:
    TFormDeBug(TFormTest *logic, QWidget *parent = nullptr);
    QPlainTextEdit *memo = nullptr;
};

// "请输入电话号码".
class TFormInputPhoneNum : public QDialog {
    Q_OBJECT
public:
    explicit TFormInputPhoneNum(QWidget *parent = nullptr);
    bool result = false;
    QLineEdit *number = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
};

}  // namespace bench
