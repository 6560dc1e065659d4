// A JACK client that drives the JACK program as a song would: it is the transport's timebase
// master at a tempo and meter of its own, picks one of the program's presets with a MIDI
// program change on the program's events-in port, plays a tone into it, starts the transport
// and records what comes out. The level of the tone through the swept filter rises and
// falls once a cycle; the client checks that the cycle lasts the note value at that tempo.
//   jack_sync_client PRESET BPM BEATS_PER_BAR CYCLE_BEATS SECONDS
// It is two JACK clients, one playing into the program and one recording it, so that the
// graph has no loop. Exit 0 when the cycle is right, 1 when it is not or the program could
// not be driven.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/transport.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "params/presets.h"
#include "tests/support/measured_period.h"

namespace {

constexpr double kTicksPerBeat = 1920.0;
constexpr double kToneHz = 700.0;

// What the clients share with their callbacks. The main thread sets everything but the
// atomics before activating; the recording belongs to the recorder's callback until
// `done` is set.
struct Session {
  double bpm = 120.0;
  int beatsPerBar = 4;
  double rate = 48000.0;
  std::uint8_t program = 0;
  std::atomic<bool> sendProgram{false};
  std::atomic<bool> programSent{false};

  jack_client_t* source = nullptr;
  jack_client_t* recorder = nullptr;
  jack_port_t* toneOut = nullptr;
  jack_port_t* midiOut = nullptr;
  jack_port_t* recordIn = nullptr;

  jack_nframes_t skip = 0;       // frames of the rolling transport left out at the start
  std::vector<float> recording;  // by transport frame, from `skip` on
  std::vector<std::uint8_t> heard;
  std::atomic<std::size_t> framesHeard{0};
  std::atomic<bool> pastTheEnd{false};  // the transport has moved beyond the recording
  std::atomic<bool> done{false};
};

// A steady tone under the sweep, the same for the same transport frame wherever a block
// begins: its level at the output rises and falls as the resonant peak passes, once a cycle.
float toneAt(std::uint64_t frame, double rate) {
  const double pi = std::acos(-1.0);
  return 0.5F * static_cast<float>(std::sin(2.0 * pi * std::fmod(kToneHz * frame / rate, 1.0)));
}

int sourceProcess(jack_nframes_t frames, void* arg) {
  auto& s = *static_cast<Session*>(arg);
  jack_position_t pos;
  jack_transport_query(s.source, &pos);
  auto* out = static_cast<float*>(jack_port_get_buffer(s.toneOut, frames));
  void* midi = jack_port_get_buffer(s.midiOut, frames);
  jack_midi_clear_buffer(midi);
  if (s.sendProgram.load() && !s.programSent.load()) {
    const jack_midi_data_t change[2] = {0xC0, s.program};
    if (jack_midi_event_write(midi, 0, change, 2) == 0) s.programSent.store(true);
  }
  for (jack_nframes_t i = 0; i < frames; ++i) out[i] = toneAt(pos.frame + i, s.rate);
  return 0;
}

// Each block goes where the transport says it lies, so a block the server skipped under
// load leaves a gap rather than shifting everything after it.
int recorderProcess(jack_nframes_t frames, void* arg) {
  auto& s = *static_cast<Session*>(arg);
  const auto* in = static_cast<const float*>(jack_port_get_buffer(s.recordIn, frames));
  jack_position_t pos;
  if (s.done.load() || jack_transport_query(s.recorder, &pos) != JackTransportRolling) return 0;
  std::size_t heard = 0;
  for (jack_nframes_t i = 0; i < frames; ++i) {
    const std::uint64_t frame = static_cast<std::uint64_t>(pos.frame) + i;
    if (frame < s.skip) continue;
    const std::uint64_t at = frame - s.skip;
    if (at >= s.recording.size() || s.heard[at] != 0) continue;
    s.recording[at] = in[i];
    s.heard[at] = 1;
    ++heard;
  }
  s.framesHeard.fetch_add(heard);
  if (pos.frame >= s.skip + s.recording.size()) s.pastTheEnd.store(true);
  return 0;
}

// The song position at a transport frame, at the session's steady tempo from frame 0.
void timebase(jack_transport_state_t /*state*/, jack_nframes_t /*frames*/, jack_position_t* pos,
              int /*newPosition*/, void* arg) {
  const auto& s = *static_cast<const Session*>(arg);
  const double beats = static_cast<double>(pos->frame) / s.rate * s.bpm / 60.0;
  const double bars = std::floor(beats / s.beatsPerBar);
  const double inBar = beats - bars * s.beatsPerBar;
  const double beat = std::floor(inBar);
  pos->valid = JackPositionBBT;
  pos->bar = static_cast<std::int32_t>(bars) + 1;
  pos->beat = static_cast<std::int32_t>(beat) + 1;
  pos->tick = static_cast<std::int32_t>((inBar - beat) * kTicksPerBeat);
  pos->bar_start_tick = bars * s.beatsPerBar * kTicksPerBeat;
  pos->beats_per_bar = static_cast<float>(s.beatsPerBar);
  pos->beat_type = 4.0F;
  pos->ticks_per_beat = kTicksPerBeat;
  pos->beats_per_minute = s.bpm;
}

bool connect(jack_client_t* client, const std::string& from, const std::string& to) {
  const int result = jack_connect(client, from.c_str(), to.c_str());
  if (result != 0 && result != EEXIST) {
    std::printf("FAIL: cannot connect %s to %s\n", from.c_str(), to.c_str());
    return false;
  }
  return true;
}

// The program's first port of a type and direction, or "".
std::string programPort(jack_client_t* client, const char* type, unsigned long flags) {
  const char** ports = jack_get_ports(client, "^ZEM:", type, flags);
  std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
  jack_free(static_cast<void*>(ports));
  return name;
}

int run(Session& s, double cycleBeats, double seconds) {
  jack_set_process_callback(s.source, sourceProcess, &s);
  jack_set_process_callback(s.recorder, recorderProcess, &s);
  s.toneOut = jack_port_register(s.source, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  s.midiOut = jack_port_register(s.source, "program", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  s.recordIn = jack_port_register(s.recorder, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  if (s.toneOut == nullptr || s.midiOut == nullptr || s.recordIn == nullptr) {
    std::printf("FAIL: cannot register the client's ports\n");
    return 1;
  }
  s.rate = jack_get_sample_rate(s.source);
  s.skip = static_cast<jack_nframes_t>(s.rate);  // the first second: the transport settles
  const auto frames = static_cast<std::size_t>(seconds * s.rate);
  s.recording.assign(frames, 0.0F);
  s.heard.assign(frames, 0);
  if (jack_activate(s.source) != 0 || jack_activate(s.recorder) != 0) {
    std::printf("FAIL: cannot activate the client\n");
    return 1;
  }
  const std::string programIn = programPort(s.source, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
  const std::string programLeft = programPort(s.source, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
  const std::string events = programPort(s.source, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
  if (programIn.empty() || programLeft.empty() || events.empty()) {
    std::printf("FAIL: the program has no audio input, output or events-in port\n");
    return 1;
  }
  if (!connect(s.source, jack_port_name(s.toneOut), programIn) ||
      !connect(s.source, jack_port_name(s.midiOut), events) ||
      !connect(s.recorder, programLeft, jack_port_name(s.recordIn)))
    return 1;
  if (jack_set_timebase_callback(s.source, 0, timebase, &s) != 0) {
    std::printf("FAIL: cannot become the timebase master\n");
    return 1;
  }
  jack_transport_stop(s.source);
  jack_transport_locate(s.source, 0);

  s.sendProgram.store(true);
  for (int i = 0; i < 100 && !s.programSent.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!s.programSent.load()) {
    std::printf("FAIL: the program change was never sent\n");
    return 1;
  }
  // The program takes it with its next block; connections settle too.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  jack_transport_start(s.source);

  // Real time on a dummy server, with room for a loaded machine; blocks the server skipped
  // under load are not waited for.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(3.0 * (seconds + 1.0) + 20.0);
  while (s.framesHeard.load() < frames && !s.pastTheEnd.load() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s.done.store(true);
  jack_transport_stop(s.source);
  jack_release_timebase(s.source);
  jack_deactivate(s.recorder);
  jack_deactivate(s.source);

  const std::size_t heard = s.framesHeard.load();
  std::printf("recorded %zu of %zu frames at %.0f Hz\n", heard, frames, s.rate);
  if (heard < frames * 9 / 10) {
    std::printf("FAIL: the recording has too many gaps\n");
    return 1;
  }
  std::vector<float> power(frames);
  double sum = 0.0;
  for (std::size_t i = 0; i < frames; ++i)
    if (s.heard[i] != 0) sum += power[i] = s.recording[i] * s.recording[i];
  const auto mean = static_cast<float>(sum / static_cast<double>(heard));
  if (!(mean > 1e-12F)) {
    std::printf("FAIL: the program's output is silent\n");
    return 1;
  }
  for (std::size_t i = 0; i < frames; ++i)
    if (s.heard[i] == 0) power[i] = mean;

  const double expected = cycleBeats * 60.0 / s.bpm * s.rate;
  const double measured = zemtest::measuredPeriod(power, zemtest::strongestPeriod(power, expected));
  // The level's period over several cycles holds to a fraction of a percent; any misread
  // tempo or meter, and a sweep running free, lies tens of percent away.
  const double error = std::fabs(measured - expected) / expected;
  std::printf("cycle %.1f samples, expected %.1f (%.1f BPM, %d beats a bar): off by %.3f%%\n",
              measured, expected, s.bpm, s.beatsPerBar, 100.0 * error);
  return error < 0.01 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s PRESET BPM BEATS_PER_BAR CYCLE_BEATS SECONDS\n", argv[0]);
    return 2;
  }
  Session s;
  const edition::Preset* preset = edition::presetNamed(argv[1]);
  s.bpm = std::atof(argv[2]);
  s.beatsPerBar = std::atoi(argv[3]);
  const double cycleBeats = std::atof(argv[4]);
  const double seconds = std::atof(argv[5]);
  if (preset == nullptr || !(s.bpm > 0.0) || s.beatsPerBar < 1 || !(cycleBeats > 0.0) ||
      !(seconds > 0.0)) {
    std::fprintf(stderr, "%s: no such preset or a bad number\n", argv[0]);
    return 2;
  }
  s.program = static_cast<std::uint8_t>(preset - &edition::presetAt(0));
  std::printf("%s (program %u)\n", argv[1], static_cast<unsigned>(s.program));

  s.source = jack_client_open("zem-sync-source", JackNoStartServer, nullptr);
  s.recorder = jack_client_open("zem-sync-recorder", JackNoStartServer, nullptr);
  int status = 1;
  if (s.source == nullptr || s.recorder == nullptr)
    std::printf("FAIL: cannot open a JACK client\n");
  else
    status = run(s, cycleBeats, seconds);
  if (s.recorder != nullptr) jack_client_close(s.recorder);
  if (s.source != nullptr) jack_client_close(s.source);
  return status;
}
