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

// getopt_long's code for the option of specs[i]: past every character, so that an unknown short
// option ("-x", whose character getopt gives) is never taken for one of them.
const int first_code = 0x100;

std::string dashed(const OptionSpec& spec)
{
    return std::string("--") + spec.name;
}

// getopt_long's table for the specs.
std::vector<option> option_table(const std::vector<OptionSpec>& specs)
{
    std::vector<option> table;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        table.push_back({specs[i].name, specs[i].takes == nullptr ? no_argument : required_argument,
                         nullptr, first_code + static_cast<int>(i)});
    }
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

const OptionSpec* spec_of(const std::vector<OptionSpec>& specs, int code)
{
    const int index = code - first_code;
    return index >= 0 && static_cast<std::size_t>(index) < specs.size()
               ? &specs[static_cast<std::size_t>(index)]
               : nullptr;
}

// What getopt_long's '?' means: a value for an option that takes none, or an unknown option, the
// argument at argv[optind - 1] or the character optopt.
Problem refused(const OptionSpec* spec, char** argv)
{
    if (spec != nullptr) {
        return problem_of(dashed(*spec) + " takes no value");
    }
    const std::string given =
        optopt != 0 ? std::string("-") + static_cast<char>(optopt) : argv[optind - 1];
    return problem_of("unknown option '" + shown_path(given) + "' (try --help)");
}

} // namespace

Result<Arguments> read_arguments(int argc, char** argv, const std::vector<OptionSpec>& specs)
{
    const std::vector<option> table = option_table(specs);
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
        const OptionSpec* spec = spec_of(specs, code == '?' || code == ':' ? optopt : code);
        if (code == '?' || spec == nullptr) {
            return refused(spec, argv);
        }
        if (code == ':' || (spec->takes != nullptr && *optarg == '\0')) {
            return problem_of(dashed(*spec) + " takes " + spec->takes);
        }
        for (const GivenOption& given : arguments.options) {
            if (given.spec == spec) {
                return problem_of(dashed(*spec) + " is given twice; give each option once");
            }
        }
        arguments.options.push_back({spec, spec->takes == nullptr ? "" : optarg});
    }
    for (int i = optind; i < argc; ++i) {
        arguments.operands.emplace_back(argv[i]);
    }
    return arguments;
}
