// User prompts behind an interface, so window logic runs in tests with
// scripted answers.
#pragma once
#include <QString>
#include <QStringList>

namespace ui {

enum class Icon { None, Information, Warning, Error, Question };

class IPrompts {
public:
    virtual ~IPrompts() = default;
    virtual void Message(const QString &text, const QString &caption = QString(), Icon icon = Icon::None) = 0;
    // Yes/No; true for yes.
    virtual bool Confirm(const QString &text, const QString &caption = QString()) = 0;
    // Filters are written "text|pattern|text|pattern". Empty result: cancelled.
    virtual QString OpenFile(const QString &filter, const QString &dir = QString()) = 0;
    virtual QString SaveFile(const QString &filter, const QString &dir = QString(),
                             const QString &defaultSuffix = QString()) = 0;
    // False when cancelled; value holds the default on entry.
    virtual bool Input(const QString &caption, const QString &prompt, QString &value) = 0;
};

// "dll *.dll|*.dll" -> "dll *.dll (*.dll)"; pairs joined with ";;".
QString QtFileFilter(const QString &pipeFilter);

}  // namespace ui
