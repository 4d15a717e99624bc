// Small pieces of the ensemble CSV files: numbers with nine significant digits ("nan"
// where a value is not defined) and fields quoted when they hold a comma or a quote.
#pragma once

#include <string>
#include <string_view>

namespace mc {

void appendNumber(std::string& out, double v);
void appendField(std::string& out, std::string_view text);

}  // namespace mc
