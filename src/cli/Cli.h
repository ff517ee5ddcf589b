#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs the command-line tool with the given arguments (without the program name), writing to the
// given streams; returns the process exit code. Tests call it in process.
//
// Subcommands: info, simulate, build, unpack, pack (README.md, "Command line"). Results go to AOut
// (JSON for info and simulate); every failure is one line "quantello: <message>" on AErr and a
// non-zero exit code: 1 for a refused input or a failed operation, 2 for a malformed command line.
int RunCli(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr);

} // namespace cli
