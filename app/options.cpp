/*
 * Turns the command line into an Options value or a one-line complaint. parse_options() splits
 * each argument into name and value, looks the name up in option_table and hands both to apply(),
 * which checks the value and stores it. The first complaint ends the parse, so ok is set only when
 * every argument was accepted. Nothing here touches the disk: whether a folder or script can be
 * used is found out later by the caller.
 */
#include "app/options.h"

#include <cmath>
#include <limits>

#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/mapgen/defs.h"

namespace app {

namespace {

enum class Opt { world, generator, seed, set, script, steps, dtime, quiet, help };

// takes_value decides whether parse_options() may use up the following argument, and whether a
// "=value" part is allowed.
struct OptInfo {
  const char* name;
  Opt opt;
  bool takes_value;
};

constexpr OptInfo option_table[] = {
    {"--world", Opt::world, true},   {"--generator", Opt::generator, true},
    {"--seed", Opt::seed, true},     {"--set", Opt::set, true},
    {"--script", Opt::script, true}, {"--steps", Opt::steps, true},
    {"--dtime", Opt::dtime, true},   {"--quiet", Opt::quiet, false},
    {"--help", Opt::help, false},    {"-h", Opt::help, false},
};

// A single dash is enough: -h gets looked up, and -x is reported as an unknown option rather than
// an unexpected argument.
bool starts_with_dashes(std::string_view arg) {
  return engine::starts_with(arg, "-");
}

// Only the full name matches, with no abbreviations. The result points into the static table, so
// it stays valid.
const OptInfo* find_option(std::string_view name) {
  for (const OptInfo& o : option_table)
    if (name == o.name) return &o;
  return nullptr;
}

// Applies one option; "" when fine, else the complaint.
std::string apply(Options& out, const OptInfo& info, const std::string& value) {
  const std::string name = info.name;
  switch (info.opt) {
    case Opt::world:
      if (value.empty()) return name + " needs a folder";
      out.world_dir = value;
      return "";
    case Opt::generator:
      if (!engine::is_known_mapgen(value))
        return "unknown map generator '" + value + "' (v7, v5, v6, flat or void)";
      out.generator = value;
      return "";
    case Opt::seed: {
      auto v = parse_unsigned(value);
      if (!v)
        return name + " wants a whole number from 0 to 18446744073709551615, not '" + value + "'";
      out.seed = *v;
      return "";
    }
    case Opt::set: {
      // Only the first = separates, so "c=d=e" gives key "c" and value "d=e", and "f=" gives an
      // empty value.
      size_t eq = value.find('=');
      if (eq == std::string::npos) return name + " wants key=value, not '" + value + "'";
      std::string key = value.substr(0, eq), v = value.substr(eq + 1);
      if (!engine::Settings::valid_key(key)) return "bad setting name '" + key + "'";
      if (!engine::Settings::valid_value(v)) return "bad value for setting '" + key + "'";
      // Repeated keys are all kept in command line order; nothing is merged here.
      out.settings.emplace_back(std::move(key), std::move(v));
      return "";
    }
    case Opt::script:
      if (value.empty()) return name + " needs a file";
      out.script = value;
      return "";
    case Opt::steps: {
      auto v = parse_unsigned(value);
      if (!v) return name + " wants a whole number of steps, not '" + value + "'";
      out.steps = *v;
      return "";
    }
    case Opt::dtime: {
      auto v = engine::parse_number(value);
      // Written as !(v > 0) rather than v <= 0 so that NaN is refused too: every ordered
      // comparison with NaN is false.
      if (!v || !(*v > 0) || *v > DTIME_MAX)
        return name + " wants seconds above 0 and at most " + engine::number_to_string(DTIME_MAX) +
               ", not '" + value + "'";
      out.dtime = *v;
      return "";
    }
    case Opt::quiet:
      out.quiet = true;
      return "";
    case Opt::help:
      out.help = true;
      return "";
  }
  // Each case above returns, so this is reached only by an Opt value that has no case. A new
  // option needs an enumerator, a table row and a case.
  return "unhandled option " + name;
}

}  // namespace

std::optional<uint64_t> parse_unsigned(const std::string& text) {
  // The largest 64-bit value has 20 digits. Leading zeros count towards the length, so a small
  // number padded to 21 digits is refused.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = uint64_t(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With v =
    // 1844674407370955161 a final digit 5 gives a limit equal to v and passes, reaching the
    // maximum; a final 6 lowers the limit by one and is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// On failure, options still holds whatever was applied before the bad argument, so it is to be
// used only when ok is set.
ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions r;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    size_t eq = arg.find('=');
    // Without an = sign eq is npos, and substr then yields the whole argument.
    std::string name = arg.substr(0, eq);
    const OptInfo* info = starts_with_dashes(name) ? find_option(name) : nullptr;
    if (!info) {
      r.error = starts_with_dashes(name) ? "unknown option '" + name + "' (see --help)"
                                         : "unexpected argument '" + arg + "' (see --help)";
      return r;
    }
    std::string value;
    if (eq != std::string::npos) {
      if (!info->takes_value) {
        r.error = name + " takes no value";
        return r;
      }
      value = arg.substr(eq + 1);
    } else if (info->takes_value) {
      if (i + 1 >= args.size()) {
        r.error = name + " needs a value";
        return r;
      }
      // Taken as it stands, even with a leading dash: "--seed -1" reaches parse_unsigned(), which
      // refuses the sign. Advancing i keeps the value from being parsed as an option itself.
      value = args[++i];
    }
    // A repeated option overwrites the earlier value, except --set, which adds to the list.
    if (std::string why = apply(r.options, *info, value); !why.empty()) {
      r.error = why;
      return r;
    }
  }
  r.ok = true;
  return r;
}

// The tests search this text for the option names and for "only apply to a new world", so that
// phrase must not be split across two lines.
std::string usage_text() {
  return "usage: worldserver [options]\n"
         "Runs the world in real time with a console on standard input (one command per\n"
         "line; type 'help'). Stops on end of input, 'quit', SIGINT or SIGTERM, saving\n"
         "everything.\n"
         "\n"
         "options:\n"
         "  --world DIR        the world folder (default worlds/world; created when missing)\n"
         "  --generator NAME   map generator of a new world: v7, v5, v6, flat or void\n"
         "  --seed N           seed of a new world (0 .. 2^64-1)\n"
         "                     (--generator and --seed only apply to a new world; a different\n"
         "                     value for an existing world is an error)\n"
         "  --set KEY=VALUE    a setting for this run, over the world's settings.conf\n"
         "                     (repeatable; never written back)\n"
         "  --script FILE      read console lines from FILE instead of standard input\n"
         "  --steps N          run the console lines first, then N steps as fast as possible,\n"
         "                     save and exit (standard input is read only when it is not a\n"
         "                     terminal)\n"
         "  --dtime S          step length in seconds (default: the setting\n"
         "                     dedicated_server_step, 0.05)\n"
         "  --quiet            no load lines and no log lines on standard output\n"
         "  --help             this text\n"
         "\n"
         "exit status: 0 stopped cleanly, 1 the world could not start, 2 bad command line\n";
}

}  // namespace app
