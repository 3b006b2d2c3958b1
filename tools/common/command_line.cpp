// SPDX-License-Identifier: MIT

#include "command_line.h"

#include "file_io.h"
#include "globe.h"

#include <getopt.h>

const char* const exit_status_help =
    "Exit status, the same for show_globe, globe_tables and display_watch:\n"
    "  0  done; globe_tables --check: the files match the pictures; display_watch: all as the\n"
    "     tables say\n"
    "  1  globe_tables --check: entries differ from the pictures; display_watch: faults, each\n"
    "     printed\n"
    "  2  bad arguments or input, or a failure (output that could not be written, standard\n"
    "     output closed included): said on standard error; globe_tables changed no file\n"
    "  3  globe_tables changed the files, or some of them, and a later step failed: the message\n"
    "     says what the next run does";

std::string version_text(const char* program)
{
    return std::string(program) + " (LED globe display module) " +
           std::to_string(GLOBE_VERSION_MAJOR) + "." + std::to_string(GLOBE_VERSION_MINOR) + "." +
           std::to_string(GLOBE_VERSION_PATCH) + "\n";
}

Problem unexpected_argument(const std::string& argument)
{
    return problem_of("unexpected argument '" + shown_path(argument) + "' (try --help)");
}

namespace {

// getopt_long's code for known[i]: past every character, so that an unknown short option ("-x",
// whose character getopt gives) is never taken for one of them.
const int first_code = 0x100;

std::string dashed(const KnownOption& known)
{
    return std::string("--") + known.name;
}

// getopt_long's table for the options known.
std::vector<option> option_table(const std::vector<KnownOption>& known)
{
    std::vector<option> table;
    for (std::size_t i = 0; i < known.size(); ++i) {
        table.push_back({known[i].name, known[i].takes == nullptr ? no_argument : required_argument,
                         nullptr, first_code + static_cast<int>(i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

const KnownOption* known_of(const std::vector<KnownOption>& known, int code)
{
    const int index = code - first_code;
    return index >= 0 && static_cast<std::size_t>(index) < known.size()
               ? &known[static_cast<std::size_t>(index)]
               : nullptr;
}

// What getopt_long's '?' means: a value for an option that takes none (`option`), or an option
// it does not know, the argument at argv[optind - 1] or the character optopt; for a beginning
// that several names share it gives '?' too, which is no unknown option.
Problem refused(const KnownOption* option, char** argv, const std::vector<KnownOption>& known)
{
    if (option != nullptr) {
        return problem_of(dashed(*option) + " takes no value");
    }
    const std::string given =
        optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
    const std::string beginning = given.substr(0, given.find('='));
    std::string names;
    int sharing = 0;
    for (const KnownOption& candidate : known) {
        if (beginning.size() > 2 &&
            dashed(candidate).compare(0, beginning.size(), beginning) == 0) {
            names += (sharing++ == 0 ? "" : " or ") + dashed(candidate);
        }
    }
    if (sharing > 1) {
        return problem_of("option '" + shown_path(beginning) + "' could be " + names +
                          ": give more of its name");
    }
    return problem_of("unknown option '" + shown_path(given) + "' (try --help)");
}

} // namespace

Result<Arguments> read_arguments(int argc, char** argv, const std::vector<KnownOption>& known)
{
    const std::vector<option> table = option_table(known);
    // "-": operands come back in their place, whatever POSIXLY_CORRECT says; ":": a missing value
    // is told apart from an unknown option. getopt prints nothing: the caller says what is wrong.
    opterr = 0;
    optind = 0; // starts getopt afresh, for a caller that reads more than one command line
    Arguments arguments;
    for (int code = getopt_long(argc, argv, "-:", table.data(), nullptr); code != -1;
         code = getopt_long(argc, argv, "-:", table.data(), nullptr)) {
        if (code == 1) {
            arguments.operands.emplace_back(optarg);
            continue;
        }
        const KnownOption* given = known_of(known, code == '?' || code == ':' ? optopt : code);
        if (code == '?' || given == nullptr) {
            return refused(given, argv, known);
        }
        if (code == ':' || (given->takes != nullptr && *optarg == '\0')) {
            return problem_of(dashed(*given) + " takes " + given->takes);
        }
        for (const GivenOption& earlier : arguments.options) {
            if (earlier.known == given) {
                return problem_of(dashed(*given) + " is given twice; give each option once");
            }
        }
        arguments.options.push_back({given, given->takes == nullptr ? "" : optarg});
    }
    for (int i = optind; i < argc; ++i) {
        arguments.operands.emplace_back(argv[i]);
    }
    return arguments;
}
