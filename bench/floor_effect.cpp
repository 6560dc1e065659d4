#include "bench/floor_effect.h"

namespace {

// The coefficients a fresh instance of the effect starts with (four poles, the sweep's
// lowest cutoff), so that the recursion rings as the effect's does.
constexpr double kG1 = 0.00322361663;
constexpr double kB1 = -1.98858094;
constexpr double kA1 = 0.9918046;
constexpr double kG2 = 0.00265560951;
constexpr double kB2 = -1.98278737;
constexpr double kA2 = 0.985442936;
constexpr double kInputOffset = 0.0001;  // keeps the recursion away from denormals

}  // namespace

template <bool kAccumulate>
void FloorEffect::run(float** inputs, float** outputs, int32 sampleFrames) {
  const float* input = inputs[0];
  float* out1 = outputs[0];
  float* out2 = outputs[1];
  float s1Second = stage1Second_;
  float s1First = stage1First_;
  float s2Second = stage2Second_;
  float s2First = stage2First_;
  for (int32 k = 0; k < sampleFrames; ++k) {
    const double u = kG1 * (input[k] + kInputOffset);
    const double t1 = s1First + u;
    const double v = kG2 * s1First;
    const double t2 = s2First + v;
    const double o = u + s2First;
    s1First = static_cast<float>(s1Second - kB1 * t1);
    s1Second = static_cast<float>(-kA1 * t1);
    s2First = static_cast<float>(s2Second - kB2 * t2);
    s2Second = static_cast<float>(-kA2 * t2);
    if constexpr (kAccumulate) {
      out1[k] = static_cast<float>(out1[k] + o);
      out2[k] = static_cast<float>(out2[k] + o);
    } else {
      out1[k] = static_cast<float>(o);
      out2[k] = static_cast<float>(o);
    }
  }
  stage1Second_ = s1Second;
  stage1First_ = s1First;
  stage2Second_ = s2Second;
  stage2First_ = s2First;
}

void FloorEffect::process(float** inputs, float** outputs, int32 sampleFrames) {
  run<true>(inputs, outputs, sampleFrames);
}

void FloorEffect::processReplacing(float** inputs, float** outputs, int32 sampleFrames) {
  run<false>(inputs, outputs, sampleFrames);
}

void FloorEffect::suspend() {
  stage1Second_ = stage1First_ = stage2Second_ = stage2First_ = 0.0F;
}
