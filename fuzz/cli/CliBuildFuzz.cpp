// The build description and respondent table of `quantello build`: the input is the JSON text, a
// NUL byte and the CSV text. Any input is either built (and read back by the loader) or refused
// with a message; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/CliBuild.h"
#include "cli/CliCommon.h"
#include "xr/XRDialogs.h"
#include "yac/YACClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    static const bool quiet = [] {
        xr::SetDialogs(std::make_unique<xr::TXRScriptedDialogs>());
        return true;
    }();
    (void)quiet;
    const std::string_view input(reinterpret_cast<const char*>(AData), AData == nullptr ? 0 : ASize);
    const std::size_t split = input.find('\0');
    const std::string_view json = input.substr(0, split);
    const std::string csv(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    try {
        (void)cli::BuildProjectBlocksFromText(json, csv, "/nonexistent-quantello-fuzz", 2);
    } catch (const cli::ECli&) {
    } catch (const yac::EYAC&) {
    }
    return 0;
}
