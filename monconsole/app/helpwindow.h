// The console's help, shown in its own window (no browser needed): the
// shipped HTML page, opened at the section of the page the user is on.
#pragma once
#include <QWidget>

#include "ui/language.h"

class QTextBrowser;

namespace console {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // helpFile: the shipped page (Config/帮助/index.html beside the program).
    explicit HelpWindow(const QString &helpFile, QWidget *parent = nullptr);

    // The page of the language: index_en.html beside the Chinese index.html
    // for English, when it is there; the Chinese page otherwise.
    static QString FileFor(const QString &helpFile, ui::Language lang);
    static QString EnglishFile(const QString &helpFile);

    // Shows the window at the anchor (the top when empty or unknown).
    void ShowSection(const QString &section);
    QTextBrowser *browser() const { return browser_; }
    bool Loaded() const { return loaded_; }

private:
    QTextBrowser *browser_;
    QString file_;
    bool loaded_ = false;
};

}  // namespace console
