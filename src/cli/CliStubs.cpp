/*
 * Every call to RunSimulate throws ECli saying simulate is not available yet.
 */
#include "cli/CliCommands.h"
#include "cli/CliCommon.h"

namespace cli {

void RunSimulate(const TSimulateOptions&, std::ostream&, std::ostream&) {
    throw ECli("simulate: not available yet");
}

} // namespace cli
