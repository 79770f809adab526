// User prompts behind an interface, so window logic runs in tests with
// scripted answers.
#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

class QWidget;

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

// For tests: answers come from queues (empty queue: No / cancel) and every
// prompt is recorded.
class ScriptedPrompts : public IPrompts {
public:
    struct Shown {
        QString kind;  // "message", "confirm", "open", "save", "input"
        QString text;
        QString caption;
        Icon icon = Icon::None;
    };

    void Message(const QString &text, const QString &caption = QString(), Icon icon = Icon::None) override {
        shown.push_back({"message", text, caption, icon});
    }
    bool Confirm(const QString &text, const QString &caption = QString()) override {
        shown.push_back({"confirm", text, caption, Icon::Question});
        return Pop(confirms, false);
    }
    QString OpenFile(const QString &filter, const QString & = QString()) override {
        shown.push_back({"open", filter, QString(), Icon::None});
        return Pop(files, QString());
    }
    QString SaveFile(const QString &filter, const QString & = QString(), const QString & = QString()) override {
        shown.push_back({"save", filter, QString(), Icon::None});
        return Pop(files, QString());
    }
    bool Input(const QString &caption, const QString &prompt, QString &value) override {
        shown.push_back({"input", prompt, caption, Icon::None});
        if (inputs.empty()) return false;
        const bool given = inputs.front().has_value();
        if (given) value = *inputs.front();
        inputs.pop_front();
        return given;
    }

    // Texts of the message boxes shown, in order.
    QStringList Messages() const {
        QStringList out;
        for (const Shown &s : shown)
            if (s.kind == "message") out << s.text;
        return out;
    }

    std::deque<bool> confirms;
    std::deque<QString> files;  // open and save dialogs share the queue
    std::deque<std::optional<QString>> inputs;
    std::vector<Shown> shown;

private:
    template <class T>
    static T Pop(std::deque<T> &q, T def) {
        if (q.empty()) return def;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

}  // namespace ui
