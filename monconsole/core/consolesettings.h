// What the console remembers between runs ("montools/monconsole" in the
// user's settings): the link and address boxes, and the folder each kind
// of file dialog was last left in. The command line overrides them.
#pragma once
#include <QString>

#include "consolestate.h"
#include "ui/prompts.h"

class QSettings;

namespace console {

// The boxes the user left: port, baud, check mode, data and stop bits,
// address, IP, TCP port and the interval box. Keys missing keep the box.
void LoadBoxes(const QSettings &settings, Boxes &boxes);
void SaveBoxes(QSettings &settings, const Boxes &boxes);
// The port remembered; empty when none was.
QString RememberedPort(const QSettings &settings);

// File dialogs open where the same kind of dialog (open or save, and its
// file types) was last used; the folder passed in is only the first
// default, and a file name proposed with it is kept. Everything else goes
// through unchanged.
class RememberedFolders : public ui::IPrompts {
public:
    RememberedFolders(ui::IPrompts &inner, QSettings *settings) : inner_(inner), settings_(settings) {}

    void Message(const QString &text, const QString &caption, ui::Icon icon) override {
        inner_.Message(text, caption, icon);
    }
    bool Confirm(const QString &text, const QString &caption) override { return inner_.Confirm(text, caption); }
    QString OpenFile(const QString &filter, const QString &dir) override;
    QString SaveFile(const QString &filter, const QString &dir, const QString &defaultSuffix) override;
    bool Input(const QString &caption, const QString &prompt, QString &value) override {
        return inner_.Input(caption, prompt, value);
    }

    // The settings key of a dialog kind.
    static QString Key(const char *kind, const QString &filter);

private:
    QString Start(const QString &key, const QString &dir) const;
    void Keep(const QString &key, const QString &chosen);

    ui::IPrompts &inner_;
    QSettings *settings_;
};

}  // namespace console
