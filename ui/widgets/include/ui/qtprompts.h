// Prompts as Qt message boxes and dialogs.
#pragma once
#include "ui/prompts.h"

// A forward declaration is enough, because only a pointer to the widget is held.
class QWidget;

namespace ui {

// Implements IPrompts with Qt message boxes and dialogs. The widget in parent_ starts null by
// default and can be swapped with SetParent without rebuilding the object.
class QtPrompts : public IPrompts {
public:
    explicit QtPrompts(QWidget *parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget *parent) { parent_ = parent; }
    void Message(const QString &text, const QString &caption = QString(), Icon icon = Icon::None) override;
    bool Confirm(const QString &text, const QString &caption = QString()) override;
    QString OpenFile(const QString &filter, const QString &dir = QString()) override;
    QString SaveFile(const QString &filter, const QString &dir = QString(), const QString &defaultSuffix = QString()) override;
    bool Input(const QString &caption, const QString &prompt, QString &value) override;

private:
    QWidget *parent_;
};

}  // namespace ui
