/*
 * Instantiates an LV2 plug-in through lilv, gives each port a buffer and runs it block by block.
 * Construction goes in a fixed order: check the required features, instantiate, connect the ports,
 * activate. The plug-in keeps the addresses it was connected to, so callers change a control by
 * writing through controlInput(), and the buffers must not move. Each run() empties the event
 * buffers, adds a song position if tellPosition() left one, and then calls the plug-in.
 */
#include "hosts/lv2/lv2_plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/time/time.h>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace lv2host {

namespace {

// Room for the events a plug-in may write in one block (DPF's state and parameter
// notifications, a meter's readings).
constexpr std::size_t kEventBytes = 8192;
// 1024 words; 64-bit elements give the buffers the 8-byte alignment atoms need.
constexpr std::size_t kEventWords = kEventBytes / sizeof(std::uint64_t);

std::string uriOf(const LilvPlugin* plugin) {
  return lilv_node_as_uri(lilv_plugin_get_uri(plugin));
}

// A node made for one lookup, freed with it.
struct UriNode {
  UriNode(LilvWorld* world, const char* uri) : node(lilv_new_uri(world, uri)) {}
  ~UriNode() { lilv_node_free(node); }
  UriNode(const UriNode&) = delete;
  UriNode& operator=(const UriNode&) = delete;
  LilvNode* node;
};

// A control's starting value: the default, else the least value, else zero.
float startingValue(float defaultValue, float minimum) {
  // lilv reports a missing default or minimum as NaN. With no default and a minimum of -12, the
  // control starts at -12.
  if (!std::isnan(defaultValue)) return defaultValue;
  if (!std::isnan(minimum)) return minimum;
  return 0.0F;
}

}  // namespace

Lv2Plugin::Lv2Plugin(LilvWorld* world, const LilvPlugin* plugin, double sampleRate,
                     std::int32_t maxBlockFrames)
    : plugin_(plugin),
      features_(sampleRate, maxBlockFrames),
      sequenceType_(features_.urids().map(LV2_ATOM__Sequence)),
      chunkType_(features_.urids().map(LV2_ATOM__Chunk)) {
  if (plugin_ == nullptr) throw std::runtime_error("no LV2 plug-in to instantiate");
  if (maxBlockFrames < 1) throw std::runtime_error("an LV2 block holds at least one frame");
  // Checked before instantiation, so the error can name what is missing.
  checkRequiredFeatures(world);
  instance_ = lilv_plugin_instantiate(plugin_, sampleRate, features_.list());
  if (instance_ == nullptr) throw std::runtime_error(uriOf(plugin_) + " does not instantiate");
  try {
    connectPorts(world, maxBlockFrames);
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the instance is freed here.
    lilv_instance_free(instance_);
    throw;
  }
  lilv_instance_activate(instance_);
}

Lv2Plugin::~Lv2Plugin() {
  lilv_instance_deactivate(instance_);
  lilv_instance_free(instance_);
}

// Gathers every missing feature before throwing, so one message lists them all, separated by
// commas.
void Lv2Plugin::checkRequiredFeatures(LilvWorld* world) const {
  // Properties some plug-ins list among the features they need; they ask nothing of a host.
  const UriNode hardRealTime(world, LV2_CORE__hardRTCapable);
  LilvNodes* required = lilv_plugin_get_required_features(plugin_);
  std::string missing;
  LILV_FOREACH(nodes, i, required) {
    const LilvNode* feature = lilv_nodes_get(required, i);
    if (lilv_node_equals(feature, hardRealTime.node)) continue;
    if (!features_.provides(lilv_node_as_uri(feature))) {
      missing += std::string(missing.empty() ? "" : ", ") + lilv_node_as_uri(feature);
    }
  }
  // The collection belongs to the caller and is freed before the throw below can leave the
  // function.
  lilv_nodes_free(required);
  if (!missing.empty()) {
    throw std::runtime_error(uriOf(plugin_) + " needs features this host lacks: " + missing);
  }
}

void Lv2Plugin::connectPorts(LilvWorld* world, std::int32_t maxBlockFrames) {
  const UriNode audio(world, LV2_CORE__AudioPort);
  const UriNode control(world, LV2_CORE__ControlPort);
  const UriNode cv(world, LV2_CORE__CVPort);
  const UriNode atom(world, LV2_ATOM__AtomPort);
  const UriNode input(world, LV2_CORE__InputPort);
  const UriNode optional(world, LV2_CORE__connectionOptional);

  const uint32_t count = lilv_plugin_get_num_ports(plugin_);
  std::vector<float> minimum(count);
  std::vector<float> maximum(count);
  std::vector<float> defaults(count);
  lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
  // Both arrays have a slot for every port, whatever its kind, so a port index addresses them
  // directly. They are allocated once, which keeps the addresses given to the plug-in valid.
  controls_ = std::make_unique<ControlPort[]>(count);
  controlValues_ = std::make_unique<float[]>(count);

  const auto frames = static_cast<std::size_t>(maxBlockFrames);
  for (uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
    const bool isInput = lilv_port_is_a(plugin_, port, input.node);
    const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
    void* buffer = nullptr;
    if (lilv_port_is_a(plugin_, port, audio.node) || lilv_port_is_a(plugin_, port, cv.node)) {
      // Each buffer is its own allocation, zeroed at the start: when the vector grows, only the
      // owning pointers move. CV ports get a buffer too but join neither audio list.
      sampleBuffers_.push_back(std::make_unique<float[]>(frames));
      float* samples = sampleBuffers_.back().get();
      buffer = samples;
      if (lilv_port_is_a(plugin_, port, audio.node)) {
        (isInput ? audioInputs_ : audioOutputs_).push_back({i, samples});
      }
    } else if (lilv_port_is_a(plugin_, port, control.node)) {
      controls_[i] = {minimum[i], maximum[i]};
      controlValues_[i] = startingValue(defaults[i], minimum[i]);
      buffer = &controlValues_[i];
      // Output controls have storage but no entry here, so controlInput() and controlRange() do
      // not find them.
      if (isInput) controlInputOf_[symbol] = i;
    } else if (lilv_port_is_a(plugin_, port, atom.node)) {
      eventBuffers_.push_back(std::make_unique<std::uint64_t[]>(kEventWords));
      buffer = eventBuffers_.back().get();
      (isInput ? eventInputs_ : eventOutputs_).push_back(eventBuffers_.back().get());
    } else if (!lilv_port_has_property(plugin_, port, optional.node)) {
      // A port of an unknown kind that must be connected ends the construction.
      throw std::runtime_error(uriOf(plugin_) +
                               " has a port of a kind this host cannot feed: " + symbol);
    }
    // The buffer is still null only for an optional port of another kind, which LV2 allows to be
    // connected to null.
    lilv_instance_connect_port(instance_, i, buffer);
  }
  resetEvents();
}

// `k` counts audio inputs, not ports, and must be below their number: if the audio inputs are
// ports 3 and 4, k = 1 reconnects port 4. The samples must stay valid for every later run() until
// the port is connected again.
void Lv2Plugin::connectAudioInput(std::size_t k, const float* samples) {
  // LV2 declares every port buffer non-const; an input port is only read.
  lilv_instance_connect_port(instance_, audioInputs_[k].index, const_cast<float*>(samples));
}

// The pointer leads to the very float the port is connected to, so a value written there is what
// the next run() reads. An unknown symbol gives null.
float* Lv2Plugin::controlInput(const std::string& symbol) {
  const auto found = controlInputOf_.find(symbol);
  return found == controlInputOf_.end() ? nullptr : &controlValues_[found->second];
}

Lv2Plugin::Range Lv2Plugin::controlRange(const std::string& symbol) const {
  const auto found = controlInputOf_.find(symbol);
  // An unknown symbol gives NaN for both ends, which compares false with everything, so test it
  // with std::isnan.
  if (found == controlInputOf_.end()) return {NAN, NAN};
  return {controls_[found->second].minimum, controls_[found->second].maximum};
}

std::vector<std::string> Lv2Plugin::controlSymbols() const {
  std::vector<std::string> symbols;
  for (const auto& entry : controlInputOf_) symbols.push_back(entry.first);
  return symbols;
}

// Only kept here until the next run(); a second call before then replaces the first.
void Lv2Plugin::tellPosition(const SongPosition& position) {
  position_ = position;
  positionTold_ = true;
}

// `frames` must not exceed the block length given at construction, which sized the sample buffers.
// The reset comes first because it would wipe out a position already written.
void Lv2Plugin::run(std::uint32_t frames) {
  resetEvents();
  if (positionTold_) {
    for (std::uint64_t* buffer : eventInputs_) writePosition(buffer);
    // Each position is sent with one block only; later blocks carry none until tellPosition() is
    // called again.
    positionTold_ = false;
  }
  lilv_instance_run(instance_, frames);
}

// A time:Position object at frame 0, its numbers as doubles (the frame as a long).
void Lv2Plugin::writePosition(std::uint64_t* buffer) {
  UridMap& urids = features_.urids();
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, urids.mapFeature());
  // The forge writes from the start of the buffer, replacing the empty sequence resetEvents() put
  // there.
  lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer), kEventBytes);
  LV2_Atom_Forge_Frame sequence;
  lv2_atom_forge_sequence_head(&forge, &sequence, 0);
  lv2_atom_forge_frame_time(&forge, 0);
  LV2_Atom_Forge_Frame object;
  lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_TIME__Position));
  const std::pair<const char*, double> numbers[] = {
      {LV2_TIME__bar, position_.bar},
      {LV2_TIME__barBeat, position_.barBeat},
      {LV2_TIME__beatsPerBar, position_.beatsPerBar},
      {LV2_TIME__beatUnit, position_.beatUnit},
      {LV2_TIME__beatsPerMinute, position_.beatsPerMinute},
      {LV2_TIME__speed, position_.speed}};
  for (const auto& [uri, value] : numbers) {
    lv2_atom_forge_key(&forge, urids.map(uri));
    lv2_atom_forge_double(&forge, value);
  }
  lv2_atom_forge_key(&forge, urids.map(LV2_TIME__frame));
  lv2_atom_forge_long(&forge, position_.frame);
  // The forge keeps open frames as a stack, so the object closes before the sequence around it.
  lv2_atom_forge_pop(&forge, &object);
  lv2_atom_forge_pop(&forge, &sequence);
}

// Every block starts with no input events and the whole output buffer free: a plug-in
// reads its output's atom size as the room it may write into.
void Lv2Plugin::resetEvents() {
  for (std::uint64_t* buffer : eventInputs_) {
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(buffer);
    // An atom's size leaves out its own header. Counting just the body's unit and pad, 8 bytes,
    // marks a sequence without events.
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->atom.type = sequenceType_;
    sequence->body.unit = 0;
    sequence->body.pad = 0;
  }
  for (std::uint64_t* buffer : eventOutputs_) {
    auto* room = reinterpret_cast<LV2_Atom*>(buffer);
    // 8192 bytes less the 8-byte header leave 8184 to write into. The plug-in overwrites this
    // header with its own output, so it has to be set again before each block.
    room->size = kEventBytes - sizeof(LV2_Atom);
    room->type = chunkType_;
  }
}

}  // namespace lv2host
