/*
 * Answers the program's prompts with modal Qt dialogs parented to parent_: messages, yes/no
 * questions, open and save file pickers, and one line of text input. Each call blocks until its
 * dialog closes, and the file filters pass through QtFileFilter before they reach QFileDialog.
 */
#include "ui/qtprompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace ui {

void QtPrompts::Message(const QString &text, const QString &caption, Icon icon) {
    QMessageBox::Icon qi = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::Information: qi = QMessageBox::Information; break;
    case Icon::Warning: qi = QMessageBox::Warning; break;
    case Icon::Error: qi = QMessageBox::Critical; break;
    case Icon::Question: qi = QMessageBox::Question; break;
    // Icon::None keeps NoIcon.
    case Icon::None: break;
    }
    // A box without a caption carries the application's title.
    QMessageBox box(qi, caption.isEmpty() ? QCoreApplication::applicationName() : caption, text, QMessageBox::Ok,
                    parent_);
    box.exec();
}

bool QtPrompts::Confirm(const QString &text, const QString &caption) {
    // Unlike Message, an empty caption stays empty; only Yes gives true, so closing the box counts
    // as No.
    return QMessageBox::question(parent_, caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtPrompts::OpenFile(const QString &filter, const QString &dir) {
    return QFileDialog::getOpenFileName(parent_, QString(), dir, QtFileFilter(filter));
}

QString QtPrompts::SaveFile(const QString &filter, const QString &dir, const QString &defaultSuffix) {
    QFileDialog dlg(parent_, QString(), dir, QtFileFilter(filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!defaultSuffix.isEmpty()) dlg.setDefaultSuffix(defaultSuffix);
    // Cancelling, or accepting with nothing selected, gives an empty string, which callers test
    // for.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().first();
}

bool QtPrompts::Input(const QString &caption, const QString &prompt, QString &value) {
    bool ok = false;
    QString v = QInputDialog::getText(parent_, caption, prompt, QLineEdit::Normal, value, &ok);
    // value supplies the starting text and is overwritten only on OK, so a cancel leaves it as it
    // was.
    if (ok) value = v;
    return ok;
}

}  // namespace ui
