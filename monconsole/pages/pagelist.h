// Every page of the console, in the order they attach. A new page is its
// include and its entry here.
#pragma once
#include "acquisition.h"
#include "arming.h"
#include "basicinfo.h"
#include "blocks.h"
#include "channeltables.h"
#include "deploy.h"
#include "history.h"
#include "linkage.h"
#include "pagedescriptor.h"
#include "parameters.h"
#include "special.h"

namespace console {

using ConsolePageTypes = PageTypes<AcquisitionPage, ChannelTablesPage, BasicInfoPage, ParameterPage, LinkagePage,
                                   ArmingPage, SpecialPage, DataBlockPage, RemoteControlPage, DeployPage, HistoryPage>;

}  // namespace console
