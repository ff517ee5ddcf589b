#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs the command-line tool with the given arguments (without the program name), writing to the
// given streams; returns the process exit code. Tests call it in process.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace cli
