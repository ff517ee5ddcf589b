#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yac {

// The library's word catalogues, compiled into the program as INI text, one per language id.
std::string_view CatalogueTextPL();
std::string_view CatalogueTextEN();
// ("pl", Polish text), ("en", English text).
std::vector<std::pair<std::string, std::string_view>> LibCatalogues();

} // namespace yac
