/*
 * Tests how a language is chosen. Codes are parsed case-insensitively from --lang, given either as
 * a separate argument or with "=". A remembered choice is stored under XDG_CONFIG_HOME and is
 * overridden by the command line. Installing a language also switches Qt's own texts, and
 * installing from a folder without translations reports problems.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "ui/language.h"

namespace {

TEST(Language, CodesAndArguments) {
    const struct {
        const char *code;
        std::optional<ui::Language> lang;
    } codes[] = {{"en", ui::Language::English}, {"EN_us", ui::Language::English}, {"zh", ui::Language::Chinese},
                 {"zh_CN", ui::Language::Chinese}, {"fr", std::nullopt}, {"", std::nullopt}, {"english", std::nullopt}};
    // Any case and a region suffix are accepted; an unknown code, an empty string or a full
    // language name gives no language.
    for (const auto &c : codes) EXPECT_EQ(ui::ParseLanguage(QString::fromLatin1(c.code)), c.lang) << c.code;

    const struct {
        std::vector<const char *> args;
        std::optional<ui::Language> lang;
        bool error;
    } runs[] = {
        {{"p"}, std::nullopt, false},
        {{"p", "--lang", "en"}, ui::Language::English, false},
        {{"p", "--port", "x", "--lang=zh"}, ui::Language::Chinese, false},
        {{"p", "--lang", "de"}, std::nullopt, true},
        {{"p", "--lang"}, std::nullopt, true},
    };
    for (const auto &r : runs) {
        std::vector<char *> argv;
        for (const char *a : r.args) argv.push_back(const_cast<char *>(a));
        // argv is built from string literals through const_cast to match the main() signature. A
        // missing value or an unknown code fills error and gives no language.
        const ui::LanguageArgument got = ui::LanguageFromArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(got.lang, r.lang) << r.args.size();
        EXPECT_EQ(!got.error.isEmpty(), r.error) << got.error.toStdString();
    }
}

TEST(Language, RememberedAcrossRunsAndCommandLineWins) {
    QTemporaryDir home;
    // The config is pointed at an empty temporary folder, so nothing is remembered yet and Chinese
    // comes back as the default.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(ui::RememberedLanguage(), ui::Language::Chinese);
    ui::RememberLanguage(ui::Language::English);
    EXPECT_EQ(ui::RememberedLanguage(), ui::Language::English);
    const char *zh[] = {"p", "--lang", "zh"};
    // zh on the command line beats the remembered English; without --lang the remembered choice is
    // used.
    EXPECT_EQ(ui::ChooseLanguage(3, const_cast<char **>(zh), "p"), ui::Language::Chinese);
    const char *none[] = {"p"};
    EXPECT_EQ(ui::ChooseLanguage(1, const_cast<char **>(none), "p"), ui::Language::English);
}

TEST(Language, EnglishComesFromTheBuiltTranslations) {
    int argc = 1;
    char name[] = "language_test";
    char *argv[] = {name};
    QCoreApplication app(argc, argv);
    // Before any translation is installed, the source text comes back unchanged.
    EXPECT_EQ(QCoreApplication::translate("ui::Language", "语言"), QStringLiteral("语言"));
    const QStringList problems = ui::InstallLanguage(app, ui::Language::English, ui::TranslationsFolder());
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(ui::CurrentLanguage(), ui::Language::English);
    EXPECT_EQ(QCoreApplication::translate("ui::Language", "语言"), QStringLiteral("Language"));

    // Qt's own buttons stay English... (the context in a variable: the
    // text is Qt's, not one for our translation files)
    const char *qt = "QPlatformTheme";
    EXPECT_EQ(QCoreApplication::translate(qt, "Cancel"), QStringLiteral("Cancel"));

    QTemporaryDir empty;
    // A folder without translation files makes InstallLanguage return a non-empty problem list.
    EXPECT_FALSE(ui::InstallLanguage(app, ui::Language::English, empty.path()).isEmpty());

    // ...and follow a Chinese interface.
    EXPECT_TRUE(ui::InstallLanguage(app, ui::Language::Chinese, ui::TranslationsFolder()).isEmpty());
    // The Chinese interface also loads Qt's own translations, so the platform theme's "Cancel"
    // turns into "取消".
    EXPECT_EQ(QCoreApplication::translate(qt, "Cancel"), QStringLiteral("取消"));
}

}  // namespace
