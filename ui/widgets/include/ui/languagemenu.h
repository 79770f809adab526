// The language menu of the three windows and the check that a window shown
// in English holds no Chinese text.
#pragma once
#include <QString>
#include <QStringList>

#include "ui/language.h"

class QMenuBar;
class QMenu;
class QObject;
class QWidget;

namespace ui {

// Widgets and actions whose text is data, or a language's own name, carry
// this property set to true and are left alone by ChineseTextsIn.
inline constexpr const char *kKeepText = "monKeepText";
void KeepText(QObject *o);

// Adds "语言" with "中文" and "English" to the bar; the current language is
// ticked. A choice is remembered and applies from the next start; the user
// may restart at once (the program's main() must end through
// RestartIfRequested).
QMenu *AddLanguageMenu(QMenuBar *bar);
// Closes the window for a restart; false (and no restart) when it refused
// to close.
bool RestartWindow(QWidget *window);

// True when the text holds a CJK character.
bool HasChinese(const QString &text);

// Every text a user can see in the tree under root (titles, labels, buttons,
// tabs, combo items, placeholders, tool tips, headers, menus and their
// actions) that still holds Chinese; one "Class objectName: text" per text.
QStringList ChineseTextsIn(QWidget *root);

}  // namespace ui
