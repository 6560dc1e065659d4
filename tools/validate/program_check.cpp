// The program bank as a host's preset menu drives it: select each program, rename it
// with names of every awkward length, read the name back.
#include <limits>

#include "host/aeffect.h"
#include "tools/validate/guarded_text.h"
#include "tools/validate/validation_checks.h"

namespace {

// Name lengths a host may send: empty, the longest that fits with its NUL, one more,
// and far too long.
constexpr std::size_t kNameLengths[] = {0, 23, 24, 200};
constexpr std::size_t kLongestKept = vst::kMaxTextBytes - 1;

// Selections no bank holds.
constexpr vst::int32 kHostilePrograms[] = {-1, std::numeric_limits<vst::int32>::lowest(),
                                           std::numeric_limits<vst::int32>::max()};

// A name that tells its program and its length apart from any other.
std::string probeName(vst::int32 program, std::size_t length) {
  std::string name = "P" + std::to_string(program) + "-";
  while (name.size() < length) name += static_cast<char>('a' + name.size() % 26);
  name.resize(length);
  return name;
}

class ProgramAudit {
 public:
  ProgramAudit(CheckReport& report, PluginInstance& plugin) : report_(report), plugin_(plugin) {}

  // Reads the current program's name; a text too long or unterminated is a fault.
  std::string readName(const std::string& when) {
    const TextWrite written = buffer_.measure(
        [&](char* buffer) { plugin_.requestText(vst::effGetProgramName, 0, buffer); });
    if (written.bytes > vst::kMaxTextBytes || (written.bytes > 0 && !written.terminated)) {
      report_.fail("program name " + when + " took " + std::to_string(written.bytes) +
                   " bytes (at most " + std::to_string(vst::kMaxTextBytes) + " with the NUL): \"" +
                   written.text + "\"");
    }
    return written.text;
  }

  void expectProgram(vst::int32 expected, const std::string& when) {
    const vst::int32 answer = plugin_.program();
    if (answer != expected) {
      // zem reads an answer outside the bank as program 0.
      report_.fail(
          "effGetProgram " + when + " answers " +
          (answer == 0 ? std::string("0 or a program outside the bank") : std::to_string(answer)) +
          " where " + std::to_string(expected) + " was expected");
    }
  }

  void processAfter(const std::string& when) {
    if (const std::string fault = probeBlock(plugin_); !fault.empty()) {
      report_.fail("after " + when + ": " + fault);
    }
  }

  int differences = 0;

 private:
  CheckReport& report_;
  PluginInstance& plugin_;
  GuardedText buffer_;
};

}  // namespace

void checkPrograms(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  std::unique_ptr<PluginInstance> plugin = startedInstance(library);
  const vst::int32 programs = std::min(plugin->numPrograms(), kMaxProgramsVisited);
  if (programs == 0) {
    report.seen("the effect has no programs");
    return;
  }
  ProgramAudit audit(report, *plugin);
  for (vst::int32 program = 0; program < programs; ++program) {
    const std::string selecting = "selecting program " + std::to_string(program);
    report.step(selecting);
    plugin->setProgram(program);
    audit.expectProgram(program, "after " + selecting);
    audit.processAfter(selecting);
    for (const std::size_t length : kNameLengths) {
      const std::string name = probeName(program, length);
      const std::string renaming = "renaming program " + std::to_string(program) + " with " +
                                   std::to_string(length) + " characters";
      report.step(renaming);
      plugin->setProgramName(name);
      const std::string read = audit.readName("after " + renaming);
      if (read != name.substr(0, kLongestKept)) {
        if (++audit.differences <= 3) {
          report.note("after " + renaming + " the name reads \"" + read + "\"");
        }
      }
    }
    // Each program keeps a name of its own for the next pass.
    plugin->setProgramName(probeName(program, kLongestKept));
  }

  int kept = 0;
  for (vst::int32 program = 0; program < programs; ++program) {
    report.step("selecting program " + std::to_string(program) + " again");
    plugin->setProgram(program);
    kept += audit.readName("of program " + std::to_string(program) + " selected again") ==
                    probeName(program, kLongestKept)
                ? 1
                : 0;
  }
  if (kept < programs) {
    report.note(std::to_string(programs - kept) + " of " + std::to_string(programs) +
                " programs did not keep the name given them");
  }

  // Selections outside the bank leave the current program alone.
  const vst::int32 current = programs - 1;
  for (const vst::int32 hostile :
       {kHostilePrograms[0], kHostilePrograms[1], kHostilePrograms[2], plugin->numPrograms()}) {
    const std::string selecting = "selecting program " + std::to_string(hostile);
    report.step(selecting);
    plugin->setProgram(current);
    plugin->setProgram(hostile);
    audit.expectProgram(current, "after " + selecting);
    audit.readName("after " + selecting);
    audit.processAfter(selecting);
  }
  if (audit.differences > 0) {
    report.note(std::to_string(audit.differences) +
                " renames read back as another name than the one given, cut to " +
                std::to_string(kLongestKept) + " characters (information, not a fault)");
  }
  report.seen(std::to_string(programs) + " programs selected, renamed with names of 0, 23, 24 " +
              "and 200 characters and read back; " + std::to_string(kept) +
              " kept their names; selections outside the bank ignored");
}
