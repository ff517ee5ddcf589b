#include "cli/CliCommands.h"
#include "cli/CliCommon.h"

namespace cli {

void RunInfo(const TInfoOptions&, std::ostream&, std::ostream&) {
    throw ECli("info: not available yet");
}
void RunSimulate(const TSimulateOptions&, std::ostream&, std::ostream&) {
    throw ECli("simulate: not available yet");
}

} // namespace cli
