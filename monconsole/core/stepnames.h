// The names of the steps the console's pages build ("获取综合数据") are the
// step scripts' own words: scripts, deployment lists and captures keep them.
// The memo shows them in the interface language; a name a user wrote shows
// as written.
#pragma once
#include <QString>

namespace console {

QString ShownStepName(const QString &name);

}  // namespace console
