// The LV2 edition's entry, in front of DPF's (built under another name).
//
// The events input that carries the host's time position for Sync is read by DPF at every
// run, so a host that leaves it unconnected gets an empty sequence of the guard's own in
// its place.
//
// The common block, in which the host changed nothing, is the guard's own: DPF's run reads
// every control port and compares it with the value it last took, walks the events input
// and copies the reports out, at every block. The guard keeps the control values DPF last
// saw; a block whose events input is empty, whose controls all hold those values bit for
// bit, and whose time position stands still (DPF moves a playing one on by itself) goes to
// the edition directly, and the guard writes the two reports to their ports as DPF does.
// Any other block, the first after activation, and the first after the host connects a
// control port anew or picks a program, runs through DPF's run unchanged. The audio ports,
// which a host may connect anew before every block, the guard keeps itself and connects to
// DPF just before DPF's run.
//
// DPF's options and programs interfaces take DPF's own handle: the host's calls reach them
// through the guard, with the handle behind it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "DistrhoPluginInfo.h"
#include "editions/whole_change.h"
#include "lv2/atom.h"
#include "lv2/lv2.h"
#include "lv2/lv2_programs.h"
#include "lv2/options.h"
#include "params/edition_parameters.h"

extern "C" const LV2_Descriptor* zem_dpf_lv2_descriptor(std::uint32_t index);

namespace {

constexpr bool kStereo = DISTRHO_PLUGIN_NUM_INPUTS == 2;
constexpr std::uint32_t kInputs = DISTRHO_PLUGIN_NUM_INPUTS;
constexpr std::uint32_t kOutputs = DISTRHO_PLUGIN_NUM_OUTPUTS;
// DPF numbers the audio ports first, then the events input, then the parameters in order:
// the controls, then the reports.
constexpr std::uint32_t kEventsPort = kInputs + kOutputs;
constexpr std::uint32_t kFirstControl = kEventsPort + 1;
constexpr std::uint32_t kControls = edition::controlsShown(kStereo);
constexpr std::uint32_t kFirstReport = kFirstControl + kControls;
constexpr std::uint32_t kReports = edition::reportedCount(kStereo) - kControls;

struct Guarded {
  const LV2_Descriptor* inner;
  LV2_Handle handle;
  edition_link::Instance* edition;  // the edition behind DPF's instance, or null
  LV2_Atom_Sequence empty;          // no events
  const LV2_Atom_Sequence* events;  // the host's, when connected
  // The ports as the host connected them.
  const float* audioIn[kInputs];
  float* audioOut[kOutputs];
  // The control ports, an unconnected one standing for a zero of the guard's own (DPF skips
  // it, and the guard compares its bits as those of a zero).
  const float* controls[kControls];
  float unconnected;
  float* reports[kReports];
  float reported[kReports];  // what the reports held after the last block
  // Whether a report port was connected since the reports were last written: the guard
  // writes them at a block that refreshed them, and into a port's new buffer.
  bool reportsOwed;
  // The control values DPF's last run saw, as bits, and whether the next block may skip
  // DPF's run when they still hold.
  std::uint32_t seen[kControls];
  bool plain;
  // Whether the control ports were, at DPF's last run, one array of the host's, in order
  // (a port connected anew after it sends the next block to DPF).
  bool inRow;
};

const LV2_Descriptor* innerDescriptor() {
  static const LV2_Descriptor* const inner = zem_dpf_lv2_descriptor(0);
  return inner;
}

void useEmptyEvents(Guarded& g) {
  g.empty.atom.size = sizeof(LV2_Atom_Sequence_Body);
  g.empty.atom.type = 0;
  g.empty.body.unit = 0;
  g.empty.body.pad = 0;
  g.inner->connect_port(g.handle, kEventsPort, &g.empty);
}

// The audio ports as the host last connected them (a host may connect them anew before any
// block, most often the blocks the guard plays itself).
void connectAudio(Guarded& g) {
  for (std::uint32_t k = 0; k < kInputs; ++k)
    g.inner->connect_port(g.handle, k, const_cast<float*>(g.audioIn[k]));
  for (std::uint32_t k = 0; k < kOutputs; ++k)
    g.inner->connect_port(g.handle, kInputs + k, g.audioOut[k]);
}

std::uint32_t bitsOf(const float* control) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, control, sizeof bits);
  return bits;
}

// Whether the controls hold the values DPF last saw, read where a host keeps them one
// after another in one array: as one stretch of memory, in eight-byte pieces, the last
// piece ending at the stretch's end (it may overlap the one before).
bool rowUnchanged(const Guarded& g) {
  constexpr std::size_t kBytes = sizeof g.seen;
  static_assert(kBytes == kControls * sizeof(float), "the bits of each control");
  static_assert(kBytes >= 8, "one piece at least");
  const auto* row = reinterpret_cast<const unsigned char*>(g.controls[0]);
  const auto* seen = reinterpret_cast<const unsigned char*>(g.seen);
  const auto differs = [&](std::size_t at) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, row + at, sizeof a);
    std::memcpy(&b, seen + at, sizeof b);
    return a ^ b;
  };
  std::uint64_t found = differs(kBytes - 8);
  for (std::size_t at = 0; at + 8 < kBytes; at += 8) found |= differs(at);
  return found == 0;
}

// Whether DPF's run would find nothing to do before the edition's block: every control as
// it last saw it (an unconnected one it skips), and no event. The events come last: a host
// empties its sequence just before each run, and reading the size it has only just stored
// as the first thing costs the block more than the controls' compare does.
bool unchanged(const Guarded& g) {
  if (g.inRow) {
    if (!rowUnchanged(g)) return false;
  } else {
    std::uint32_t differs = 0;
    for (std::uint32_t p = 0; p < kControls; ++p) differs |= bitsOf(g.controls[p]) ^ g.seen[p];
    if (differs != 0) return false;
  }
  return g.events == nullptr || g.events->atom.size <= sizeof(LV2_Atom_Sequence_Body);
}

void rememberControls(Guarded& g) {
  for (std::uint32_t p = 0; p < kControls; ++p) g.seen[p] = bitsOf(g.controls[p]);
  g.inRow = true;
  for (std::uint32_t p = 1; p < kControls; ++p)
    g.inRow = g.inRow && g.controls[p] == g.controls[0] + p;
}

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundle,
                       const LV2_Feature* const* features) {
  const LV2_Descriptor* inner = innerDescriptor();
  if (inner == nullptr) return nullptr;
  auto* g = new (std::nothrow) Guarded{};
  if (g == nullptr) return nullptr;
  g->inner = inner;
  {
    const edition_link::Catch edition;
    g->handle = inner->instantiate(inner, rate, bundle, features);
    g->edition = edition.caught();
  }
  if (g->handle == nullptr) {
    delete g;
    return nullptr;
  }
  g->unconnected = 0.0F;
  for (const float*& control : g->controls) control = &g->unconnected;
  useEmptyEvents(*g);
  return g;
}

void connectPort(LV2_Handle h, std::uint32_t port, void* data) {
  auto& g = *static_cast<Guarded*>(h);
  if (port < kInputs) {
    // DPF reads the audio ports only in its run, and is given them then.
    g.audioIn[port] = static_cast<const float*>(data);
    return;
  }
  if (port < kEventsPort) {
    g.audioOut[port - kInputs] = static_cast<float*>(data);
    return;
  }
  if (port == kEventsPort) {
    g.events = static_cast<const LV2_Atom_Sequence*>(data);
    if (data == nullptr) {
      useEmptyEvents(g);
      return;
    }
  } else if (port < kFirstReport) {
    // A host that connects the same buffer again at every block loses nothing; a new one
    // DPF compares afresh, and so does the next block.
    const auto* control = data != nullptr ? static_cast<const float*>(data) : &g.unconnected;
    if (g.controls[port - kFirstControl] != control) g.plain = false;
    g.controls[port - kFirstControl] = control;
  } else if (port < kFirstReport + kReports) {
    g.reports[port - kFirstReport] = static_cast<float*>(data);
    g.reportsOwed = true;
  }
  g.inner->connect_port(g.handle, port, data);
}

void activate(LV2_Handle h) {
  auto& g = *static_cast<Guarded*>(h);
  g.plain = false;
  if (g.inner->activate != nullptr) g.inner->activate(g.handle);
}

void writeReports(Guarded& g) {
  for (std::uint32_t r = 0; r < kReports; ++r)
    if (g.reports[r] != nullptr) *g.reports[r] = g.reported[r];
  g.reportsOwed = false;
}

// Every block but the common one: DPF's run, with the ports as the host left them.
[[gnu::noinline]] void runThroughDpf(Guarded& g, std::uint32_t frames) {
  // The guard's own sequence is emptied again: a plug-in may have read it as its room.
  if (g.events == nullptr) useEmptyEvents(g);
  connectAudio(g);
  g.inner->run(g.handle, frames);  // which writes every report port
  g.reportsOwed = false;
  if (g.edition != nullptr) g.edition->readReports(g.reported);
  rememberControls(g);
  // A run of no frames reads the events but plays no block of the edition's.
  g.plain = g.edition != nullptr && frames != 0;
}

void run(LV2_Handle h, std::uint32_t frames) {
  auto& g = *static_cast<Guarded*>(h);
  using Played = edition_link::Instance::Played;
  if (g.plain && frames != 0 && unchanged(g)) {
    const Played played =
        g.edition->playPlain(g.audioIn, g.audioOut, frames,
                             edition_link::Instance::HeldTime::kMovesWhilePlaying, g.reported);
    if (played != Played::kNot) {
      // A port's buffer holds what the guard last wrote until the reports move again.
      if (played == Played::kReportsRefreshed || g.reportsOwed) writeReports(g);
      return;
    }
  }
  runThroughDpf(g, frames);
}

void deactivate(LV2_Handle h) {
  auto& g = *static_cast<Guarded*>(h);
  g.plain = false;
  if (g.inner->deactivate != nullptr) g.inner->deactivate(g.handle);
}

void cleanup(LV2_Handle h) {
  auto* g = static_cast<Guarded*>(h);
  g->inner->cleanup(g->handle);
  delete g;
}

// --- DPF's interfaces, with DPF's handle ---------------------------------------------------

const void* innerExtension(const char* uri) {
  const LV2_Descriptor* inner = innerDescriptor();
  return inner != nullptr && inner->extension_data != nullptr ? inner->extension_data(uri)
                                                              : nullptr;
}

const LV2_Options_Interface* innerOptions() {
  static const auto* const options =
      static_cast<const LV2_Options_Interface*>(innerExtension(LV2_OPTIONS__interface));
  return options;
}

const LV2_Programs_Interface* innerPrograms() {
  static const auto* const programs =
      static_cast<const LV2_Programs_Interface*>(innerExtension(LV2_PROGRAMS__Interface));
  return programs;
}

uint32_t getOptions(LV2_Handle h, LV2_Options_Option* options) {
  const auto& g = *static_cast<const Guarded*>(h);
  return innerOptions()->get != nullptr ? innerOptions()->get(g.handle, options)
                                        : static_cast<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN);
}

uint32_t setOptions(LV2_Handle h, const LV2_Options_Option* options) {
  const auto& g = *static_cast<const Guarded*>(h);
  return innerOptions()->set != nullptr ? innerOptions()->set(g.handle, options)
                                        : static_cast<uint32_t>(LV2_OPTIONS_ERR_UNKNOWN);
}

const LV2_Program_Descriptor* getProgram(LV2_Handle h, uint32_t index) {
  const auto& g = *static_cast<const Guarded*>(h);
  return innerPrograms()->get_program != nullptr ? innerPrograms()->get_program(g.handle, index)
                                                 : nullptr;
}

// DPF sets the values and writes them into the control ports: its next run takes it from
// there.
void selectProgram(LV2_Handle h, uint32_t bank, uint32_t program) {
  auto& g = *static_cast<Guarded*>(h);
  g.plain = false;
  if (innerPrograms()->select_program != nullptr)
    innerPrograms()->select_program(g.handle, bank, program);
}

const void* extensionData(const char* uri) {
  static const LV2_Options_Interface options = {getOptions, setOptions};
  static const LV2_Programs_Interface programs = {getProgram, selectProgram};
  if (uri == nullptr) return nullptr;
  const void* inner = innerExtension(uri);
  if (inner == nullptr) return nullptr;
  if (inner == innerOptions()) return &options;
  if (inner == innerPrograms()) return &programs;
  return inner;
}

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
  const LV2_Descriptor* inner = innerDescriptor();
  if (index != 0 || inner == nullptr) return nullptr;
  static const LV2_Descriptor guarded{inner->URI, instantiate, connectPort, activate,
                                      run,        deactivate,  cleanup,     extensionData};
  return &guarded;
}
