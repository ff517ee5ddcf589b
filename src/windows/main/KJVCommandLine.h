#pragma once

#include <string>
#include <vector>

// The viewer's command line: `quantello-viewer [PROJECT.ztw]`, --help and --version. It is read before
// the application object exists, so that the answers on the terminal need no display.
namespace kjv {

struct TKJVCommandLine {
    enum class TAction { Run, Help, Version, Error };
    TAction FAction = TAction::Run;
    // The project container to open, as given (empty: the project picker).
    std::string FProjectPath;
    // For Error: what is wrong, one line in the current language.
    std::string FMessage;
};

// AArgs as main() receives them, the program's name first. Options of the Qt toolkit itself (-platform
// NAME, -style NAME, -reverse...) are left for the application object; every other argument starting
// with '-' is an unknown option, unless it follows "--".
TKJVCommandLine ParseCommandLine(const std::vector<std::string>& AArgs);

// The usage text of --help, in the current language, ending with a line break.
std::string CommandLineHelp();

// The exit code of a malformed command line.
inline constexpr int kCommandLineErrorExit = 2;

} // namespace kjv
