// The port test window: lays out the controls and forwards their events to
// PortProbeLogic, which holds all behaviour.
#pragma once
#include <QMainWindow>
#include <memory>

#include "core/portprobelogic.h"
#include "ui/prompts.h"
#include "link/serialcontrol.h"
#include "ui/qtprompts.h"

// Forward declarations are enough because the header holds only pointers to these widgets;
// formportprobe.cpp includes the full headers.
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// Main window whose constructor builds every control and creates the logic; controls push their
// values through PushSettings, and RefreshState updates them from the logic.
class TFormportprobe : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormportprobe(QWidget *parent = nullptr);
    ~TFormportprobe() override;

    // logic_ is created in the constructor, so this reference is valid for the window's whole
    // life.
    portprobe::PortProbeLogic &Logic() { return *logic_; }
    // Named controls, for the window's own automation and screenshots.
    QLineEdit *edtAscii = nullptr;
    QComboBox *cbbPort = nullptr;
    QTabWidget *pgcLeft = nullptr, *pgcSend = nullptr, *pgcReceive = nullptr, *pgcPpp = nullptr;
    QPlainTextEdit *mmoEditCommands = nullptr;
    QRadioButton *rbMulti = nullptr, *rbSingle = nullptr;
    QLineEdit *edtPppNumber = nullptr;

    // Public handlers that the menu actions call, the same ones the buttons use.
    void btnOpenClick();
    void btnCloseClick();
    void btnRunClick();
    void btnStopClick();
    void StepClick();

protected:
    // AddMemoMenu installs this on each memo that gets a context menu.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *BuildPortTab();
    QWidget *BuildSendTab();
    QWidget *BuildPppTab();
    QWidget *BuildRightSide();
    void BuildMenus();
    void PushSettings();
    void RefreshState();
    QPlainTextEdit *MakeView(ui::InfoMemo *model);
    void AddMemoMenu(QPlainTextEdit *memo, ui::InfoMemo *model);

    // Declared in this order so serial_ and prompts_ are built before logic_, which is made from
    // them, and destroyed after it.
    links::SerialControl serial_;
    ui::QtPrompts prompts_;
    std::unique_ptr<portprobe::PortProbeLogic> logic_;

    QComboBox *cbbBaud_ = nullptr, *cbbParity_ = nullptr, *cbbData_ = nullptr, *cbbStop_ = nullptr,
              *cbbMode_ = nullptr;
    QLineEdit *edtChar_ = nullptr, *edtDec_ = nullptr, *edtHex_ = nullptr;
    QCheckBox *chkDtr_ = nullptr, *chkRts_ = nullptr, *chkSave_ = nullptr;
    QLabel *lblSaveFile_ = nullptr;
    QPushButton *btnRun_ = nullptr, *btnStop_ = nullptr;
    QLineEdit *edtInterval_ = nullptr, *edtEndChar_ = nullptr, *edtModemNumber_ = nullptr, *edtHexCmd_ = nullptr;
    QCheckBox *chkEndChar_ = nullptr, *chkChecksum_ = nullptr, *chkEnvelope_ = nullptr, *chkAutoDial_ = nullptr;
    QRadioButton *rbAscii_ = nullptr, *rbHex_ = nullptr;
    QListWidget *lstCommands_ = nullptr;
    QLineEdit *edtLocalAddress_ = nullptr, *edtRemoteHost_ = nullptr, *edtLocalPort_ = nullptr,
              *edtRemotePort_ = nullptr, *edtUdpData_ = nullptr;
    QCheckBox *chkPassive_ = nullptr;
public:
    QCheckBox *chkTime = nullptr;  // "显示时间"
    QCheckBox *chkCapture = nullptr;  // "抓包"
private:
    QPlainTextEdit *mmoAscii_ = nullptr, *mmoHex_ = nullptr, *mmoView3_ = nullptr, *mmoPpp_ = nullptr;
    QWidget *sendArea_ = nullptr;
    QLabel *panel0_ = nullptr, *panel1_ = nullptr;
    QAction *actLeft_ = nullptr, *actSendArea_ = nullptr, *tbLeft_ = nullptr, *tbSendArea_ = nullptr;
    // Last memo clicked, focused or opened for its context menu; eventFilter and the menu keep it
    // current.
    QPlainTextEdit *focusedMemo_ = nullptr;
};
