/*
 * Turns the command line into an Options value, or into one error message. parseOptions walks the
 * arguments once from left to right, and its value helper moves the shared index past each
 * option's value. Numbers are converted strictly, so trailing characters refuse the argument
 * instead of being dropped. A repeated option overwrites the earlier value, except --server, which
 * collects up to two. The check for the required package comes last, so that --help can stand
 * alone.
 */
#include "app/Options.h"

#include <cerrno>
#include <cstdlib>

namespace tessar::app {

// The conversion must use up the whole string: "1.5x" stops at the x and is refused. An empty
// string needs its own test, because there the end pointer already stands on the terminator.
static bool toFloat(const std::string& s, float& out) {
  char* end = nullptr;
  out = std::strtof(s.c_str(), &end);
  return !s.empty() && end && *end == '\0';
}

bool isServerAddress(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    std::string s(scheme);
    // The scheme must stand at the very start and in lower case.
    if (url.rfind(s, 0) != 0) continue;
    std::string host = url.substr(s.size(), url.find_first_of("/?#", s.size()) - s.size());
    // A leading ':' means a port without a host. An '@' is refused, so user names in the address
    // are not accepted.
    return !host.empty() && host[0] != ':' && host.find_first_of(" \t\r\n@") == std::string::npos;
  }
  return false;
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like: "--package --help" sets the folder to
    // "--help" and shows no help. Advancing i keeps the loop from reading the value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--package") {
      if (!value(o.packageDir)) return std::nullopt;
    } else if (a == "--user-data") {
      if (!value(o.userDataDir)) return std::nullopt;
    } else if (a == "--settings") {
      if (!value(o.settingsFile)) return std::nullopt;
    } else if (a == "--input") {
      if (!value(o.inputFile)) return std::nullopt;
    } else if (a == "--scene") {
      if (!value(o.scene)) return std::nullopt;
    } else if (a == "--server") {
      if (!value(v)) return std::nullopt;
      // The count is checked before the address, so a third --server gets this message even if its
      // address is bad too.
      if (o.servers.size() >= 2) {
        error = "--server is given at most twice";
        return std::nullopt;
      }
      if (!isServerAddress(v)) {
        error = "--server needs an http:// or https:// address, got '" + v + "'";
        return std::nullopt;
      }
      o.servers.push_back(v);
    } else if (a == "--seconds" || a == "--fps") {
      if (!value(v)) return std::nullopt;
      // Both options share this check; the conditional expression below then picks the member that
      // receives the number.
      float f = 0;
      if (!toFloat(v, f) || f <= 0) {
        error = a + " needs a positive number, got '" + v + "'";
        return std::nullopt;
      }
      (a == "--seconds" ? o.seconds : o.fps) = f;
    } else if (a == "--lua-timeout") {
      if (!value(v)) return std::nullopt;
      float f = 0;
      // Unlike --seconds and --fps, zero is accepted here, since it means no limit.
      if (!toFloat(v, f) || f < 0) {
        error = a + " needs a number of seconds (0 turns the watchdog off), got '" + v + "'";
        return std::nullopt;
      }
      o.luaTimeout = f;
    } else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      // strtoull reports overflow through errno but does not clear it on success, so a leftover
      // value would refuse a good number.
      errno = 0;
      // strtoull accepts a minus sign and wraps the value round, so a leading '-' is caught first.
      // In that case, as for an empty string, end stays null and the test below refuses the
      // argument. For "12a" end stops at the 'a', and for "abc" it never leaves the start.
      unsigned long long n = v.empty() || v[0] == '-' ? 0 : std::strtoull(v.c_str(), &end, 10);
      if (!end || *end || errno || n > 0xFFFFFFFFull) {
        error = "--seed needs a whole number from 0 to 4294967295, got '" + v + "'";
        return std::nullopt;
      }
      o.seed = uint32_t(n);
    } else if (a == "--frame-times") {
      if (!value(o.frameTimesFile)) return std::nullopt;
    } else if (a == "--battle") {
      if (!value(v)) return std::nullopt;
      char* end = nullptr;
      errno = 0;
      long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
      // Zero is refused because battleMap uses it for "the scripts decide". The upper bound also
      // keeps the conversion to int exact.
      if (!end || *end || errno || n < 1 || n > 1000000) {
        error = "--battle needs a map id, a whole number from 1, got '" + v + "'";
        return std::nullopt;
      }
      o.battleMap = int(n);
    } else {
      error = "unknown argument '" + a + "'";
      return std::nullopt;
    }
  }
  if (!o.help && o.packageDir.empty()) {
    error = "--package DIR is required (a folder made by tessar-pack)";
    return std::nullopt;
  }
  return o;
}

// The raw string's delimiter lets the text hold quotes and parentheses unescaped. The defaults in
// square brackets and the exit status table are plain text, so a change to the defaults in Options
// or to ExitStatus has to be repeated here by hand.
std::string usage() {
  return R"usage(tessar: runs the game's native layer headless on the given content.

usage: tessar --package DIR [options]
  --package DIR     package folder made by tessar-pack (packaged resources, the launcher
                    scene, settings.json); required
  --user-data DIR   user data folder (downloads, Log.txt, preferences)        [userdata]
  --settings FILE   build settings file (JSON: server addresses, keys)
  --server URL      resource server address (http:// or https://); once or twice, overrides
                    the settings' endpoints
  --seconds S       simulated seconds to run                                  [10]
  --fps F           frames per simulated second; the 0.02 s physics steps keep
                    pace at any rate                                          [30]
  --input FILE      timed input, one "<seconds> EVENT" a line by game time ("#" comments):
                      tap X Y, down X Y, up X Y  a touch at screen point X Y
                      key NAME                   escape, space or return
                      joy DX DZ                  the joystick held toward ground direction
                                                 DX DZ: each frame the hero is sent to its
                                                 position plus (DX, 0, DZ), until joy-end
                      joy-end                    the joystick let go
                      move X Y Z                 the hero walks to world point X Y Z
                      attack-nearest             the attack button
                      skill ID                   the skill button of skill ID
                      button PATH                a press on the UI object PATH (or name)
                    battle lines without a touch input or hero are logged once and skipped
  --scene NAME      the launcher scene to build                                [Launcher]
  --lua-timeout S   wall-clock seconds one Lua callback may run before it is
                    interrupted (0: never); Lua that cannot be interrupted ends
                    the run with exit status 5 after twice that               [30]
  --seed N          seed of the shared random source (logged), so a run replays [12345]
  --battle MAP      after the update, the sample scripts enter dungeon map MAP (Lua reads
                    Host.battle); the --input times, the state lines and --seconds then
                    count from the frame the battle appears (before it, the update may take
                    a minute or --seconds if longer); at the end the host prints how the
                    battle stands
  --frame-times FILE  writes each battle frame's wall time in microseconds to FILE, one a
                    line, when the run ends (what bench/play measures); the frames that
                    start before the hero stands in the built map end in " load"
  --help            this text
The log goes to standard error and to Log.txt in the user data folder; the loading screen's
line and every dialog the update shows go to standard output. While a battle runs, the log gets
at the end of each simulated second a line "[battle] state at N s: HASH (K actors)" folding
every actor's position, hp and life: the same package, input, seed and --fps give the same lines.
When the run ends with a battle in the scene, standard output gets one last line
"[battle] ended: ..." with the scripts' summary (Battle.Summary: rooms cleared, hero alive or
dead, simulated time). --seconds running out is a clean end of the run, battle or not.

exit status:
  0  the road reached Lua: Main.lua ran with Init and Main (also when a battle ran, won or lost)
  1  the update ended in its failure dialog, or stopped at a question for the player
  2  bad command line, settings, input file or package: nothing ran
  3  the hand-over came, but Main.lua did not load or Init or Main raised
  4  the time given by --seconds ran out before the hand-over
  5  a Lua callback ran past twice --lua-timeout and could not be interrupted
Any status but 0 comes with its reason in one line on standard error.
)usage";
}

}  // namespace tessar::app
