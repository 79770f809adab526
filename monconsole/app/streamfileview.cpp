/*
 * Builds the stream file tab: controls over a ui::TextGrid that a stream::StreamViewer fills one
 * page at a time. Buttons call viewer methods, then ShowLabels copies the viewer's label texts
 * back. SyncSheet pushes the combo box's sheet to the viewer before loads, refreshes and
 * conversions, and drops the cached layout when the sheet differs. Whole-file jobs run through Run
 * on a worker thread while a window-modal progress dialog polls their counters. Because Run joins
 * before returning, jobs may capture locals by reference. An event filter makes the rows per page
 * follow the viewport height.
 */
#include "streamfileview.h"
#include "viewparts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "ui/prompts.h"
#include "ui/languagemenu.h"
#include "ui/textgrid.h"

namespace console {

namespace {
// Fixed pixel height of every grid row; eventFilter divides the viewport height by it to get rows
// per page.
constexpr int kRowHeight = 20;
}

// grid_ is declared before viewer_, so it exists when the viewer takes a reference to it and is
// destroyed after it.
StreamFileView::StreamFileView(ui::IPrompts &prompts, const QString &configDir, QWidget *parent)
    : QWidget(parent), prompts_(prompts), configDir_(configDir), grid_(std::make_unique<ui::TextGrid>(2, 2, 1)),
      viewer_(std::make_unique<stream::StreamViewer>(*grid_, configDir)) {
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    cbbHexFile = new QComboBox;
    cbbHexFile->addItems(stream::StructureSheets(configDir_));
    cbbHexFile->setMinimumContentsLength(10);
    ui::KeepText(cbbHexFile);  // the layout workbook's sheet names
    btnHexFileGetExcel = new QPushButton(views::Text::tr("载入文件"));
    edtHexFile = new QLineEdit;
    edtHexFile->setReadOnly(true);
    btnHexFileGetExcelShow = new QPushButton(views::Text::tr("刷新"));
    top->addWidget(new QLabel(views::Text::tr("选择配置表：")));
    top->addWidget(cbbHexFile);
    top->addWidget(btnHexFileGetExcel);
    top->addWidget(edtHexFile, 1);
    top->addWidget(btnHexFileGetExcelShow);
    v->addLayout(top);

    auto *nav = new QHBoxLayout;
    btnHexFileHome = new QPushButton(QStringLiteral("|<"));
    btnHexFileUp = new QPushButton(QStringLiteral("<<"));
    btnHexFileDown = new QPushButton(QStringLiteral(">>"));
    btnHexFileEnd = new QPushButton(QStringLiteral(">|"));
    btnHexFileHome->setToolTip(views::Text::tr("首页"));
    btnHexFileUp->setToolTip(views::Text::tr("上一页"));
    btnHexFileDown->setToolTip(views::Text::tr("下一页"));
    btnHexFileEnd->setToolTip(views::Text::tr("尾页"));
    edtHexFileJump = new QLineEdit;
    edtHexFileRowJump = new QLineEdit;
    edtHexFileJump->setMaximumWidth(70);
    edtHexFileRowJump->setMaximumWidth(90);
    btnHexFileJump = new QPushButton(views::Text::tr("跳转页"));
    btnHexFileRowJump = new QPushButton(views::Text::tr("跳转行"));
    for (QPushButton *b : {btnHexFileHome, btnHexFileUp, btnHexFileDown, btnHexFileEnd}) {
        b->setMaximumWidth(40);
        nav->addWidget(b);
    }
    nav->addSpacing(12);
    nav->addWidget(edtHexFileJump);
    nav->addWidget(btnHexFileJump);
    nav->addWidget(edtHexFileRowJump);
    nav->addWidget(btnHexFileRowJump);
    nav->addStretch(1);
    lblHexFileTotal = new QLabel(views::Text::tr("总记录条数:"));
    lblHexFileTotalPage = new QLabel(views::Text::tr("页数:"));
    nav->addWidget(lblHexFileTotal);
    nav->addSpacing(12);
    nav->addWidget(lblHexFileTotalPage);
    v->addLayout(nav);

    auto *save = new QHBoxLayout;
    rbHexNum = new QRadioButton(views::Text::tr("全部保存"));
    rbHexdata = new QRadioButton(views::Text::tr("日期保存"));
    rbHexNum->setChecked(true);
    dtpStart = new QDateEdit;
    dtpEnd = new QDateEdit;
    for (QDateEdit *d : {dtpStart, dtpEnd}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        d->setDate(QDate::currentDate());
        d->setVisible(false);
    }
    lblHexFileStart = new QLabel(views::Text::tr("起始行："));
    lblHexFileStart->setVisible(false);
    btnHexFileSaveTxtAll = new QPushButton(views::Text::tr("保存"));
    btnHexFileToHex = new QPushButton(views::Text::tr("反编译"));
    btnHexFileClear = new QPushButton(views::Text::tr("清除"));
    save->addWidget(rbHexNum);
    save->addWidget(rbHexdata);
    save->addWidget(dtpStart);
    save->addWidget(dtpEnd);
    save->addWidget(lblHexFileStart);
    save->addStretch(1);
    save->addWidget(btnHexFileSaveTxtAll);
    save->addWidget(btnHexFileToHex);
    save->addWidget(btnHexFileClear);
    v->addLayout(save);

    // Rows have a fixed height and the vertical scroll bar is off, so paging replaces scrolling
    // and the row count computed from the height matches what is drawn.
    rzstrngrdHexFile = new QTableView;
    rzstrngrdHexFile->setModel(grid_.get());
    rzstrngrdHexFile->verticalHeader()->hide();
    rzstrngrdHexFile->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    rzstrngrdHexFile->verticalHeader()->setDefaultSectionSize(kRowHeight);
    rzstrngrdHexFile->horizontalHeader()->setDefaultSectionSize(74);
    rzstrngrdHexFile->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rzstrngrdHexFile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);  // a steady page height
    v->addWidget(rzstrngrdHexFile, 1);
    // The viewport, not the table, receives the Resize events that decide rows per page.
    rzstrngrdHexFile->viewport()->installEventFilter(this);

    // A sheet change only reaches the viewer here; nothing is redrawn until a load or "刷新".
    connect(cbbHexFile, &QComboBox::currentTextChanged, this, [this] { SyncSheet(); });
    connect(btnHexFileGetExcel, &QPushButton::clicked, this, [this] {
        const QString path = prompts_.OpenFile(QStringLiteral("*|*.*"));
        if (!path.isEmpty()) LoadFile(path);
    });
    connect(btnHexFileGetExcelShow, &QPushButton::clicked, this, [this] {
        SyncSheet();
        QString err;
        if (!viewer_->Refresh(err)) Report(err);
        ShowLabels();
    });
    // Wraps a StreamViewer paging method into a slot that calls it and then refreshes the labels.
    auto page = [this](void (stream::StreamViewer::*fn)()) {
        return [this, fn] {
            (viewer_.get()->*fn)();
            ShowLabels();
        };
    };
    connect(btnHexFileHome, &QPushButton::clicked, this, page(&stream::StreamViewer::Home));
    connect(btnHexFileUp, &QPushButton::clicked, this, page(&stream::StreamViewer::Up));
    connect(btnHexFileDown, &QPushButton::clicked, this, page(&stream::StreamViewer::Down));
    connect(btnHexFileEnd, &QPushButton::clicked, this, page(&stream::StreamViewer::End));
    connect(btnHexFileJump, &QPushButton::clicked, this, [this] {
        // A rejected page text gets a message; the labels are refreshed either way.
        if (!viewer_->JumpPage(edtHexFileJump->text())) prompts_.Message(views::Text::tr("请输入正确的页数"));
        ShowLabels();
    });
    connect(btnHexFileRowJump, &QPushButton::clicked, this, [this] {
        if (!viewer_->JumpRow(edtHexFileRowJump->text())) prompts_.Message(views::Text::tr("请输入正确的行号"));
        ShowLabels();
    });
    // Entering date mode with a file open builds the date index at once, so the date pickers
    // receive the file's range.
    connect(rbHexdata, &QRadioButton::toggled, this, [this](bool on) {
        viewer_->dateMode = on;
        dtpStart->setVisible(on);
        dtpEnd->setVisible(on);
        lblHexFileStart->setVisible(on);
        if (on && viewer_->File().IsOpen()) BuildIndex();
    });
    connect(btnHexFileSaveTxtAll, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnHexFileToHex, &QPushButton::clicked, this, [this] { ConvertClick(); });
    connect(btnHexFileClear, &QPushButton::clicked, this, [this] { viewer_->Clear(); });
    SyncSheet();
}

// Defined here, where ui::TextGrid is complete, as the unique_ptr deleter requires.
StreamFileView::~StreamFileView() = default;

// Written only on a real change, so the cached layout is kept when the sheet is the same.
void StreamFileView::SyncSheet() {
    if (viewer_->sheet != cbbHexFile->currentText()) {
        viewer_->sheet = cbbHexFile->currentText();
        viewer_->ForgetLayout();
    }
}

// Example: a 205-pixel viewport gives 205 / 20 = 10 rows; at least one row is always kept. The
// page is redrawn only when FirstShown() is above zero; otherwise the count just waits for the
// next page shown.
bool StreamFileView::eventFilter(QObject *watched, QEvent *e) {
    if (watched == rzstrngrdHexFile->viewport() && e->type() == QEvent::Resize) {
        // The rows that fit below the header and above the scroll bar.
        const int rows = std::max(1, rzstrngrdHexFile->viewport()->height() / kRowHeight);
        if (rows != viewer_->rowsPerPage) {
            viewer_->rowsPerPage = rows;
            if (viewer_->FirstShown() > 0) {
                QString err;
                viewer_->ShowPage(viewer_->FirstShown(), err);
                ShowLabels();
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool StreamFileView::LoadFile(const QString &path) {
    SyncSheet();
    QString err;
    viewer_->dateMode = false;  // the index is built below, behind its progress dialog
    const bool ok = viewer_->Load(path, err);
    // Restored from the radio button before the failure check, so a failed load still leaves the
    // mode matching the radio button.
    viewer_->dateMode = rbHexdata->isChecked();
    if (!ok) {
        Report(err);
        return false;
    }
    edtHexFile->setText(path);
    if (viewer_->dateMode) BuildIndex();
    ShowLabels();
    return true;
}

void StreamFileView::ShowLabels() {
    lblHexFileTotal->setText(viewer_->totalLabel);
    lblHexFileTotalPage->setText(viewer_->pageLabel);
    // An empty startLabel falls back to the default caption.
    lblHexFileStart->setText(viewer_->startLabel.isEmpty() ? views::Text::tr("起始行：") : viewer_->startLabel);
}

// Empty errors stay silent, so callers can pass their error text without checking it first.
void StreamFileView::Report(const QString &error) {
    if (!error.isEmpty()) prompts_.Message(error);
}

// Returns at once when the index exists; otherwise it needs the layout first. The index is built
// on the worker, and `idx` receives the result by reference, which is valid because Run joins
// first.
bool StreamFileView::BuildIndex() {
    if (viewer_->IndexBuilt()) return true;
    QString err;
    if (!viewer_->EnsureLayout(err)) {
        Report(err);
        return false;
    }
    stream::IndexResult idx;
    const stream::StreamViewer *v = viewer_.get();
    // The job's JobResult is empty; the outcome travels in `idx`.
    Run(views::Text::tr("正在建立日期索引..."), [&idx, v](const stream::Progress &p) {
        idx = stream::BuildIndex(v->File(), v->CurrentLayout(), p);
        return stream::JobResult{};
    });
    // Not done means cancelled or shortened; only a file that was shortened gets a message.
    if (!idx.done) {
        if (idx.shortened) Report(views::Text::tr("文件已被改短，请重新载入"));
        return false;
    }
    viewer_->AdoptIndex(idx);
    if (idx.anyDated) {
        dtpStart->setDate(viewer_->dateFrom);
        dtpEnd->setDate(viewer_->dateTo);
    }
    ShowLabels();
    return true;
}

// The counters and flags are atomics because the worker writes them while the GUI thread reads
// them. The progress callback returns false once cancel is set, which tells the job to stop.
// `total` is clamped to at least 1, so the poll never divides by zero: done 250 of 1000 shows 250
// permille, and a total of 0 counts as 1.
stream::JobResult StreamFileView::Run(const QString &label,
                                      const std::function<stream::JobResult(const stream::Progress &)> &job) {
    std::atomic<qint64> done{0}, total{1};
    std::atomic<bool> cancel{false}, finished{false};
    stream::JobResult result;
    const stream::Progress progress = [&](qint64 d, qint64 t) {
        done = d;
        total = std::max<qint64>(1, t);
        return !cancel.load();
    };
    std::thread worker([&] {
        result = job(progress);
        finished = true;
    });
    QProgressDialog dlg(label, views::Text::tr("取消"), 0, 1000, this);
    dlg.setWindowModality(Qt::WindowModal);
    // Short jobs finish before 300 ms and never show the dialog.
    dlg.setMinimumDuration(300);
    QTimer poll;
    // Every 50 ms the value is updated, and the dialog is accepted once the worker has finished.
    connect(&poll, &QTimer::timeout, &dlg, [&] {
        dlg.setValue(static_cast<int>(1000.0 * static_cast<double>(done) / static_cast<double>(total.load())));
        if (finished) dlg.accept();
    });
    connect(&dlg, &QProgressDialog::canceled, &dlg, [&] { cancel = true; });
    poll.start(50);
    // A job that finished before this point skips the dialog. Otherwise exec runs a nested event
    // loop until the dialog is accepted or cancelled.
    if (!finished) dlg.exec();
    cancel = cancel || dlg.wasCanceled();
    // The worker refers to locals of this call, so it must be joined before they go out of scope.
    worker.join();
    return result;
}

// The list follows the layout's field order, so `visible` lines up index by index with l.fields.
// Cancel returns false and leaves both outputs untouched.
bool StreamFileView::ChooseFields(std::vector<bool> &visible, bool &remember) {
    const stream::Layout &l = viewer_->CurrentLayout();
    QDialog dlg(this);
    dlg.setWindowTitle(views::Text::tr("选择通道"));
    auto *v = new QVBoxLayout(&dlg);
    auto *list = new QListWidget;
    ui::KeepText(list);  // the layout's field names
    for (const stream::Field &f : l.fields) {
        auto *item = new QListWidgetItem(f.name, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(f.visible ? Qt::Checked : Qt::Unchecked);
    }
    v->addWidget(list);
    // Showing a file never changes the layout workbook unless asked here.
    auto *keep = new QCheckBox(views::Text::tr("保存到“流文件结构”"));
    keep->setObjectName(QStringLiteral("chkKeepVisible"));
    v->addWidget(keep);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted) return false;
    remember = keep->isChecked();
    visible.clear();
    for (int i = 0; i < list->count(); ++i) visible.push_back(list->item(i)->checkState() == Qt::Checked);
    return true;
}

// A cancelled field dialog keeps the current visibility and still goes on to the file prompt. A
// date-range save needs the index and stops if it cannot be built.
void StreamFileView::SaveClick() {
    if (viewer_->Count() <= 0) return;
    std::vector<bool> visible;
    bool remember = false;
    if (ChooseFields(visible, remember)) {
        QString err;
        if (!viewer_->ApplyVisibility(visible, remember, err)) Report(err);
    }
    const QString path = prompts_.SaveFile(QStringLiteral("txt|*.txt"), QString(), QStringLiteral("txt"));
    if (path.isEmpty()) return;
    stream::SaveRange range;
    if (rbHexdata->isChecked()) {
        if (!BuildIndex()) return;
        range.byDate = true;
        range.from = dtpStart->date();
        range.to = dtpEnd->date();
    }
    const stream::StreamViewer *v = viewer_.get();
    // `path` and `range` are captured by reference, which is valid because Run joins before
    // returning.
    const stream::JobResult r = Run(views::Text::tr("正在保存..."), [&, v](const stream::Progress &p) {
        return stream::ExportText(v->File(), v->CurrentLayout(), path, range, v->Index(), p);
    });
    // A cancel is said too: the user must know no file was left.
    prompts_.Message(r.message);
}

// Any declined prompt ends the action silently. The layout is read fresh from configDir_ for the
// chosen sheet, not taken from the viewer's cache.
void StreamFileView::ConvertClick() {
    if (!prompts_.Confirm(views::Text::tr("反编前请选择正确的配置表，是否开始？"))) return;
    const QString source = prompts_.OpenFile(QStringLiteral("txt|*.txt|xlsx|*.xlsx|xls|*.xls|*|*.*"));
    if (source.isEmpty()) return;
    const QString target = prompts_.SaveFile(QStringLiteral("HIS|*.HIS"), QString(), QStringLiteral("HIS"));
    if (target.isEmpty()) return;
    SyncSheet();
    const stream::LayoutResult l = stream::ReadLayout(configDir_, viewer_->sheet);
    if (!l.ok) {
        Report(l.error);
        return;
    }
    const stream::JobResult r = Run(views::Text::tr("正在转换..."), [&](const stream::Progress &p) {
        return stream::ConvertBack(l.layout, source, target, p);
    });
    prompts_.Message(r.message);
}

}  // namespace console
