/*
 * Chooses and installs the interface language of the Qt programs. A --lang argument wins over the
 * choice remembered in QSettings, and Chinese is the default. InstallLanguage loads Qt's Chinese
 * translation, or every *_en.qm of the translations folder for English, and sends kit's texts
 * through QCoreApplication::translate. A change of language is applied by RequestRestart:
 * RestartIfRequested then executes the program again without its --lang arguments, so the
 * remembered choice takes over.
 */
#include "ui/language.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "kit/translate.h"
#include "ui/programfolders.h"

namespace ui {
namespace {

// Set by InstallLanguage and returned by CurrentLanguage.
Language current = Language::Chinese;

// kit's texts (a file that cannot be written ...) in the language installed.
std::string KitText(const char *context, const char *text) {
    return QCoreApplication::translate(context, text).toStdString();
}

// Fixed organisation and application names, so every program using it shares one remembered
// language.
QSettings LanguageSettings() { return QSettings(QStringLiteral("montools"), QStringLiteral("language")); }

}  // namespace

std::optional<Language> ParseLanguage(const QString &code) {
    // Case and surrounding blanks are ignored: "ZH_CN" and " en-US " both match, anything else
    // gives nullopt.
    const QString c = code.trimmed().toLower();
    if (c == QLatin1String("zh") || c.startsWith(QLatin1String("zh_")) || c.startsWith(QLatin1String("zh-")))
        return Language::Chinese;
    if (c == QLatin1String("en") || c.startsWith(QLatin1String("en_")) || c.startsWith(QLatin1String("en-")))
        return Language::English;
    return std::nullopt;
}

QString LanguageCode(Language lang) { return lang == Language::English ? QStringLiteral("en") : QStringLiteral("zh"); }

Language RememberedLanguage() {
    // A missing or unknown stored value falls back to Chinese.
    return ParseLanguage(LanguageSettings().value(QStringLiteral("language")).toString()).value_or(Language::Chinese);
}

void RememberLanguage(Language lang) {
    QSettings s = LanguageSettings();
    s.setValue(QStringLiteral("language"), LanguageCode(lang));
    // Written at once, so a restart right after reads the new choice.
    s.sync();
}

LanguageArgument LanguageFromArguments(int argc, char **argv) {
    LanguageArgument out;
    // Every --lang is handled and the last one wins, errors included: "--lang fr --lang en" ends
    // as English with no error.
    for (int i = 1; i < argc; ++i) {
        QString value;
        if (std::strcmp(argv[i], "--lang") == 0) {
            // A trailing --lang with no value stops the scan with an error and keeps any language
            // found earlier.
            if (i + 1 >= argc) {
                out.error = QStringLiteral("--lang 需要 en 或 zh");
                return out;
            }
            value = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(argv[i], "--lang=", 7) == 0) {
            value = QString::fromLocal8Bit(argv[i] + 7);
        } else {
            continue;
        }
        out.lang = ParseLanguage(value);
        out.error = out.lang ? QString() : QStringLiteral("--lang 只接受 en 或 zh，而不是“%1”").arg(value);
    }
    return out;
}

namespace {
bool restartRequested = false;
}

void RequestRestart(bool on) { restartRequested = on; }
bool RestartRequested() { return restartRequested; }

std::vector<std::string> ArgumentsWithoutLanguage(std::vector<std::string> args) {
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        // Index 0, the program path, is always kept.
        if (i > 0 && args[i] == "--lang") {
            // The value is skipped too; a trailing --lang without one is simply dropped.
            ++i;  // and its value
            continue;
        }
        if (i > 0 && args[i].rfind("--lang=", 0) == 0) continue;
        out.push_back(std::move(args[i]));
    }
    return out;
}

int RestartIfRequested(int rc, const std::vector<std::string> &args) {
    // Without a request, or without arguments to run again, the exit code passes through
    // unchanged.
    if (!restartRequested || args.empty()) return rc;
    std::vector<std::string> again = ArgumentsWithoutLanguage(args);
    std::vector<char *> raw;
    // raw points into again, which must stay alive until execv.
    for (std::string &a : again) raw.push_back(a.data());
    raw.push_back(nullptr);
    // Flushed now because execv discards unwritten stdio buffers.
    std::fflush(nullptr);
    // The real path, so the process keeps its name in ps and top.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no terminator, hence the spare byte kept in the size.
    if (n > 0) self[n] = '\0';
    ::execv(n > 0 ? self : "/proc/self/exe", raw.data());
    // Reached only when execv failed; the program then ends with its own exit code.
    std::fprintf(stderr, "%s: 无法重新启动 (cannot restart): %s\n", args[0].c_str(), std::strerror(errno));
    return rc;
}

Language ChooseLanguage(int argc, char **argv, const char *program) {
    const LanguageArgument arg = LanguageFromArguments(argc, argv);
    if (!arg.error.isEmpty()) std::fprintf(stderr, "%s: %s\n", program, arg.error.toUtf8().constData());
    // A bad argument is reported, and the remembered language is used instead.
    return arg.lang.value_or(RememberedLanguage());
}

QStringList InstallLanguage(QCoreApplication &app, Language lang, const QString &folder) {
    QStringList problems;
    current = lang;
    kit::SetTextTranslator(&KitText);
    if (lang == Language::Chinese) {
        const QLocale system = QLocale::system();
        const QLocale chinese =
            system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China);
        // Owned by app, so the translator lives as long as the application.
        auto *t = new QTranslator(&app);
        if (t->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(t);
        else
            problems << QStringLiteral("未找到 Qt 的中文翻译（软件包 qt6-translations-l10n），对话框按钮将显示英文");
        // For Chinese no *_en.qm is loaded, so the programs' source texts are shown as they are.
        return problems;
    }
    // Qt's own texts are English without a translator.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*_en.qm")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        problems << QStringLiteral("No English translation found in %1; the interface stays Chinese.").arg(folder);
    for (const QString &f : files) {
        auto *t = new QTranslator(&app);
        if (t->load(QDir(folder).filePath(f)))
            QCoreApplication::installTranslator(t);
        else
            problems << QStringLiteral("Translation file %1 could not be read.").arg(QDir(folder).filePath(f));
    }
    return problems;
}

// The translations live in the read-only resources folder.
QString TranslationsFolder() { return QDir(Folders().resources).filePath(QStringLiteral("translations")); }

Language CurrentLanguage() { return current; }

}  // namespace ui
