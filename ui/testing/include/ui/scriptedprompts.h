// Prompts for tests: scripted answers, every prompt recorded.
#pragma once
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "ui/prompts.h"

namespace ui {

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
