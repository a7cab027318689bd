/*
 * Tests the command line at three levels: parse_options() and parse_unsigned() directly through
 * tables, the help text by searching it, and the built program by its exit status and output. A
 * table row gives the arguments and either a check on the resulting options or a piece of the
 * expected complaint. Rows are independent, as each one is parsed from scratch. The last test runs
 * all its commands against one temporary folder, which must hold no world afterwards.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/app_test_util.h"

namespace app {
namespace {

// Only one of the last two fields counts in a row: check when ok is true, error_has when it is
// false.
struct OptionCase {
  std::vector<std::string> args;
  bool ok;
  std::function<bool(const Options&)> check;  // when ok
  std::string error_has;                      // when not ok
};

TEST(Options, ParseTable) {
  // Stands in for a row that expects success but has no check, because calling an empty
  // std::function throws.
  auto any = [](const Options&) { return true; };
  const std::vector<OptionCase> cases = {
      {{},
       true,
       [](const Options& o) {
         // With no arguments the optionals must be unset rather than zero, since "--steps 0" is a
         // valid request of its own.
         return o.world_dir == "worlds/world" && o.generator.empty() && !o.seed && !o.steps &&
                !o.dtime && !o.quiet && !o.help && o.script.empty() && o.settings.empty();
       },
       ""},
      {{"--world", "w2"}, true, [](const Options& o) { return o.world_dir == "w2"; }, ""},
      {{"--world=w3"}, true, [](const Options& o) { return o.world_dir == "w3"; }, ""},
      {{"--world", ""}, false, nullptr, "needs a folder"},
      {{"--world"}, false, nullptr, "needs a value"},
      {{"--generator", "flat"}, true, [](const Options& o) { return o.generator == "flat"; }, ""},
      {{"--generator", "moon"}, false, nullptr, "unknown map generator 'moon'"},
      {{"--seed", "42"}, true, [](const Options& o) { return o.seed == 42u; }, ""},
      {{"--seed", "18446744073709551615"},
       true,
       [](const Options& o) { return o.seed == 18446744073709551615ull; },
       ""},
      {{"--seed", "18446744073709551616"}, false, nullptr, "--seed wants a whole number"},
      {{"--seed", "-1"}, false, nullptr, "--seed wants a whole number"},
      {{"--seed", "1x"}, false, nullptr, "--seed wants a whole number"},
      {{"--seed="}, false, nullptr, "--seed wants a whole number"},
      {{"--steps", "200"}, true, [](const Options& o) { return o.steps == 200u; }, ""},
      {{"--steps", "0"}, true, [](const Options& o) { return o.steps == 0u; }, ""},
      {{"--steps", "1.5"}, false, nullptr, "--steps wants a whole number"},
      {{"--dtime", "0.1"}, true, [](const Options& o) { return o.dtime == 0.1; }, ""},
      {{"--dtime", "10"}, true, [](const Options& o) { return o.dtime == 10.0; }, ""},
      {{"--dtime", "0"}, false, nullptr, "--dtime wants seconds above 0"},
      {{"--dtime", "-0.05"}, false, nullptr, "--dtime wants seconds above 0"},
      {{"--dtime", "nan"}, false, nullptr, "--dtime wants seconds above 0"},
      {{"--dtime", "10.5"}, false, nullptr, "--dtime wants seconds above 0"},
      {{"--set", "a=b", "--set=c=d=e", "--set", "f="},
       true,
       [](const Options& o) {
         using P = std::pair<std::string, std::string>;
         // Compares the whole list, so the order of the settings, the split at the first = and the
         // empty value of "f=" are all covered.
         return o.settings == std::vector<P>{{"a", "b"}, {"c", "d=e"}, {"f", ""}};
       },
       ""},
      {{"--set", "novalue"}, false, nullptr, "wants key=value"},
      {{"--set", "=x"}, false, nullptr, "bad setting name"},
      {{"--set", "#a=b"}, false, nullptr, "bad setting name"},
      {{"--set", " a=b"}, false, nullptr, "bad setting name"},
      {{"--script", "lines.txt"},
       true,
       [](const Options& o) { return o.script == "lines.txt"; },
       ""},
      {{"--quiet"}, true, [](const Options& o) { return o.quiet; }, ""},
      {{"--quiet=yes"}, false, nullptr, "--quiet takes no value"},
      {{"--help"}, true, [](const Options& o) { return o.help; }, ""},
      {{"-h"}, true, [](const Options& o) { return o.help; }, ""},
      {{"--bogus"}, false, nullptr, "unknown option '--bogus'"},
      {{"-x"}, false, nullptr, "unknown option '-x'"},
      {{"stray"}, false, nullptr, "unexpected argument 'stray'"},
      {{"--steps", "5", "--seed", "7", "--generator=void", "--quiet"},
       true,
       [](const Options& o) {
         // Mixes both ways of giving a value with a plain flag, which shows that a consumed value
         // does not shift the arguments after it.
         return o.steps == 5u && o.seed == 7u && o.generator == "void" && o.quiet;
       },
       ""},
      // The first bad option is reported even when good ones follow.
      {{"--seed", "x", "--steps", "1"}, false, nullptr, "--seed"},
  };
  for (const OptionCase& c : cases) {
    // The joined arguments go into each failure message, as the line number alone would not tell
    // which row failed.
    std::string shown = engine::join(c.args, " ");
    ParsedOptions p = parse_options(c.args);
    // Stops the whole table at the first mismatch: after it, neither the options nor the error
    // text would mean what the row expects.
    ASSERT_EQ(p.ok, c.ok) << shown << ": " << p.error;
    if (c.ok) {
      EXPECT_TRUE((c.check ? c.check : any)(p.options)) << shown;
    } else {
      EXPECT_NE(p.error.find(c.error_has), std::string::npos) << shown << ": " << p.error;
      // The program prints the complaint after its own name as a single line, so a line break
      // inside it would spoil the output.
      EXPECT_EQ(p.error.find('\n'), std::string::npos) << shown;
    }
  }
}

// The names are listed by hand, so a new option has to be added here as well as to the help text.
TEST(Options, HelpListsEveryOption) {
  std::string help = usage_text();
  for (const char* name : {"--world", "--generator", "--seed", "--set", "--script", "--steps",
                           "--dtime", "--quiet", "--help"})
    EXPECT_NE(help.find(name), std::string::npos) << name;
  // The new-world-only rule is stated where the options are listed.
  EXPECT_NE(help.find("only apply to a new world"), std::string::npos);
}

TEST(Options, ParseUnsignedEdges) {
  struct Case {
    std::string text;
    std::optional<uint64_t> want;
  };
  // Both numbers past the maximum have 20 digits, so they pass the length check and must be caught
  // by the overflow test, one by a single unit and one by far. "007" shows that leading zeros are
  // accepted and read as decimal.
  const std::vector<Case> cases = {
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"", std::nullopt},
      {"+1", std::nullopt},
      {"1 ", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_unsigned(c.text), c.want) << "'" << c.text << "'";
}

// The executable itself: bad command lines exit 2 before anything is created.
TEST(Options, ExecutableExitCodes) {
  // Shared by all the runs, so the check at the end covers every one of them.
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err_has;
  };
  // In each of these cases main() returns before prepare_world(): parse errors and --help come
  // first, then the script is opened. The "--steps 0" beside the missing script would keep the run
  // short if the script were accepted.
  const std::vector<Case> cases = {
      {{"--bogus"}, 2, "unknown option"},
      {{"--seed", "x"}, 2, "--seed"},
      {{"--dtime", "0"}, 2, "--dtime"},
      {{"--steps"}, 2, "needs a value"},
      {{"--generator", "moon"}, 2, "unknown map generator"},
      {{"--script", "no-such-file.txt", "--steps", "0"}, 2, "cannot read the script"},
      {{"--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    test::RunResult r = test::run_server(c.args, dir.path);
    std::string shown = engine::join(c.args, " ");
    // The program's error output is shown on a mismatch, since the exit status alone does not say
    // which check refused the arguments.
    EXPECT_EQ(r.exit_code, c.code) << shown << "\n" << r.err;
    // An empty err_has is found in any text, so the --help row asks nothing of the error output.
    EXPECT_NE(r.err.find(c.err_has), std::string::npos) << shown << ": " << r.err;
    if (c.code == 0) {
      // Only the --help row exits with 0, and its text belongs on standard output, not among the
      // errors.
      EXPECT_NE(r.out.find("--world"), std::string::npos);
    }
  }
  // None of them made a world.
  EXPECT_FALSE(std::filesystem::exists(dir.file("worlds")));
}

}  // namespace
}  // namespace app
