// Every text an effect writes into a host's buffer: parameter names, labels and
// displays, and program names. Hosts pass no size; the interface allows 24 bytes with
// the NUL, and a longer text overwrites whatever the host keeps behind its buffer.
#include <cmath>
#include <limits>

#include "host/aeffect.h"
#include "tools/validate/guarded_stream.h"
#include "tools/validate/guarded_text.h"
#include "tools/validate/validation_checks.h"

namespace {

// One kind of text to ask for: the opcode to send and the word that stands for it in reports.
struct TextRequest {
  vst::int32 opcode;
  const char* name;
};

constexpr TextRequest kParameterTexts[] = {{vst::effGetParamName, "name"},
                                           {vst::effGetParamLabel, "label"},
                                           {vst::effGetParamDisplay, "display"}};

// Values a display is asked to show besides the current one: its ends, its middle, and
// what a hostile host may have set.
const float kDisplayedValues[] = {0.0F,
                                  0.5F,
                                  1.0F,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -1e30F,
                                  1e30F};

// Puts each text request through one guarded buffer, reports the faults as they appear and keeps
// the totals for summary(). The report is held by reference and has to outlive the audit.
class TextAudit {
 public:
  explicit TextAudit(CheckReport& report) : report_(report) {}

  void read(const std::string& what, const std::function<void(char*)>& request) {
    report_.step(what);
    const TextWrite written = buffer_.measure(request);
    ++texts_;
    longest_ = std::max(longest_, written.bytes);
    // With the limit of 24, 23 characters and their NUL pass and 24 characters with a NUL make 25
    // bytes and fail. 24 bytes without a NUL pass this test and fail the next. A request that
    // writes nothing is accepted.
    if (written.bytes > vst::kMaxTextBytes) {
      report_.fail(what + " wrote " + std::to_string(written.bytes) + " bytes (at most " +
                   std::to_string(vst::kMaxTextBytes) + " with the NUL): \"" + written.text + "\"");
    } else if (written.bytes > 0 && !written.terminated) {
      report_.fail(what + " wrote " + std::to_string(written.bytes) + " bytes without a NUL: \"" +
                   written.text + "\"");
    }
  }

  std::string summary() const {
    return std::to_string(texts_) + " texts into guarded buffers, the longest " +
           std::to_string(longest_) + " bytes with the NUL (at most " +
           std::to_string(vst::kMaxTextBytes) + ")";
  }

 private:
  CheckReport& report_;
  GuardedText buffer_;
  // Counts every request, including those that failed or wrote nothing; longest_ likewise takes in
  // texts over the limit.
  int texts_ = 0;
  std::size_t longest_ = 0;
};

}  // namespace

void checkTexts(const ValidationSettings& settings, CheckReport& report) {
  PluginLibrary library(settings.plugin);
  std::unique_ptr<PluginInstance> plugin = startedInstance(library);
  TextAudit audit(report);
  PluginInstance& p = *plugin;
  // The indices may lie outside the effect's parameters, as checkParameters allows for; the same
  // limit on length holds for whatever is written then.
  for (const vst::int32 index : probeIndices(p.numParams())) {
    const std::string at = "(" + std::to_string(index) + ")";
    for (const TextRequest& text : kParameterTexts) {
      audit.read(std::string("parameter ") + text.name + at,
                 [&](char* buffer) { p.requestText(text.opcode, index, buffer); });
    }
    const float original = p.parameter(index);
    // The request carries no value, so each one is set first and the display is then asked for
    // what the parameter holds.
    for (const float value : kDisplayedValues) {
      p.setParameter(index, value);
      audit.read("parameter display" + at + " at " + floatText(value),
                 [&](char* buffer) { p.requestText(vst::effGetParamDisplay, index, buffer); });
    }
    // Without this the last value of the list, 1e30, would stay set while the following indices
    // and the program names are read.
    p.setParameter(index, original);
  }
  const vst::int32 programs = std::min(p.numPrograms(), kMaxProgramsVisited);
  if (programs == 0) {
    // An effect without programs is still asked once for a name, since a host may ask regardless.
    audit.read("program name",
               [&](char* buffer) { p.requestText(vst::effGetProgramName, 0, buffer); });
  }
  for (vst::int32 program = 0; program < programs; ++program) {
    // The program is chosen by selecting it; the index passed with effGetProgramName stays 0
    // throughout.
    p.setProgram(program);
    audit.read("program name of program " + std::to_string(program),
               [&](char* buffer) { p.requestText(vst::effGetProgramName, 0, buffer); });
  }
  report.seen(audit.summary());
}
