// ZEM: a swept resonant low-pass filter.
//
// One mono input runs through one or two resonant two-pole sections (two or four
// poles) whose cutoff a sweep generator moves between two bounds, along a triangle or a
// raised cosine. The result is limited to ±1 and panned onto two outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/tables.h"
#include "engine/zem_state.h"
#include "host/audio_effect.h"

class ZEM : public AudioEffect, public ZEMState {
 public:
  using int32 = std::int32_t;

  static constexpr int32 kNumPrograms = 16;
  static constexpr int32 kNumParams = 8;
  static constexpr std::size_t kRingSize = 512;

  explicit ZEM(vst::audioMasterCallback audioMaster);
  ~ZEM() override;
  ZEM(const ZEM&) = delete;
  ZEM& operator=(const ZEM&) = delete;
  ZEM(ZEM&&) = delete;
  ZEM& operator=(ZEM&&) = delete;

  // An instance's memory comes from malloc, never from the C++ runtime's nothrow new (which
  // throws and catches internally when memory runs out, and the throw itself allocates).
  // The plug-in creates an instance with `new (std::nothrow) ZEM(...)`, null when memory
  // runs out; the frame deletes it.
  static void* operator new(std::size_t bytes, const std::nothrow_t& /*nothrow*/) noexcept {
    return std::malloc(bytes);
  }
  static void operator delete(void* memory) noexcept { std::free(memory); }
  static void operator delete(void* memory, const std::nothrow_t& /*nothrow*/) noexcept {
    std::free(memory);
  }
  // For a program that owns an instance directly; the plug-in never uses it.
  static void* operator new(std::size_t bytes) {
    if (void* memory = std::malloc(bytes)) return memory;
    throw std::bad_alloc();
  }

  // Parameters (params/parameter_map.cpp).
  void setParameter(int32 index, float value) override;
  float getParameter(int32 index) override;

  // Audio (engine/processing.cpp).
  void process(float** inputs, float** outputs, int32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, int32 sampleFrames) override;

  // Programs (params/program_bank.cpp).
  void setProgram(int32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;

  // Texts for the host's generic display (params/parameter_texts.cpp).
  void getParameterLabel(int32 index, char* label) override;
  void getParameterDisplay(int32 index, char* text) override;
  void getParameterName(int32 index, char* text) override;

  float getVu() override;
  void suspend() override;

  // Filter design (engine/coefficients.cpp).
  static float cot(float x);
  void CalcAB();
  void CalcFil();

  // One sample's step of the sweep generator (engine/sweep.h). Returns whether it moved
  // the cutoff, in which case the coefficients have just been recomputed.
  inline bool sweepStep();

  // Set when one of the constructor's allocations failed; read by the entry point.
  bool oome = false;

 private:
  template <bool kAccumulate, bool kFourPole>
  void runBlock(const float* input, float* out1, float* out2, int32 sampleFrames);
  void processBlock(bool accumulate, float** inputs, float** outputs, int32 sampleFrames);
  void clearRings();
  void updateSweepSteps();
};

#include "engine/sweep.h"
