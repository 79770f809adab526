// Frame composition for the Qel commands.
#pragma once
#include <string>

namespace qel {

// The complete frame (CR included) for code. params[0] is the device
// address, params[1..paramCount] the template values; elements past
// paramCount are never read and count as 0. params may be null.
std::string ComposeQelFrame(int code, int paramCount, const double *params);

// D(x): the value with six decimals, trailing zeros and point stripped.
std::string DecimalText(double value);

}  // namespace qel
