#include "cli/Cli.h"

#include <CLI/CLI.hpp>
#include <ostream>

namespace cli {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"quantello: conjoint market simulations in batch"};
    app.require_subcommand(1);
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err);
    }
    return 0;
}

} // namespace cli
