/*
 * Builds a separate help window around a QTextBrowser that loads the shipped HTML page, with a
 * back button and a contents button. If the page can't be loaded, the window shows an inline
 * notice naming the expected path instead. FileFor picks the English sibling page only when
 * English is chosen and that file exists. ShowSection scrolls only once a page has loaded, then
 * brings the window to the front.
 */
#include "helpwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace console {

HelpWindow::HelpWindow(const QString &helpFile, QWidget *parent) : QWidget(parent, Qt::Window), file_(helpFile) {
    setWindowTitle(tr("帮助"));
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *back = new QPushButton(tr("后退"));
    auto *home = new QPushButton(tr("目录"));
    bar->addWidget(back);
    bar->addWidget(home);
    bar->addStretch();
    v->addLayout(bar);
    browser_ = new QTextBrowser;
    // Links to other sites go to the desktop; the help itself stays here.
    browser_->setOpenExternalLinks(true);
    v->addWidget(browser_, 1);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    // backwardAvailable fires only when the history changes, so the button must start disabled
    // until the first followed link.
    back->setEnabled(false);
    connect(home, &QPushButton::clicked, this, [this] { ShowSection(QString()); });
    if (QFileInfo(file_).isFile()) {
        browser_->setSource(QUrl::fromLocalFile(QFileInfo(file_).absoluteFilePath()));
        // A file that exists but yields no text counts as not loaded, so the notice below replaces
        // it.
        loaded_ = !browser_->toPlainText().isEmpty();
    }
    if (!loaded_)
        browser_->setHtml(tr("<h2>找不到帮助文件</h2><p>帮助应在：<code>%1</code></p>"
                             "<p>程序安装后该文件随程序提供；请确认它存在并可读。</p>")
                              .arg(file_.toHtmlEscaped()));
    resize(900, 700);
}

QString HelpWindow::EnglishFile(const QString &helpFile) {
    const QFileInfo chinese(helpFile);
    // For example, "Config/帮助/index.html" gives "Config/帮助/index_en.html"; completeBaseName keeps
    // everything before the last dot, so "a.b.html" gives "a.b_en.html".
    return chinese.dir().filePath(chinese.completeBaseName() + QStringLiteral("_en.") + chinese.suffix());
}

QString HelpWindow::FileFor(const QString &helpFile, ui::Language lang) {
    if (lang != ui::Language::English) return helpFile;
    const QString english = EnglishFile(helpFile);
    return QFileInfo(english).isFile() ? english : helpFile;
}

void HelpWindow::ShowSection(const QString &section) {
    if (loaded_) {
        // An empty section means the contents button, which jumps to the top. With no page loaded,
        // the notice is just shown as it is.
        if (section.isEmpty()) browser_->verticalScrollBar()->setValue(0);
        else browser_->scrollToAnchor(section);
    }
    show();
    raise();
    activateWindow();
}

}  // namespace console
