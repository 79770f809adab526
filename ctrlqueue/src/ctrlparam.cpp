/*
 * Turns the CtrlParam text of a queue row into a CtrlParam, or nullopt when any field fails to
 * read. ParseCtrlParam cuts the text at commas into at most seven fields and pads it to seven with
 * empty ones. Fields 1 and 2 are read with WholeNumber; fields 1–3 and 5–7 are read with Decimal.
 * Both readers trim spaces, tabs and line ends and accept one leading plus.
 */
#include "ctrlparam.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace ctrlqueue::detail {
namespace {

std::string_view Trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<long long> WholeNumber(std::string_view s) {
    s = Trim(s);
    // from_chars takes no leading plus, so one is stripped here; "++5" still fails, and a lone "+"
    // fails at the empty check.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Locale-independent, so a host that sets a decimal comma changes nothing.
std::optional<double> Decimal(std::string_view s) {
    s = Trim(s);
    if (s.empty()) return 0.0;
    if (s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0;
    // Fixed format stops at an exponent, so "1e999" reads only "1" and fails the end check; "inf"
    // and "nan" are refused by the finiteness test.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<CtrlParam> ParseCtrlParam(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // A trailing comma ends the loop without adding an empty field, and text after the seventh
    // comma is never cut into fields.
    while (start < text.size() && fields.size() < 7) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // Missing fields become empty views, so "101,2000" reads with fields 3 to 7 as 0.
    fields.resize(7);

    CtrlParam p;
    auto channel = WholeNumber(fields[0]);
    auto command = WholeNumber(fields[1]);
    if (!channel || !command || *command < -32768 || *command > 32767) return std::nullopt;
    p.channel = *channel;
    p.command = static_cast<int>(*command);
    // field[0] stays 0, and field[1] and field[2] also hold channel and command as decimals.
    for (int i = 1; i <= 7; ++i) {
        if (i == 4) continue;  // read by neither library
        auto v = Decimal(fields[i - 1]);
        if (!v) return std::nullopt;
        p.field[i] = *v;
    }
    return p;
}

}  // namespace ctrlqueue::detail
