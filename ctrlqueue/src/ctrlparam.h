// Reading the CtrlParam text of a control-queue row.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ctrlqueue::detail {

struct CtrlParam {
    long long channel = 0;           // field 1
    int command = 0;                 // field 2
    std::array<double, 8> field{};   // fields 1..7 as numbers (index = field number)
};

// Fields are separated by commas; the final comma may be missing and fields
// after the seventh are ignored. Channel and command must be whole numbers
// (command within 16 bits, as the record carries it); fields 3, 5, 6 and 7
// are decimal numbers or empty (0); field 4 is read by neither library and
// may hold anything. Anything else: nullopt.
std::optional<CtrlParam> ParseCtrlParam(std::string_view text);

}  // namespace ctrlqueue::detail
