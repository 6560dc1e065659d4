// What the side-by-side benchmarks measure: contenders that each process one stretch of the
// streamed input per turn, and the memory and times each instance costs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr std::size_t kLongestBlock = 4096;
constexpr std::size_t kFramesPerTurn = 8192;  // a multiple of every block size

// One plug-in instance (or several, taken in turn) under measurement.
class Contender {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  Contender(std::string name, std::size_t comparedWith)
      : name_(std::move(name)), comparedWith_(comparedWith) {}
  virtual ~Contender() = default;
  Contender(const Contender&) = delete;
  Contender& operator=(const Contender&) = delete;

  const std::string& name() const { return name_; }
  // The contender in the same list whose time this one's ratio divides by, or kNone.
  std::size_t comparedWith() const { return comparedWith_; }

  // Processes kFramesPerTurn frames in blocks of `block` frames, each block the next one of
  // the streamed input; returns the nanoseconds it took.
  virtual double turn(std::size_t block) = 0;

 protected:
  // The next `block` frames of the input, which runs on from block to block and wraps
  // around after a few seconds of audio.
  const float* nextBlock(std::size_t block);

 private:
  std::string name_;
  std::size_t comparedWith_;
  std::size_t position_ = 0;
};

using Contenders = std::vector<std::unique_ptr<Contender>>;

// The floor and the library in its four cases through both entries, each library case
// compared with the floor at its entry.
Contenders libraryContenders(std::size_t longestBlock);

// The floor, the library's default program through processReplacing compared with it, and
// compared with the library: the editions (those whose hosts are built), and with `peers`
// the other LV2 filters that are installed.
Contenders otherContenders(bool peers, std::size_t longestBlock);

// `count` instances of the floor and of the library's default program, taken in turn.
Contenders roundRobinContenders(std::size_t count, std::size_t longestBlock);

// What one instance of a contender costs beyond the program around it.
struct Footprint {
  std::string name;
  double heapBytes;           // heap in use, per instance of 32 made at once
  double residentBytes;       // resident memory, per instance of the same 32
  double createMicroseconds;  // making one instance and closing it again, the median
  double loadMicroseconds;    // loading a fresh copy of the library, or -1 where not measured
};
using Footprints = std::vector<Footprint>;
Footprints measureFootprints();

}  // namespace bench
