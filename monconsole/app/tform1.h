// The console's main window: lays out the connection area, the timed
// send, the address group, the ten task pages and the information area,
// and forwards every event to the core. No logic of its own.
#pragma once
#include <QMainWindow>
#include <functional>

#include "consoleconfig.h"
#include "consolecore.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace ui {
class MemoBinder;
}

class QSettings;
class QCheckBox;

namespace console {

// The window's own tool tab; the program puts the stream-file view in it.
inline const QString kStreamFileTab = QStringLiteral("查看流文件");

struct WindowHooks {
    // A main-menu entry by its caption ("ISP", "portprobe", "帮助" ...).
    std::function<void(const QString &entry)> menu;
    // Ports the search finds.
    std::function<QStringList()> availablePorts;
    // The view of tab t of page i of the page table; null shows the tab's grids.
    std::function<QWidget *(size_t page, size_t tab)> pageView;
    // Where choices the user expects back next time are kept; none in tests.
    QSettings *settings = nullptr;
    // F1: the help at the section of the page shown (an anchor of the help page).
    std::function<void(const QString &section)> help;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(ConsoleCore &core, const ConsoleConfig &config, WindowHooks hooks, QWidget *parent = nullptr);
    ~TForm1() override;

    // Shows pending memo lines now (tests, pictures).
    void FlushMemo();
    // Keeps the boxes, the display mode and the geometry (also done on close).
    void SaveSettings();
    // The help section of the page shown ("pages-basic" ...).
    QString CurrentHelpSection() const;
    // The main action of the page shown (F5); null when it has none.
    QAbstractButton *MainAction() const;
    // Captions of the page tabs that show no view of their page.
    QStringList TabsWithoutView() const { return withoutView_; }
    // Puts view in the tab of that key (its caption in the page table) in
    // place of the one there; false when no tab has the key.
    bool ReplacePage(const QString &key, QWidget *view);

    QTabWidget *PageCtrlPort = nullptr;
    QTabWidget *PageAll = nullptr;
    QTabWidget *collectionPages = nullptr;
    QTabWidget *toolPages = nullptr;
    QComboBox *cbbPort = nullptr, *cbbBaud = nullptr, *cbbCheck = nullptr, *cbbData = nullptr, *cbbStop = nullptr;
    QComboBox *cbbConveyer = nullptr, *cbbConveyer1 = nullptr, *cbbComType = nullptr;
    QLineEdit *medtEdtIP = nullptr, *edtEdtPort = nullptr, *edtPacketSize = nullptr, *edtPacketIntervalTime = nullptr;
    QLineEdit *edtTime = nullptr, *EdtAddressSign = nullptr;
    QLabel *lblTimeSend = nullptr, *lblTimeSucceed = nullptr;
    QPushButton *BtnOpen = nullptr, *BtnClose = nullptr, *btnMSComm = nullptr, *BtnListen = nullptr,
                *BtnSocketClose = nullptr, *btnConnect = nullptr, *btnCreateObj = nullptr;
    QPushButton *btnTimeSend = nullptr, *btnTimeSendStop = nullptr, *btnGetAddress = nullptr, *btn18 = nullptr;
    QPushButton *btnClearInfo = nullptr, *btnInformSave = nullptr;
    QListWidget *lstComParam = nullptr;
    QButtonGroup *RadioGroup1 = nullptr;
    QPlainTextEdit *mmoMemInform = nullptr;
    QLabel *statusPanels[2] = {nullptr, nullptr};
    // The session's exchange counters and their reset.
    QLabel *lblCounters = nullptr;
    QPushButton *btnResetCounters = nullptr;
    QCheckBox *chkShowTime = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *BuildConnection();
    void BuildKeys();
    QWidget *ShownPage(QString *key) const;
    QWidget *BuildTimed();
    QWidget *BuildAddress();
    QWidget *BuildInformation();
    QWidget *BuildPages();
    QTableView *GridView(const QString &name);
    void BuildMenu(const ConsoleConfig &config);
    void PullBoxes();   // widgets -> state
    void ShowBoxes();   // state -> widgets
    void ShowTimed();
    void ShowStop();
    void ShowStatus();
    void ShowCounters();
    void SearchPorts();

    ConsoleCore &core_;
    WindowHooks hooks_;
    ui::MemoBinder *binder_ = nullptr;
    bool showing_ = false;
    QStringList withoutView_;
    QStringList comTypes_;
};

}  // namespace console
