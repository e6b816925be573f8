// tastractl: the command-line companion of the program, over the same
// store and device link. Options come before the command.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/ctl/CtlCommand.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"

#ifndef TASTRA_VERSION
// Builds that do not define the version print "unknown" for --version.
#define TASTRA_VERSION "unknown"
#endif

namespace {

// Commands after which a running program must read the store (and board)
// again.
bool ChangesStoreOrBoard(const std::string& name) {
    // Names are compared exactly. After one of these commands succeeds, Run asks a running program
    // to reload.
    for (const char* changing : {"apply", "light", "custom", "reset", "import-profile", "import-macro"})
        if (name == changing) return true;
    return false;
}

// PrintHelp prints the command lines and models between this text and kTrailerHelp.
constexpr const char* kOptionsHelp =
    "usage: tastractl [OPTIONS] COMMAND [ARGS]\n"
    "  OPTIONS (before the command, any order, also as --opt=VALUE):\n"
    "    --simulate MODEL[,...]  use simulated keyboards (MODEL[:receiver|:bluetooth], or all)\n"
    "    --hid-trace FILE        record every report exchanged in FILE\n"
    "    --data-dir DIR          use DIR as the data folder (the database is\n"
    "                            DIR/db/<name>_data_v1.db); default the XDG one\n"
    "    --model MODEL           which present board to talk to, in any case (default:\n"
    "                            the first present line in catalogue order)\n"
    "    --connection MODE       wired, receiver or bluetooth: which of the board's\n"
    "                            present connections to use (default: the cable first)\n"
    "    -V, --version           print the program's version\n"
    "    -h, --help              print this help\n"
    "  COMMANDS:\n";

constexpr const char* kTrailerHelp =
    "  ENVIRONMENT:\n"
    "    TASTRA_SIMULATE         the same as --simulate\n"
    "    TASTRA_HID_TRACE        the same as --hid-trace\n"
    "    TASTRA_SIM_STATE        a file the simulated boards keep their state in across runs\n"
    "    TASTRA_DATA_ROOT        the folder of the program's data instead of the installed one\n"
    "    XDG_DATA_HOME           where the default data folder lives\n"
    "  EXIT STATUS:\n"
    "    0 success, 1 the command failed, 2 a usage error; errors are one line on\n"
    "    stderr starting with \"tastractl:\"\n";

// Commands appear in table order. A catalogue that cannot be read gives a note instead of a model
// list, and --help still exits 0.
void PrintHelp() {
    std::fputs(kOptionsHelp, stdout);
    for (const ctl::Command& command : ctl::Commands()) std::printf("    %-34s %s\n", command.usage, command.summary);
    std::vector<std::string> models;
    std::fputs("  MODELS (for --model and --simulate):\n   ", stdout);
    if (!ctl::CatalogueModels(models)) std::fputs(" (the keyboard catalogue cannot be read)", stdout);
    for (const std::string& model : models) std::printf(" %s", model.c_str());
    std::fputs("\n", stdout);
    std::fputs(kTrailerHelp, stdout);
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "tastractl: %s (see tastractl --help)\n", message.c_str());
    return ctl::kExitUsage;
}

// Lowers ASCII letters only and ignores the locale. Bytes of multi-byte characters stay as they
// are.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Replaces the --model value by the catalogue's spelling of it; exit code
// through code when it names no catalogued model.
bool ResolveModel(std::string& model, int& code) {
    // Matching ignores case, so "k87" becomes the catalogue's "K87". An unreadable catalogue is a
    // failure (1), while an unknown name is a usage error (2) that lists every model.
    std::vector<std::string> models;
    if (!ctl::CatalogueModels(models)) {
        std::fputs("tastractl: the keyboard catalogue (config.xml) cannot be read\n", stderr);
        code = ctl::kExitFailure;
        return false;
    }
    std::string known;
    for (const std::string& name : models) {
        if (Lower(name) == Lower(model)) {
            model = name;
            return true;
        }
        known += (known.empty() ? "" : ", ") + name;
    }
    code = Usage("unknown model " + model + "; the models are " + known);
    return false;
}

// What main returns: a command's output that did not reach stdout (a full
// disk, a closed pipe) is a failure too.
int Finish(int code) {
    // errno is cleared so that a stale value is not reported. fflush reports buffered data that
    // cannot be written, and ferror reports write errors from earlier. A failing code is kept, and
    // only success becomes kExitFailure.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    const int error = errno;
    std::fprintf(stderr, "tastractl: cannot write to standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? ctl::ErrorText(error).c_str() : "");
    return code == ctl::kExitOk ? ctl::kExitFailure : code;
}

// Options end at the first argument that does not start with "-". -h, --help, -V and --version act
// at once, even after other options. Other single-dash words, including "-" itself, are unknown
// options.
int Run(const std::vector<std::string>& args) {
    ctl::Options options;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return ctl::kExitOk;
        }
        if (arg == "--version" || arg == "-V") {
            std::printf("tastractl %s\n", TASTRA_VERSION);
            return ctl::kExitOk;
        }
        if (arg.rfind("-", 0) != 0) break;
        if (arg.rfind("--", 0) != 0) return Usage("unknown option " + arg);
        std::string name = arg, value;
        bool hasValue = false;
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        if (name != "--simulate" && name != "--hid-trace" && name != "--data-dir" && name != "--model" &&
            name != "--connection")
            return Usage("unknown option " + name);
        if (!hasValue) {
            if (i + 1 >= args.size()) return Usage(name + " needs a value");
            value = args[++i];
        }
        // An empty value is refused in both forms, so "--model=" and "--model ''" give the same
        // error. A repeated option overrides the earlier one, except for --simulate and
        // --hid-trace, which add to the list.
        if (value.empty()) return Usage(name + " needs a value");
        if (name == "--data-dir") {
            options.dataDir = value;
        } else if (name == "--model") {
            options.model = value;
        } else if (name == "--connection") {
            if (!ctl::ParseConnection(value, options.connection))
                return Usage("--connection takes wired, receiver or bluetooth, not " + value);
        } else {
            // --simulate and --hid-trace are passed on as "name=value" strings for the device link
            // to read.
            options.linkArgs.push_back(name + "=" + value);
        }
    }
    if (i >= args.size()) return Usage("no command given");
    const ctl::Command* command = ctl::FindCommand(args[i]);
    if (!command) return Usage("unknown command " + args[i]);
    std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
    // A "--help" anywhere after the command prints that command's usage and runs nothing, even
    // when it was meant as a FILE.
    for (const std::string& arg : rest)
        if (arg == "--help") {
            std::printf("usage: tastractl [OPTIONS] %s\n  %s\n", command->usage, command->summary);
            return ctl::kExitOk;
        }
    int code = ctl::kExitOk;
    // The model is resolved before the session exists, so Wanted and ExchangeStore can compare it
    // exactly.
    if (!options.model.empty() && !ResolveModel(options.model, code)) return code;
    ctl::Session session(options);
    // A link failure returns the code StartLink chose, which may be the simulator's code.
    if (!session.StartLink(code)) return code;
    const int result = command->run(session, rest);
    // A running program reads its pages again from what was written.
    if (result == ctl::kExitOk && ChangesStoreOrBoard(command->name))
        (void)SingleInstance::SendReload(paths::PathProductName());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is dropped. Finish makes failed writes to stdout count as a failure too.
    return Finish(Run(std::vector<std::string>(argv + 1, argv + argc)));
}
