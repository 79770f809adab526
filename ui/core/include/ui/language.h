// The interface language. Chinese is the source language of every text, so
// it needs no translation file and stays byte-exact; English comes from the
// .qm files under <resources>/translations. Files the programs write (logs,
// exports, ini files) keep their Chinese names and keys in either language.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class Language { Chinese, English };

// "zh", "en" (and "zh_CN", "en_US", any case); nullopt for anything else.
std::optional<Language> ParseLanguage(const QString &code);
QString LanguageCode(Language lang);

// The choice shared by the three programs, kept in
// ~/.config/montools/language.conf. Chinese when none was made.
Language RememberedLanguage();
void RememberLanguage(Language lang);

// "--lang X" or "--lang=X" among the arguments. `error` tells a bad value.
struct LanguageArgument {
    std::optional<Language> lang;
    QString error;
};
LanguageArgument LanguageFromArguments(int argc, char **argv);

// The language of this run: the command line wins over the remembered one.
// A bad --lang value is reported on stderr and the remembered one is used.
Language ChooseLanguage(int argc, char **argv, const char *program);

// Installs the translators of `lang` on the application: for English every
// *_en.qm in `folder`, for Chinese Qt's own Chinese texts (file dialogs,
// standard buttons). Returns one line per problem; the program goes on.
QStringList InstallLanguage(QCoreApplication &app, Language lang, const QString &folder);
// The folder of the .qm files beside the other shipped files.
QString TranslationsFolder();
// What InstallLanguage last installed (Chinese before any).
Language CurrentLanguage();

// Switching the language of a running window means starting the program
// again: its pages are built in the language of the start. The menu asks
// for it; main() does it once the window and the application are gone, so
// the new run finds the serial port free and the settings saved.
void RequestRestart(bool on = true);
bool RestartRequested();
// The arguments of a run (the program first) without --lang, so the
// remembered choice applies.
std::vector<std::string> ArgumentsWithoutLanguage(std::vector<std::string> args);
// When a restart was asked: replaces this process by the program again with
// args as above (taken before QApplication, which removes its own). Returns
// rc when none was asked, or the exec failed (said on stderr).
int RestartIfRequested(int rc, const std::vector<std::string> &args);

}  // namespace ui
