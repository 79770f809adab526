// Widgets of "测试控制生成器"; the logic is TFrmControlTest.
#pragma once
#include <QDialog>
#include <memory>

#include "controltest.h"

class QPlainTextEdit;

namespace bench {

class TFrmControlTestWindow : public QDialog {
    Q_OBJECT
public:
    // appDir: where data/ is; empty for the program's folder.
    TFrmControlTestWindow(TDllAgents *agent, ui::IPrompts *prompts, QWidget *parent = nullptr,
                          const QString &appDir = QString());
    ~TFrmControlTestWindow() override;
    TFrmControlTest &Logic() { return *logic_; }

private:
    std::unique_ptr<TFrmControlTest> logic_;
    QPlainTextEdit *memo_ = nullptr;
};

}  // namespace bench
