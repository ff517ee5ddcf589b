#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliTestSupport.h"

namespace clitest {

// A suite of tests over the demo project, built once into a temporary folder for the whole suite.
class TDemoSuite : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir() = std::make_unique<TTempDir>();
        Project() = BuildDemo(Dir()->Path());
    }
    static void TearDownTestSuite() { Dir().reset(); }
    static std::unique_ptr<TTempDir>& Dir() {
        static std::unique_ptr<TTempDir> dir;
        return dir;
    }
    static std::string& Project() {
        static std::string project;
        return project;
    }
    // The tool's JSON answer; a failure (non-zero exit or anything on standard error) fails the test.
    static nlohmann::ordered_json RunJson(const std::vector<std::string>& AArgs) {
        const TRun run = RunTool(AArgs);
        EXPECT_EQ(run.FCode, 0) << run.FErr;
        EXPECT_EQ(run.FErr, "");
        return run.FCode == 0 ? nlohmann::ordered_json::parse(run.FOut) : nlohmann::ordered_json();
    }
};

} // namespace clitest
