// The interface language. Chinese is the source language of every text, so
// it needs no translation file and stays byte-exact; English comes from the
// .qm files under <resources>/translations. Files the programs write (logs,
// exports, ini files) keep their Chinese names and keys in either language.
#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <optional>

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

}  // namespace ui
