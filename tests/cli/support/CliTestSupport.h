#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

// Helpers of the command-line tests: running the tool in process, temporary folders, the golden
// samples and the demo study, and comparing JSON with a numeric tolerance.
namespace clitest {

struct TRun {
    int FCode = 0;
    std::string FOut;
    std::string FErr;
};

// cli::RunCli with captured output (inline, so that programs without the rest of these helpers, the
// window tests among them, can run the tool too).
inline TRun RunTool(const std::vector<std::string>& AArgs) {
    std::ostringstream out;
    std::ostringstream err;
    TRun run;
    run.FCode = cli::RunCli(AArgs, out, err);
    run.FOut = out.str();
    run.FErr = err.str();
    return run;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::string File(const std::string& AName) const { return (FPath / AName).string(); }

private:
    std::filesystem::path FPath;
};

// The golden samples folder, or empty when the shared folder is absent on this machine.
std::filesystem::path GoldenDir();
// Copies the golden files into ADir (the .zwn must sit beside the .ztw).
void CopyGolden(const std::filesystem::path& ADir);

// samples/demo of the source tree.
std::filesystem::path DemoSourceDir();
// Builds the demo project into ADir/demo.ztw and packs its side files beside it (demo.zwn,
// demo.zwa, demo.zwp); returns the container path. Fails the test on any error.
std::string BuildDemo(const std::filesystem::path& ADir);

std::string ReadText(const std::filesystem::path& APath);
void WriteText(const std::filesystem::path& APath, const std::string& AText);

// Expects AActual to equal AExpected: same keys in the same order, same array lengths, equal texts,
// booleans and nulls, numbers within a relative tolerance of 1e-12. Failures name the JSON path.
void ExpectJsonNear(const nlohmann::ordered_json& AActual, const nlohmann::ordered_json& AExpected,
                    const std::string& APath = "$");

// Number of lines of a text ending in a line break.
int LineCount(const std::string& AText);

} // namespace clitest
