/*
 * Shows a step name from the scripts in the interface language through Qt's translation system,
 * under the context console::StepNames. QT_TRANSLATE_NOOP yields its text unchanged, so the array
 * only lists the names where the translation tools can find them, and nothing reads it at run
 * time. ShownStepName then looks each name up by its source text.
 */
#include "stepnames.h"

#include <QCoreApplication>

namespace console {

namespace {

// Listed for the translation files; the scripts spell them where they are built.
[[maybe_unused]] const char *const kStepNames[] = {
    QT_TRANSLATE_NOOP("console::StepNames", "CDMA通信口连接方式设置"),
    QT_TRANSLATE_NOOP("console::StepNames", "下载配置表"),
    QT_TRANSLATE_NOOP("console::StepNames", "串口状态转换"),
    QT_TRANSLATE_NOOP("console::StepNames", "块下载配置表"),
    QT_TRANSLATE_NOOP("console::StepNames", "块获取配置表"),
    QT_TRANSLATE_NOOP("console::StepNames", "统一配置参数"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取INT型参数"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取Ulong型参数"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取告警状态"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取定点数模拟量数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取开关量状态"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取次命令数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取用电量管理单元的交流数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取用电量管理单元的直流和环境数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取统一配置参数"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取综合主机的交流数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取综合主机的历史交流数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取综合主机的直流和环境数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取综合主机的综合数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取综合数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取配置表"),
    QT_TRANSLATE_NOOP("console::StepNames", "设置Char型命令"),
    QT_TRANSLATE_NOOP("console::StepNames", "设置字符串命令"),
    QT_TRANSLATE_NOOP("console::StepNames", "读取开关量输入输出联动"),
    QT_TRANSLATE_NOOP("console::StepNames", "配置INT型参数"),
    QT_TRANSLATE_NOOP("console::StepNames", "配置Ulong型参数"),
    QT_TRANSLATE_NOOP("console::StepNames", "配置开关量输入输出联动"),
    QT_TRANSLATE_NOOP("console::StepNames", "获历史数据"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取模拟量"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取地址"),
    QT_TRANSLATE_NOOP("console::StepNames", "获取时间"),
    // The deployment page's default commands.
    QT_TRANSLATE_NOOP("console::StepNames", "获取主机地址"),
    QT_TRANSLATE_NOOP("console::StepNames", "设置主机地址"),
    QT_TRANSLATE_NOOP("console::StepNames", "配置表"),
    QT_TRANSLATE_NOOP("console::StepNames", "块配置表"),
    QT_TRANSLATE_NOOP("console::StepNames", "设成系统时间"),
};

}  // namespace

// An empty name is returned as it is, without a lookup.
QString ShownStepName(const QString &name) {
    if (name.isEmpty()) return name;
    // translate takes the source text as UTF-8 bytes, so the name is converted first. A name with
    // no translation, such as one a user typed, comes back as its own source text.
    const QByteArray key = name.toUtf8();
    return QCoreApplication::translate("console::StepNames", key.constData());
}

}  // namespace console
