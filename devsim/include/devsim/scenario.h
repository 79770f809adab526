// Scenario files: an ini file that sets a device's state, timers and faults.
// See scenarios/collector.ini for every key.
#pragma once
#include <string>

#include "devsim/hv27.h"
#include "devsim/qel.h"

namespace devsim {

// Each returns false with a message naming the file, section and key.
bool LoadQelScenario(const std::string &path, QelDevice &device, int64_t nowMs, std::string *error);
bool LoadHv27Scenario(const std::string &path, Hv27Device &device, int64_t nowMs, std::string *error);

}  // namespace devsim
