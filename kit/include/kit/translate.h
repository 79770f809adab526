// Texts of kit that a user reads (a file that cannot be written, a count out
// of range). kit knows no Qt: a program that shows another language installs
// a translator here (the Qt side does so with its language); without one the
// Chinese text stands. The translation tools find the texts by the call
// kit::translate("kit::Context", "中文").
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Marks a text for the translation tools where it is only named (a table of
// constant texts); the Qt side translates it when it shows it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace kit {

// context and text are the marked literals; the result in the user's language.
using TextTranslator = std::string (*)(const char *context, const char *text);
void SetTextTranslator(TextTranslator translator);
std::string translate(const char *context, const char *text);

// "%1".."%9" in pattern replaced by args in order, in one pass (an argument
// holding "%2" stays as it is).
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kit
