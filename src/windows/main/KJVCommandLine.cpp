/*
 * Turns main()'s arguments into one action (run, help, version or error) and at most one project
 * path. Arguments are walked from index 1. Anything not starting with '-', a lone "-", and
 * everything after "--" counts as a path. "--help", "-h" and "--version" end the walk at once.
 * Every other dash argument must be one of the toolkit's options in kQtOptions; it is skipped
 * here, together with its value, and left for the application object. Errors come back as a single
 * bilingual line built by Fail.
 */
#include "windows/main/KJVCommandLine.h"

#include <string_view>

#include "windows/common/KJVDialogs.h"

namespace kjv {
namespace {

// The toolkit's own options (QGuiApplication, QApplication and the X11 platform), with whether a value
// follows as the next argument. Each may also be written with two dashes, and those that take a value
// also as "-option=value".
struct TQtOption {
    std::string_view FName;
    bool FTakesValue;
};
// Matched by exact name only, so "-sty" or "-Style" is an unknown option. The flag decides whether
// the next argument is consumed as a value.
constexpr TQtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"qmljsdebugger", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"visual", true},
    {"ncols", true},
    {"cmap", false},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

// The option's entry when AArg (without its dashes and any "=value") is one of the toolkit's.
const TQtOption* QtOption(std::string_view AArg, bool& AOutInlineValue) {
    // For "style=fusion" equals is 5, so the inline flag is set and the name is "style". For
    // "reverse", find gives npos and substr keeps the whole text.
    const std::size_t equals = AArg.find('=');
    AOutInlineValue = equals != std::string_view::npos;
    const std::string_view name = AArg.substr(0, equals);
    for (const TQtOption& option : kQtOptions) {
        if (option.FName == name) {
            return &option;
        }
    }
    return nullptr;
}

std::string Text(const char* APolish, const char* AEnglish) {
    return LangText(APolish, AEnglish).toStdString();
}

TKJVCommandLine Fail(std::string AMessage) {
    TKJVCommandLine result;
    result.FAction = TKJVCommandLine::TAction::Error;
    // Every error is prefixed with the program name and ends with a pointer to --help, so the
    // caller can print FMessage as it is.
    result.FMessage = "quantello-viewer: " + AMessage + " " + Text("(zob. --help)", "(see --help)");
    return result;
}

} // namespace

TKJVCommandLine ParseCommandLine(const std::vector<std::string>& AArgs) {
    TKJVCommandLine result;
    std::vector<std::string> paths;
    bool optionsEnded = false;
    // Index 0 is the program name and is never taken as a path.
    for (std::size_t i = 1; i < AArgs.size(); ++i) {
        const std::string& arg = AArgs[i];
        // A single "-" is shorter than 2, so it is taken as a path rather than an option.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version win only over what follows them; an unknown option earlier in the list
        // has already returned an error.
        if (arg == "--help" || arg == "-h") {
            result.FAction = TKJVCommandLine::TAction::Help;
            return result;
        }
        if (arg == "--version") {
            result.FAction = TKJVCommandLine::TAction::Version;
            return result;
        }
        // Strips one or two dashes: both "-style" and "--style" give "style". "---style" leaves
        // "-style", which matches nothing.
        const std::string_view bare = std::string_view(arg).substr(arg[1] == '-' ? 2 : 1);
        bool inlineValue = false;
        const TQtOption* option = QtOption(bare, inlineValue);
        // An option without a value cannot take an inline one: "-reverse=1" is refused as unknown.
        if (option == nullptr || (inlineValue && !option->FTakesValue)) {
            return Fail(Text("nieznana opcja '", "unknown option '") + arg + "'");
        }
        // "-style fusion" consumes "fusion" here, so it is not collected as a project path.
        // "-style=fusion" needs no extra argument.
        if (option->FTakesValue && !inlineValue) {
            if (i + 1 >= AArgs.size()) {
                return Fail(Text("brak wartości opcji '", "missing value of the option '") + arg + "'");
            }
            ++i;
        }
    }
    // Counted only after the whole walk, so a bad option is reported before too many paths are.
    if (paths.size() > 1) {
        return Fail(Text("można otworzyć tylko jeden projekt, podano ", "only one project can be opened, got ") +
                    std::to_string(paths.size()));
    }
    if (!paths.empty()) {
        result.FProjectPath = paths.front();
    }
    return result;
}

std::string CommandLineHelp() {
    return Text("Użycie: quantello-viewer [PROJEKT.ztw]\n"
                "\n"
                "Otwiera kontener projektu PROJEKT.ztw. Bez niego, albo gdy pliku nie da się otworzyć,\n"
                "pokazuje okno wyboru projektu: ostatnio otwierane projekty, projekty w folderze programu\n"
                "i instalacji oraz przycisk \"Przeglądaj...\".\n"
                "\n"
                "Opcje:\n"
                "  -h, --help     pokazuje ten opis i kończy pracę\n"
                "  --version      pokazuje nazwę i wersję programu i kończy pracę\n"
                "  --             kończy opcje (dla pliku, którego nazwa zaczyna się od '-')\n"
                "\n"
                "Opcje biblioteki Qt (-platform, -style, -reverse...) są przekazywane bibliotece.\n",
                "Usage: quantello-viewer [PROJECT.ztw]\n"
                "\n"
                "Opens the project container PROJECT.ztw. Without it, or when the file cannot be opened,\n"
                "shows the project picker: the recently opened projects, the projects in the program's\n"
                "and the installation's folders, and a \"Browse...\" button.\n"
                "\n"
                "Options:\n"
                "  -h, --help     show this help and exit\n"
                "  --version      show the program's name and version and exit\n"
                "  --             end of options (for a file whose name starts with '-')\n"
                "\n"
                "Options of the Qt toolkit (-platform, -style, -reverse...) are passed on to it.\n");
}

} // namespace kjv
