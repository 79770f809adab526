/*
 * Lays out the control-test dialog over a TFrmControlTest that it owns. Line edits start from the
 * logic's public string fields and write every change back into them. The buttons call
 * TestConnect, ReadControl and SetReadControl, and a MemoBinder shows the logic's memo in a text
 * box. With no appDir given, the user folder from ui::Folders is used.
 */
#include "controltestwindow.h"
#include "ui/memobinder.h"
#include "ui/programfolders.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace bench {

TFrmControlTestWindow::TFrmControlTestWindow(TDllAgents *agent, ui::IPrompts *prompts, QWidget *parent,
                                             const QString &appDir)
    : QDialog(parent),
      logic_(std::make_unique<TFrmControlTest>(agent, prompts,
                                               appDir.isEmpty() ? ui::Folders().user : appDir)) {
    setWindowTitle(tr("测试控制生成器"));
    TFrmControlTest *l = logic_.get();
    // The edit keeps a reference to the field, so each keystroke updates the logic's string
    // directly. The commands read these fields when clicked.
    auto edit = [](QString &field) {
        auto *e = new QLineEdit(field);
        QObject::connect(e, &QLineEdit::textChanged, e, [&field](const QString &t) { field = t; });
        return e;
    };
    auto *v = new QVBoxLayout(this);
    auto *db = new QGroupBox(tr("测试数据库"));
    auto *df = new QFormLayout(db);
    df->addRow(tr("服务器名"), edit(l->server));
    df->addRow(tr("数据库名"), edit(l->database));
    df->addRow(tr("用户名"), edit(l->user));
    auto *pw = edit(l->password);
    pw->setEchoMode(QLineEdit::Password);
    df->addRow(tr("密码名"), pw);
    auto *connectButton = new QPushButton(tr("测试连接"));
    connect(connectButton, &QPushButton::clicked, this, [l] { l->TestConnect(); });
    df->addRow(connectButton);
    v->addWidget(db);

    auto *nums = new QFormLayout;
    nums->addRow(QStringLiteral("SpUnitID"), edit(l->spUnitId));
    nums->addRow(QStringLiteral("ACodeNo"), edit(l->aCodeNo));
    nums->addRow(tr("通道数"), edit(l->channelCount));
    v->addLayout(nums);

    auto *h = new QHBoxLayout;
    auto *read = new QPushButton(tr("读控制命令"));
    auto *set = new QPushButton(tr("设置读控制"));
    set->setToolTip(tr("SpUnitID、ACodeNo 不使用；通道数为队列号，置为已发送(1)"));
    auto *events = new QPushButton(tr("通道事件"));
    connect(read, &QPushButton::clicked, this, [l] { l->ReadControl(); });
    connect(set, &QPushButton::clicked, this, [l] { l->SetReadControl(); });
    for (QPushButton *b : {read, set, events}) h->addWidget(b);
    v->addLayout(h);

    memo_ = new QPlainTextEdit;
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Narrow tab stops: the record's numbers stay together and its frame shows.
    memo_->setTabStopDistance(memo_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);
    new ui::MemoBinder(&l->memo, memo_);
    v->addWidget(memo_, 1);
    resize(720, 520);
}

TFrmControlTestWindow::~TFrmControlTestWindow() = default;

}  // namespace bench
