// The editions' window: the filter's response on a log-frequency, dB plot, the sweep's span,
// a marker at the cutoff the audio side reports, a knob for every control in its own units,
// the limiter light, and a menu of the factory presets.
//
// It runs on the host's UI thread and shares nothing with the audio side: the values come
// and go through the host (parameterChanged in, setParameterValue out), and the curves come
// from an engine of the window's own, built from those values with the audio's own design.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DistrhoUI.hpp"
#ifdef DISTRHO_OS_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>  // wglGetProcAddress
#endif
#include "OpenGL-include.hpp"
#include "editions/ui/gl_calls.h"
#include "editions/ui/layout.h"
#include "editions/ui/painter.h"
#include "editions/ui/present.h"
#include "engine/order_free_zem.h"
#include "engine/response.h"
#include "engine/tempo_sync.h"
#include "params/control_texts.h"
#include "params/edition_parameters.h"
#include "params/presets.h"

START_NAMESPACE_DISTRHO

namespace {

using window::Rgb;

// The edition this window belongs to: ZEM Stereo has two inputs and its Stereo control, and
// its reports come after that control.
constexpr bool kStereo = DISTRHO_PLUGIN_NUM_INPUTS == 2;
constexpr uint32_t kControls = edition::controlsShown(kStereo);
constexpr uint32_t kCutoffNow = edition::reportedIndex(kStereo, edition::kCutoffNow);
constexpr uint32_t kLimiterHeld = edition::reportedIndex(kStereo, edition::kLimiterHeld);

// The knobs, left to right: Sync right after Sweep time, whose place it takes while it is
// on, and in ZEM Stereo its Stereo before Input.
constexpr std::array<uint32_t, window::kMonoKnobs> kMonoKnobOrder{
    edition::kFres, edition::kResonance,  edition::kQ,     edition::kSweepTime,
    edition::kSync, edition::kSweepRange, edition::kSweep, edition::kPan,
    edition::kMix,  edition::kPoles,      edition::kInput};
constexpr std::array<uint32_t, window::kStereoKnobs> kStereoKnobOrder{
    edition::kFres, edition::kResonance,  edition::kQ,      edition::kSweepTime,
    edition::kSync, edition::kSweepRange, edition::kSweep,  edition::kPan,
    edition::kMix,  edition::kPoles,      edition::kStereo, edition::kInput};
constexpr uint32_t kKnobs = kStereo ? window::kStereoKnobs : window::kMonoKnobs;
constexpr uint32_t knobControl(uint32_t slot) {
  return kStereo ? kStereoKnobOrder[slot] : kMonoKnobOrder[slot];
}

static_assert(DISTRHO_UI_DEFAULT_WIDTH == window::kWidth &&
                  DISTRHO_UI_DEFAULT_HEIGHT == window::kHeight,
              "the window's size is the layout's");

constexpr int kCurveStep = 2;  // pixels between the curves' points
constexpr int kCurvePoints = static_cast<int>(window::kPlotW) / kCurveStep + 1;
constexpr float kDragPixels = 200.0F;  // a drag this long covers a control's whole range
constexpr float kFineFactor = 0.1F;    // with Shift held
constexpr float kWheelStep = 0.02F;    // of the range, per wheel notch
constexpr uint kDoubleClickMs = 400;
constexpr int kNoControl = -1;
// The moving parts (the marker, the curve at the reported cutoff, the limiter light) are
// drawn at most 30 times a second, however often the host's idle comes; a change of the
// user's own is drawn at once.
constexpr double kFrameSeconds = 1.0 / 30.0;

constexpr float kStatusY = 460.0F;                 // the status line's middle
constexpr float kFigureY = window::kPlotY + 4.0F;  // the top of the cutoff's figure
constexpr float kStatusX = 14.0F;
// The status line's text before the cutoff's figure, which stays: it is in the static layer,
// and only the figure after it is drawn again when the cutoff moves.
constexpr const char* kStatusPrefix = "Cutoff now ";
constexpr int kStatusPrefixLength = 11;
constexpr Rgb kFigureColor{255, 130, 130};
constexpr Rgb kStatusColor{150, 150, 160};

// The moving texts' glyphs, drawn once by NanoVG into a texture at the window's units (one
// texel a unit, as NanoVG's own font atlas holds them: DGL scales the whole frame, glyphs
// included, by its viewport), a cell for each glyph on each of the two lines they are drawn
// on: the figure beside the marker (its top at kFigureY) and the status line (its middle at
// kStatusY). NanoVG puts each glyph at a whole unit: the pen, rounded down, plus the kerning
// with the glyph before it and the glyph's own offset, both whole units. So a glyph's cell,
// moved by whole units, lies on the window just as NanoVG would draw the glyph there.
struct GlyphSheet {
  static constexpr const char* kGlyphs = " -.0123456789CHfknotuwz";  // the figures, "Cutoff now"
  static constexpr int kCount = 23;
  static constexpr int kCell = 24;  // units: a cell's width and height
  static constexpr int kLeft = 4;   // units of a cell left of its glyph's pen
  enum Line { kFigure, kStatus, kLines };
  static constexpr int kWidth = kCell * kCount;
  static constexpr int kHeight = kCell * kLines;
  static constexpr int kLongest = 48;  // glyphs in a text drawn from the sheet

  // A rectangle of the sheet, in units from its top-left corner.
  struct Cell {
    int u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };

  GLuint texture = 0;
  std::array<std::array<int, kCount>, kCount> kerning{};  // [glyph before][glyph], in units
  // Each glyph's ink on each line and a unit of nothing around it: software GL shades every
  // pixel a rectangle covers, and beyond this one a glyph's coverage is nothing at any scale.
  std::array<std::array<Cell, kCount>, kLines> ink{};

  static int indexOf(char c) {
    const char* at = c == '\0' ? nullptr : std::strchr(kGlyphs, c);
    return at == nullptr ? -1 : static_cast<int>(at - kGlyphs);
  }
  static float penX(int glyph) { return static_cast<float>(glyph * kCell + kLeft); }
  // Where a line's text is drawn in the window, its vertical alignment, and where its pen is
  // in the sheet (the same fraction of a unit).
  static float lineY(int line) { return line == kFigure ? kFigureY : kStatusY; }
  static int lineAlign(int line) {
    return line == kFigure ? DGL_NAMESPACE::NanoVG::ALIGN_TOP : DGL_NAMESPACE::NanoVG::ALIGN_MIDDLE;
  }
  static float sheetY(int line) {
    const float y = lineY(line);
    return static_cast<float>(line * kCell + (line == kFigure ? 4 : 12)) + (y - std::floor(y));
  }
};
static_assert(std::char_traits<char>::length(GlyphSheet::kGlyphs) == GlyphSheet::kCount,
              "a cell for each glyph");
static_assert(std::char_traits<char>::length(kStatusPrefix) == kStatusPrefixLength,
              "the prefix's length");

// The moving parts' strokes, and how far NanoVG may draw beyond them: its antialiased fringe
// (a pixel, at most one unit of the window's) and its miter limit.
constexpr float kNowCurveWidth = 2.5F;
constexpr float kMarkerWidth = 2.0F;
constexpr float kFringe = 1.0F;
constexpr float kMiterLimit = 10.0F;
// A frame drawn in parts: the curve's changes are looked for in strips this wide.
constexpr float kStripWidth = 8.0F;

// A box in the window's units: left, top, right, bottom.
struct Box {
  float x0 = 0.0F;
  float y0 = 0.0F;
  float x1 = 0.0F;
  float y1 = 0.0F;
  bool empty() const { return !(x1 > x0 && y1 > y0); }
  float area() const { return empty() ? 0.0F : (x1 - x0) * (y1 - y0); }
  Box meet(const Box& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  Box join(const Box& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  bool meets(const Box& o) const { return !meet(o).empty(); }
};
constexpr int kDbGridLines =
    static_cast<int>((window::kTopDb - window::kBottomDb) / window::kGridDb);

constexpr std::array<double, 10> kGridHz{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
constexpr std::array<const char*, 10> kGridText{"20", "50", "100", "200", "500",
                                                "1k", "2k", "5k",  "10k", "20k"};

// The framebuffer calls the static layer is kept with (OpenGL 3.0, or ARB_framebuffer_object
// before it). Windows' OpenGL library exports none of them: they are asked of the driver.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

  // Whether the context offers them; asked with the context current.
  bool load() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool offered =
        (version != nullptr && version[0] >= '3' && version[0] <= '9') ||
        (extensions != nullptr && std::strstr(extensions, "GL_ARB_framebuffer_object") != nullptr);
    if (!offered) return false;
    ZEM_GL_CALL(genFramebuffers, glGenFramebuffers);
    ZEM_GL_CALL(deleteFramebuffers, glDeleteFramebuffers);
    ZEM_GL_CALL(bindFramebuffer, glBindFramebuffer);
    ZEM_GL_CALL(checkFramebufferStatus, glCheckFramebufferStatus);
    ZEM_GL_CALL(genRenderbuffers, glGenRenderbuffers);
    ZEM_GL_CALL(deleteRenderbuffers, glDeleteRenderbuffers);
    ZEM_GL_CALL(bindRenderbuffer, glBindRenderbuffer);
    ZEM_GL_CALL(renderbufferStorage, glRenderbufferStorage);
    ZEM_GL_CALL(framebufferRenderbuffer, glFramebufferRenderbuffer);
    ZEM_GL_CALL(framebufferTexture2D, glFramebufferTexture2D);
    ZEM_GL_CALL(blitFramebuffer, glBlitFramebuffer);
    return genFramebuffers != nullptr && deleteFramebuffers != nullptr &&
           bindFramebuffer != nullptr && checkFramebufferStatus != nullptr &&
           genRenderbuffers != nullptr && deleteRenderbuffers != nullptr &&
           bindRenderbuffer != nullptr && renderbufferStorage != nullptr &&
           framebufferRenderbuffer != nullptr && framebufferTexture2D != nullptr &&
           blitFramebuffer != nullptr;
  }
};

// The presets the menu offers: every one, in the editions' order.
uint32_t menuPresetCount() {
  return edition::presetCount();
}
uint32_t presetOfMenuRow(uint32_t row) {
  return row;
}

Color colorOf(const Rgb& c, float alpha = 1.0F) {
  return Color(c.r, c.g, c.b, alpha);
}

float rangeOf(uint32_t p) {
  const edition::ParameterInfo& info = edition::infoOf(p);
  return info.highest - info.lowest;
}

// A control's place in its range, 0 to 1.
float shareOf(uint32_t p, float value) {
  const edition::ParameterInfo& info = edition::infoOf(p);
  return std::clamp((value - info.lowest) / rangeOf(p), 0.0F, 1.0F);
}

// The value a control takes when set to `value`: within its range, and for the two controls
// with named values, the nearest named one.
float snapped(uint32_t p, float value) {
  const edition::ParameterInfo& info = edition::infoOf(p);
  value = std::clamp(value, info.lowest, info.highest);
  if (p == edition::kPoles) {
    return value < 0.5F ? edition::kFourPolesValue : edition::kTwoPolesValue;
  }
  if (p == edition::kSweep) {
    const float named[] = {edition::kSweepOffValue, edition::kSweepTriangleValue,
                           edition::kSweepSineValue};
    float best = named[0];
    for (float n : named) {
      if (std::fabs(n - value) < std::fabs(best - value)) best = n;
    }
    return best;
  }
  if (p == edition::kSync) return static_cast<float>(tempo_sync::syncIndexOf(value));
  return value;
}

// Whether Sync is on: the sweep then follows a note value, and Sweep time does not act.
bool synced(const edition::Values& values) {
  return tempo_sync::syncIndexOf(values[edition::kSync]) != 0;
}

}  // namespace

class ZEMWindow : public UI {
  // Where the moving parts are, in the window's units: what a frame drawn in parts compares
  // with what the window shows.
  struct Path {
    int count = 0;
    std::array<float, kCurvePoints> x{};
    std::array<float, kCurvePoints> y{};
    std::array<float, kCurvePoints> reach{};  // of the stroke from each point
  };
  struct Moving {
    bool valid = false;
    bool painted = false;  // the curve and the marker drawn by the window's own program
    Path curve;            // the curve at the reported cutoff, as drawn
    float markerX = 0.0F;
    std::array<char, 32> figure{};  // the cutoff beside the marker
    float figureX = 0.0F;
    int figureAlign = 0;
    Box figureBox;
    std::array<char, 48> status{};  // "Cutoff now" in the status line
    float statusFigureX = 0.0F;     // where its figure begins (the pen NanoVG puts it at)
    Box statusBox;                  // of its figure alone
    Box markerBox() const {
      const float half = kMarkerWidth / 2.0F + kFringe + 1.0F;
      return {markerX - half, window::kPlotY - kFringe, markerX + half,
              window::kPlotY + window::kPlotH + kFringe};
    }
  };

 public:
  ZEMWindow() : UI(window::kWidth, window::kHeight, true), values_(edition::defaultValues()) {
    // Without a display (the JACK program started with no X server) DGL makes no window and
    // no NanoVG context: the window then stays an object that draws nothing.
    if (getContext() != nullptr) loadSharedResources();  // DGL's embedded DejaVu Sans
    rebuild();
  }

  // DPF makes the window's context current before the window is deleted.
  ~ZEMWindow() override {
    present::detach(drawable_);
    dropLayer();
    if (sheet_.texture != 0) glDeleteTextures(1, &sheet_.texture);
    painter_.drop();
  }

 protected:
  // ---- From the host ----

  void parameterChanged(uint32_t index, float value) override {
    if (!std::isfinite(value)) return;
    if (index == kCutoffNow) {
      if (value != cutoffNow_) {
        cutoffNow_ = value;
        nowKnown_ = true;
        moved_ = true;
      }
      return;
    }
    if (index == kLimiterHeld) {
      const bool held = value >= 0.5F;
      if (held != limiterHeld_) {
        limiterHeld_ = held;
        layerDrawn_ = false;  // the light and its hint are in the static layer
        moved_ = true;
      }
      return;
    }
    if (index >= kControls) return;
    const float held = edition::heldValue(index, value, values_[index]);
    if (held == values_[index]) return;
    values_[index] = held;
    rebuild();
    repaintWhole();
  }

  void programLoaded(uint32_t index) override {
    values_ = edition::presetAt(index).values;
    rebuild();
    repaintWhole();
  }

#if DISTRHO_PLUGIN_WANT_STATE
  void stateChanged(const char*, const char*) override {}
#endif

  void sampleRateChanged(double) override {
    rebuild();
    repaintWhole();
  }

  void uiIdle() override {
    if (!moved_) return;
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - lastMovingFrame_).count() < kFrameSeconds) return;
    lastMovingFrame_ = now;
    moved_ = false;
    // A cutoff that moved the marker by less than a pixel and left its figures as they were
    // changes nothing the eye could see: no frame for it.
    if (lookNow() == drawnLook_) return;
    // Only the moving parts changed: the frame may be drawn and presented in parts.
    partsPlanned_ = true;
    present::skipNextClear(drawable_);
    repaint();
  }

  // ---- Drawing ----

  void onNanoDisplay() override {
    if (getContext() == nullptr) return;
    if (!attached_) {
      attached_ = true;
      drawable_ = present::currentDrawable();
      if (!present::attach(drawable_)) drawable_ = 0;
    }
    const bool partsPlanned = partsPlanned_;
    partsPlanned_ = false;
    const bool layerKept = layerDrawn_;
    if (menuOpen_ || !layerReady()) {
      drawStatic();
      drawMoving(false);
      if (menuOpen_) drawMenu();
      present::drawnWhole(drawable_);
      return;
    }
    // Only the moving parts changed since the last frame, and the window still shows it: the
    // rectangles where they were or are now are put back from the static layer, the moving
    // parts drawn again within them, and only they are presented.
    if (partsPlanned && layerKept && shown_.valid && shown_.painted &&
        present::partsPossible(drawable_) && drawMovingParts()) {
      return;
    }
    // One copy of the whole layer: under software GL each copy, clear or draw has a cost of
    // its own beside its pixels', and copying only the drawn parts of the layer, clearing the
    // rest and drawing the base curve again cost more than the one copy.
    copyLayer();
    drawMoving(true);
    present::drawnWhole(drawable_);
  }

  // ---- The mouse ----

  bool onMouse(const MouseEvent& ev) override {
    const float x = static_cast<float>(ev.pos.getX());
    const float y = static_cast<float>(ev.pos.getY());
    if (ev.button != 1) return false;
    if (!ev.press) {
      if (dragging_ == kNoControl) return false;
      editParameter(static_cast<uint32_t>(dragging_), false);
      dragging_ = kNoControl;
      layerDrawn_ = false;
      repaintWhole();
      return true;
    }
    if (menuOpen_) {
      choosePreset(x, y);
      return true;
    }
    if (insidePresetButton(x, y)) {
      menuOpen_ = true;
      repaintWhole();
      return true;
    }
    const int control = controlAt(x, y);
    if (control == kNoControl) return false;
    const auto p = static_cast<uint32_t>(control);
    if (control == lastClicked_ && ev.time - lastClickMs_ <= kDoubleClickMs) {
      lastClicked_ = kNoControl;
      change(p, edition::defaultOf(p));
      return true;
    }
    lastClicked_ = control;
    lastClickMs_ = ev.time;
    dragging_ = control;  // its knob drawn lit
    layerDrawn_ = false;
    dragStartY_ = y;
    dragStartShare_ = shareOf(p, values_[p]);
    editParameter(p, true);
    return true;
  }

  bool onMotion(const MotionEvent& ev) override {
    if (dragging_ == kNoControl) return false;
    const auto p = static_cast<uint32_t>(dragging_);
    const float y = static_cast<float>(ev.pos.getY());
    if ((ev.mod & kModifierShift) != 0U) {
      // Fine steps from here on: the drag so far stays where it took the control.
      if (!fine_) {
        dragStartShare_ = shareOf(p, values_[p]);
        dragStartY_ = y;
        fine_ = true;
      }
    } else if (fine_) {
      dragStartShare_ = shareOf(p, values_[p]);
      dragStartY_ = y;
      fine_ = false;
    }
    const float factor = fine_ ? kFineFactor : 1.0F;
    const float share = dragStartShare_ + factor * (dragStartY_ - y) / kDragPixels;
    const edition::ParameterInfo& info = edition::infoOf(p);
    set(p, info.lowest + std::clamp(share, 0.0F, 1.0F) * rangeOf(p));
    return true;
  }

  bool onScroll(const ScrollEvent& ev) override {
    const int control =
        controlAt(static_cast<float>(ev.pos.getX()), static_cast<float>(ev.pos.getY()));
    if (control == kNoControl || menuOpen_) return false;
    const auto p = static_cast<uint32_t>(control);
    const double notches = ev.delta.getY();
    if (!std::isfinite(notches) || notches == 0.0) return true;
    float step = kWheelStep * rangeOf(p);
    if ((ev.mod & kModifierShift) != 0U) step *= kFineFactor;
    if (p == edition::kSweep || p == edition::kPoles) step = 0.4F * rangeOf(p);
    if (p == edition::kSync) step = 1.0F;  // one note value a notch, Shift or not
    change(p, values_[p] + static_cast<float>(notches > 0.0 ? 1.0 : -1.0) * step);
    return true;
  }

 private:
  // A frame of the whole window, for anything but the moving parts.
  void repaintWhole() {
    partsPlanned_ = false;
    repaint();
  }

  // A change the window makes by itself: a whole edit gesture.
  void change(uint32_t p, float value) {
    editParameter(p, true);
    set(p, value);
    editParameter(p, false);
  }

  // A value to the host, which passes it on to the audio side.
  void set(uint32_t p, float value) {
    const float v = snapped(p, value);
    if (v == values_[p]) return;
    values_[p] = v;
    setParameterValue(p, v);
    rebuild();
    repaintWhole();
  }

  void choosePreset(float x, float y) {
    menuOpen_ = false;
    repaintWhole();
    if (x < window::kPresetX || x > window::kPresetX + window::kPresetW) return;
    const float top = window::kPresetY + window::kPresetH;
    if (y < top) return;
    const auto row = static_cast<uint32_t>((y - top) / window::kMenuRowH);
    if (row >= menuPresetCount()) return;
    const edition::Values& values = edition::presetAt(presetOfMenuRow(row)).values;
    for (uint32_t p = 0; p < kControls; ++p) change(p, values[p]);
    presetName_ = edition::presetAt(presetOfMenuRow(row)).name;
    layerDrawn_ = false;
  }

  static bool insidePresetButton(float x, float y) {
    return x >= window::kPresetX && x <= window::kPresetX + window::kPresetW &&
           y >= window::kPresetY && y <= window::kPresetY + window::kPresetH;
  }

  // The control whose knob (with its label and value) lies under a point.
  static int controlAt(float x, float y) {
    const float reach = window::kKnobRadius + 14.0F;
    if (std::fabs(y - window::kKnobY) > reach + 12.0F) return kNoControl;
    for (uint32_t slot = 0; slot < kKnobs; ++slot) {
      if (std::fabs(x - window::knobX(slot, kKnobs)) <= window::knobSpacing(kKnobs) / 2.0F) {
        return static_cast<int>(knobControl(slot));
      }
    }
    return kNoControl;
  }

  // The engine state for the current values, and the curves that follow from it.
  void rebuild() {
    engine_.setSampleRate(sampleRate());
    edition::applyTo(engine_, values_);
    engine_.rebuild();
    layerDrawn_ = false;
    const ZEM* zem = engine_.engine();
    if (zem == nullptr) return;
    computeCurve(*zem, zem->fBase, baseCurve_);
    if (!nowKnown_) cutoffNow_ = static_cast<float>(response::hertzOf(zem->fBase));
    computeNowCurve();
  }

  void computeNowCurve() {
    const ZEM* zem = engine_.engine();
    if (zem == nullptr) return;
    const auto cutoff = static_cast<float>(cutoffNow_ / response::kHertzPerUnit);
    computeCurve(*zem, cutoff, nowCurve_);
    curveCutoff_ = cutoffNow_;
  }

  void computeCurve(const ZEMState& state, float cutoff, std::array<float, kCurvePoints>& ys) {
    const ZEMState at = response::designedAt(state, cutoff);
    for (int i = 0; i < kCurvePoints; ++i) {
      const double hz = window::hzOfX(window::kPlotX + static_cast<float>(i * kCurveStep));
      ys[static_cast<std::size_t>(i)] = window::yOfDb(response::magnitudeDb(at, hz));
    }
  }

  double sampleRate() const {
    const double rate = getSampleRate();
    return rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
  }

  float highestX() const {
    return window::xOfHz(std::min(window::kHighestHz, sampleRate() / 2));
  }

  void drawTitle() {
    fontSize(17);
    fillColor(230, 230, 235);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    // The subtitle after the edition's name, at 60 or further right.
    const float subtitleX = std::max(60.0F, text(14, 21, DISTRHO_PLUGIN_NAME, nullptr) + 10.0F);
    fontSize(12);
    fillColor(150, 150, 160);
    text(subtitleX, 22, "swept resonant low-pass", nullptr);

    beginPath();
    roundedRect(window::kPresetX, window::kPresetY, window::kPresetW, window::kPresetH, 4);
    fillColor(44, 47, 56);
    fill();
    fontSize(12);
    fillColor(210, 210, 220);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    char label[64];
    std::snprintf(label, sizeof label, "Preset: %s", presetName_);
    text(window::kPresetX + 8, window::kPresetY + window::kPresetH / 2, label, nullptr);
    textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
    text(window::kPresetX + window::kPresetW - 8, window::kPresetY + window::kPresetH / 2, "v",
         nullptr);
  }

  // What stays as it is until a control, the preset, the limiter or the size changes: the
  // grounds, the sweep's span, the grid and its labels, the curve at the base cutoff, the
  // title, the knobs, the limiter light with its hint, and the status line up to its figure.
  void drawStatic() {
    // The large opaque rectangles are cleared, not filled: software GL shades every pixel a
    // fill covers, which would be most of the cost. NanoVG draws what it is given when the
    // frame ends, so these clears lie under all of it.
    clearRect(0, 0, window::kWidth, window::kHeight, window::kBackground);
    drawPlotGround();
    fontFace(NANOVG_DEJAVU_SANS_TTF);
    drawTitle();
    drawGridLabels();
    drawBaseCurve();
    for (uint32_t slot = 0; slot < kKnobs; ++slot) drawKnob(slot);
    drawLimiter();
    fontSize(12);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    fillColor(colorOf(kStatusColor));
    text(kStatusX, kStatusY, kStatusPrefix, nullptr);
  }

  // What moves with the audio side's reports, over the whole window: the curve at the
  // reported cutoff, the marker and its figure, and the cutoff in the status line. Over the
  // static layer the curve and the marker are drawn by the window's own program (as a frame
  // drawn in parts draws them), over a frame drawn by NanoVG alone by NanoVG.
  void drawMoving(bool overLayer) {
    shown_ = movingNow();
    shown_.painted = overLayer && painter_.ready();
    bool figureByNanoVG = true;
    bool statusByNanoVG = true;
    if (shown_.painted) {
      painter_.begin(static_cast<int>(getWidth()), static_cast<int>(getHeight()));
      paintStrokes(shown_);
      figureByNanoVG = !paintFigure(shown_);
      statusByNanoVG = !paintStatus(shown_);
      painter_.draw(layerColor_, sheet_.texture);
    }
    drawMovingWithin(nullptr, 0, shown_, !shown_.painted, figureByNanoVG, statusByNanoVG);
    drawnLook_ = lookNow();
  }

  // The curve at the reported cutoff and the marker as `m` places them, in pixels (GL's way),
  // and their widths.
  struct Strokes {
    std::array<float, kCurvePoints> xs{};
    std::array<float, kCurvePoints> ys{};
    int count = 0;
    float curveWidth = 0.0F;
    std::array<float, 2> markerXs{};
    std::array<float, 2> markerYs{};
    float markerWidth = 0.0F;
    std::array<float, 4> clip{};  // the plot: left, bottom, right, top
  };

  Strokes strokesOf(const Moving& m) const {
    const float sx = static_cast<float>(getWidth()) / static_cast<float>(window::kWidth);
    const float sy = static_cast<float>(getHeight()) / static_cast<float>(window::kHeight);
    const auto height = static_cast<float>(getHeight());
    const float scale = (sx + sy) / 2.0F;  // NanoVG's for a stroke's width
    Strokes s;
    s.clip = {window::kPlotX * sx, height - (window::kPlotY + window::kPlotH) * sy, highestX() * sx,
              height - window::kPlotY * sy};
    const Path& c = m.curve;
    s.count = c.count;
    for (int i = 0; i < c.count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      s.xs[k] = c.x[k] * sx;
      s.ys[k] = height - c.y[k] * sy;
    }
    s.curveWidth = kNowCurveWidth * scale;
    s.markerXs = {m.markerX * sx, m.markerX * sx};
    s.markerYs = {s.clip[3], s.clip[1]};
    s.markerWidth = kMarkerWidth * scale;
    return s;
  }

  // The curve and the marker drawn, by the window's own program.
  void paintStrokes(const Moving& m) {
    const Strokes s = strokesOf(m);
    const auto color = [](const Rgb& rgb) {
      return window::Painter::Color{rgb.r / 255.0F, rgb.g / 255.0F, rgb.b / 255.0F};
    };
    painter_.stroke(s.xs.data(), s.ys.data(), s.count, s.curveWidth, color(window::kNowCurve),
                    s.clip);
    painter_.stroke(s.markerXs.data(), s.markerYs.data(), 2, s.markerWidth, color(window::kMarker),
                    s.clip);
  }

  // The cutoff's figure and the status line from the glyphs' texture, as NanoVG would draw
  // them; false (nothing drawn) where the texture is not there or lacks one of their glyphs.
  bool paintFigure(const Moving& m) {
    return paintText(m.figure.data(), m.figureX, GlyphSheet::kFigure,
                     m.figureAlign & (ALIGN_LEFT | ALIGN_CENTER | ALIGN_RIGHT), kFigureColor);
  }
  bool paintStatus(const Moving& m) {
    return paintText(m.status.data(), kStatusX, GlyphSheet::kStatus, ALIGN_LEFT, kStatusColor,
                     kStatusPrefixLength);
  }

  // The glyphs of `s` from the `from`th on, drawn at `x` on `line` with the horizontal alignment
  // `align`: each glyph's cell where NanoVG's own placing of the text puts the glyph.
  bool paintText(const char* s, float x, int line, int align, const Rgb& rgb, int from = 0) {
    if (sheet_.texture == 0) return false;
    const std::size_t length = std::strlen(s);
    if (length > static_cast<std::size_t>(GlyphSheet::kLongest)) return false;
    std::array<int, GlyphSheet::kLongest> glyphs{};
    for (std::size_t i = 0; i < length; ++i) {
      glyphs[i] = GlyphSheet::indexOf(s[i]);
      if (glyphs[i] < 0) return false;
    }
    if (length == 0) return true;
    fontFace(NANOVG_DEJAVU_SANS_TTF);
    fontSize(12);
    textAlign(align | GlyphSheet::lineAlign(line));
    std::array<GlyphPosition, GlyphSheet::kLongest> at{};
    const auto count = static_cast<int>(length);
    if (textGlyphPositions(x, GlyphSheet::lineY(line), s, nullptr, at[0], count) != count) {
      return false;
    }
    const float sx = static_cast<float>(getWidth()) / static_cast<float>(window::kWidth);
    const float sy = static_cast<float>(getHeight()) / static_cast<float>(window::kHeight);
    const auto height = static_cast<float>(getHeight());
    const window::Painter::Color color{rgb.r / 255.0F, rgb.g / 255.0F, rgb.b / 255.0F};
    // How far the cells move down onto the window.
    const float dy = GlyphSheet::lineY(line) - GlyphSheet::sheetY(line);
    constexpr auto kSheetW = static_cast<float>(GlyphSheet::kWidth);
    constexpr auto kSheetH = static_cast<float>(GlyphSheet::kHeight);
    for (int i = from; i < count; ++i) {
      const int g = glyphs[static_cast<std::size_t>(i)];
      if (GlyphSheet::kGlyphs[g] == ' ') continue;
      const int before = i > 0 ? glyphs[static_cast<std::size_t>(i - 1)] : -1;
      const float pen =
          std::floor(at[static_cast<std::size_t>(i)].x) +
          static_cast<float>(
              before < 0
                  ? 0
                  : sheet_.kerning[static_cast<std::size_t>(before)][static_cast<std::size_t>(g)]);
      const float dx = pen - GlyphSheet::penX(g);
      const GlyphSheet::Cell& cell =
          sheet_.ink[static_cast<std::size_t>(line)][static_cast<std::size_t>(g)];
      if (cell.u1 <= cell.u0) continue;
      const auto u0 = static_cast<float>(cell.u0);
      const auto u1 = static_cast<float>(cell.u1);
      const auto v0 = static_cast<float>(cell.v0);
      const auto v1 = static_cast<float>(cell.v1);
      painter_.glyph((u0 + dx) * sx, height - (v1 + dy) * sy, (u1 + dx) * sx,
                     height - (v0 + dy) * sy, u0 / kSheetW, 1.0F - v1 / kSheetH, u1 / kSheetW,
                     1.0F - v0 / kSheetH, color);
    }
    return true;
  }

  // Where the moving parts are now; the text's font set for them.
  Moving movingNow() {
    // The window may be drawn for other reasons between a report and the next idle.
    if (cutoffNow_ != curveCutoff_) computeNowCurve();
    fontFace(NANOVG_DEJAVU_SANS_TTF);
    fontSize(12);
    Moving m;
    m.valid = true;
    m.curve = pathOf(nowCurve_, getHeight() / static_cast<float>(window::kHeight));
    m.markerX = window::xOfHz(cutoffNow_);
    edition::hertzText(cutoffNow_, m.figure.data(), m.figure.size());
    const float right = highestX();
    const bool leftOfMarker = m.markerX > right - 80;
    m.figureAlign = (leftOfMarker ? ALIGN_RIGHT : ALIGN_LEFT) | ALIGN_TOP;
    m.figureX = leftOfMarker ? m.markerX - 6 : m.markerX + 6;
    textAlign(m.figureAlign);
    m.figureBox = textBox(m.figureX, kFigureY, m.figure.data());
    std::snprintf(m.status.data(), m.status.size(), "%s%s", kStatusPrefix, m.figure.data());
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    std::array<GlyphPosition, kStatusPrefixLength + 1> at{};
    m.statusFigureX = textGlyphPositions(kStatusX, kStatusY, m.status.data(), nullptr, at[0],
                                         kStatusPrefixLength + 1) == kStatusPrefixLength + 1
                          ? at[kStatusPrefixLength].x
                          : kStatusX + prefixAdvance();
    m.statusBox = textBox(m.statusFigureX, kStatusY, m.figure.data());
    return m;
  }

  // How far NanoVG's pen moves over the status line's prefix.
  float prefixAdvance() {
    DGL_NAMESPACE::Rectangle<float> bounds;
    return textBounds(kStatusX, kStatusY, kStatusPrefix, nullptr, bounds);
  }

  // A text's box as drawn, with room for its antialiased edges.
  Box textBox(float x, float y, const char* s) {
    DGL_NAMESPACE::Rectangle<float> bounds;  // not Windows' Rectangle()
    textBounds(x, y, s, nullptr, bounds);
    constexpr float kEdge = 2.0F;
    return {bounds.getX() - kEdge, bounds.getY() - kEdge, bounds.getX() + bounds.getWidth() + kEdge,
            bounds.getY() + bounds.getHeight() + kEdge};
  }

  // The moving parts as `m` places them: over the whole window (no clips), or those that meet
  // any of `count` clips (in the window's units). They may draw outside the clips too: only
  // the clips are presented.
  void drawMovingWithin(const Box* clips, int count, const Moving& m, bool strokes, bool figure,
                        bool status) {
    const Box plot{window::kPlotX, window::kPlotY, highestX(), window::kPlotY + window::kPlotH};
    Box around{0.0F, 0.0F, static_cast<float>(window::kWidth), static_cast<float>(window::kHeight)};
    if (clips != nullptr) {
      if (count <= 0) return;
      around = clips[0];
      for (int i = 1; i < count; ++i) around = around.join(clips[i]);
    }
    auto meetsAny = [&](const Box& b) {
      if (clips == nullptr) return true;
      for (int i = 0; i < count; ++i) {
        if (b.meets(clips[i])) return true;
      }
      return false;
    };
    // Scissored as a frame drawn whole is (NanoVG's scissor has a soft edge of its own), so
    // that every pixel within the clips is drawn as that frame draws it.
    if (strokes && plot.meets(around)) {
      scissor(plot.x0, plot.y0, plot.x1 - plot.x0, plot.y1 - plot.y0);
      // Of the curve, the runs of segments whose stroke may reach into a clip: one path.
      beginPath();
      const Path& c = m.curve;
      bool inRun = false;
      for (int i = 0; i + 1 < c.count; ++i) {
        const auto a = static_cast<std::size_t>(i);
        const float reach = std::max(c.reach[a], c.reach[a + 1]);
        if (!meetsAny({c.x[a] - reach, 0.0F, c.x[a + 1] + reach, window::kHeight})) {
          inRun = false;
          continue;
        }
        if (!inRun) moveTo(c.x[a], c.y[a]);
        inRun = true;
        lineTo(c.x[a + 1], c.y[a + 1]);
      }
      strokeColor(colorOf(window::kNowCurve));
      strokeWidth(kNowCurveWidth);
      stroke();
      // The marker at the cutoff the audio side reports.
      if (meetsAny(m.markerBox())) {
        beginPath();
        moveTo(m.markerX, plot.y0);
        lineTo(m.markerX, plot.y1);
        strokeColor(colorOf(window::kMarker));
        strokeWidth(kMarkerWidth);
        stroke();
      }
      resetScissor();
    }
    fontFace(NANOVG_DEJAVU_SANS_TTF);
    fontSize(12);
    if (figure && meetsAny(m.figureBox)) {
      fillColor(colorOf(kFigureColor));
      textAlign(m.figureAlign);
      text(m.figureX, kFigureY, m.figure.data(), nullptr);
    }
    if (status && meetsAny(m.statusBox)) {
      textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
      fillColor(colorOf(kStatusColor));
      text(m.statusFigureX, kStatusY, m.figure.data(), nullptr);
    }
  }

  // The frame drawn in parts: where the moving parts were (as the window shows them) and
  // where they are now, the static layer put back and the moving parts drawn again. False,
  // with nothing drawn, when there is no good way to (the frame is then drawn whole).
  bool drawMovingParts() {
    const Moving now = movingNow();
    // Around where the picture changes: what is presented, with the texts' boxes below.
    Box around;
    if (!changedBox(shown_, now, around)) return false;
    // The texts are drawn over the curve and the marker: one that a curve or marker, as it was
    // or is now, reaches into is put back and drawn again whole (NanoVG draws a text whole),
    // and so is one that changed.
    const bool figureMoved = shown_.figure != now.figure || shown_.figureX != now.figureX ||
                             shown_.figureAlign != now.figureAlign;
    const bool figureAgain =
        figureMoved || touches(shown_, now.figureBox) || touches(now, now.figureBox);
    const bool statusAgain = shown_.status != now.status || touches(shown_, now.statusBox) ||
                             touches(now, now.statusBox);
    const double sx = getWidth() / static_cast<double>(window::kWidth);
    const double sy = getHeight() / static_cast<double>(window::kHeight);
    const auto width = static_cast<int>(getWidth());
    const auto height = static_cast<int>(getHeight());
    // A box out to whole pixels (so that its edges lie between them), GL's way.
    const auto pixels = [&](const Box& b) {
      const int left = std::clamp(static_cast<int>(std::floor(b.x0 * sx)), 0, width);
      const int right = std::clamp(static_cast<int>(std::ceil(b.x1 * sx)), 0, width);
      const int top = std::clamp(static_cast<int>(std::floor(b.y0 * sy)), 0, height);
      const int bottom = std::clamp(static_cast<int>(std::ceil(b.y1 * sy)), 0, height);
      return present::Rect{left, height - bottom, std::max(right - left, 0),
                           std::max(bottom - top, 0)};
    };
    // The boxes NanoVG draws texts in, as clips: whole pixels, in the window's units.
    std::array<Box, 4> clips{};
    int clipped = 0;
    // Put back from the static layer: the pixels the curve and the marker as they were drew
    // (the same triangles again), the texts drawn again, the old figure where it moved; then
    // the curve and the marker as they are now drawn over it all. Every pixel the frame draws
    // on shows the static layer alone when it is drawn on, as in a frame drawn whole.
    painter_.begin(width, height);
    painter_.unstrokeLast();  // where the curve and the marker of shown_ were drawn
    auto restoreBox = [&](const Box& b) {
      const present::Rect r = pixels(b);
      painter_.restore(r.x, r.y, r.width, r.height);
      clips[static_cast<std::size_t>(clipped++)] = {
          static_cast<float>(r.x / sx), static_cast<float>((height - r.y - r.height) / sy),
          static_cast<float>((r.x + r.width) / sx), static_cast<float>((height - r.y) / sy)};
    };
    if (figureMoved) restoreBox(shown_.figureBox);
    if (figureAgain) restoreBox(now.figureBox);
    if (shown_.status != now.status) restoreBox(shown_.statusBox);
    if (statusAgain) restoreBox(now.statusBox);
    paintStrokes(now);
    // The texts drawn again: from the glyphs' texture in a third draw where it has their
    // glyphs, else by NanoVG over everything.
    const auto clipsMeet = [&](const Box& b) {
      for (int i = 0; i < clipped; ++i) {
        if (b.meets(clips[static_cast<std::size_t>(i)])) return true;
      }
      return false;
    };
    const bool figureByNanoVG = clipsMeet(now.figureBox) && !paintFigure(now);
    const bool statusByNanoVG = clipsMeet(now.statusBox) && !paintStatus(now);
    painter_.draw(layerColor_, sheet_.texture);
    drawMovingWithin(clips.data(), clipped, now, false, figureByNanoVG, statusByNanoVG);
    // Handed to the X server as one rectangle around them all: each copy waits for the frame
    // and has a fixed cost of its own, which outweighs the pixels between the parts, and
    // those pixels, not drawn on, are what the window already shows.
    for (int i = 0; i < clipped; ++i) widen(around, clips[static_cast<std::size_t>(i)]);
    const present::Rect r = pixels(around);
    present::drawnInParts(drawable_, r);
    shown_ = now;
    shown_.painted = true;
    drawnLook_ = lookNow();
    return true;
  }

  // Whether the curve or the marker that `m` places may reach into `box`.
  bool touches(const Moving& m, const Box& box) const {
    if (m.markerBox().meets(box)) return true;
    const Path& c = m.curve;
    for (int i = 0; i + 1 < c.count; ++i) {
      const auto a = static_cast<std::size_t>(i);
      const float reach = std::max(c.reach[a], c.reach[a + 1]);
      const Box segment{c.x[a] - reach, std::min(c.y[a], c.y[a + 1]) - reach, c.x[a + 1] + reach,
                        std::max(c.y[a], c.y[a + 1]) + reach};
      if (segment.meets(box)) return true;
    }
    return false;
  }

  // `around` grown to hold `b` as well (an empty box adds nothing).
  static void widen(Box& around, const Box& b) {
    if (!b.empty()) around = around.empty() ? b : around.join(b);
  }

  // The box (in the window's units) around everything where `was` and `now` differ, empty
  // where nothing does. False if it cannot be told.
  bool changedBox(const Moving& was, const Moving& now, Box& around) const {
    around = {};
    // The plot, and the soft edge of its scissor beyond it.
    const Box plot{window::kPlotX - kFringe, window::kPlotY - kFringe, highestX() + kFringe,
                   window::kPlotY + window::kPlotH + kFringe};
    const auto add = [&around](const Box& b) { widen(around, b); };
    // The curve, strip by strip: where the segments whose strokes may reach into a strip
    // are not the same in both, the height both curves' strokes take in it.
    constexpr int kStrips = static_cast<int>(window::kPlotW / kStripWidth) + 1;
    std::array<float, kStrips> top{};
    std::array<float, kStrips> bottom{};
    std::array<std::uint64_t, kStrips> wasSeen{};
    std::array<std::uint64_t, kStrips> nowSeen{};
    top.fill(plot.y1);
    bottom.fill(plot.y0);
    auto look = [&](const Path& c, std::array<std::uint64_t, kStrips>& seen) {
      for (int i = 0; i + 1 < c.count; ++i) {
        const auto a = static_cast<std::size_t>(i);
        const float reach = std::max(c.reach[a], c.reach[a + 1]);
        const float ya = std::min(c.y[a], c.y[a + 1]) - reach;
        const float yb = std::max(c.y[a], c.y[a + 1]) + reach;
        if (!std::isfinite(ya) || !std::isfinite(yb)) return false;
        const int s0 = std::max(
            static_cast<int>(std::floor((c.x[a] - reach - window::kPlotX) / kStripWidth)), 0);
        const int s1 = std::min(
            static_cast<int>(std::floor((c.x[a + 1] + reach - window::kPlotX) / kStripWidth)),
            kStrips - 1);
        const std::uint64_t segment = segmentKey(c.x[a], c.y[a], c.x[a + 1], c.y[a + 1]);
        for (int strip = s0; strip <= s1; ++strip) {
          const auto k = static_cast<std::size_t>(strip);
          top[k] = std::min(top[k], ya);
          bottom[k] = std::max(bottom[k], yb);
          seen[k] = seen[k] * 0x100000001b3ULL ^ segment;
        }
      }
      return true;
    };
    if (!look(was.curve, wasSeen) || !look(now.curve, nowSeen)) return false;
    std::array<bool, kStrips> changed{};
    for (std::size_t k = 0; k < changed.size(); ++k) changed[k] = wasSeen[k] != nowSeen[k];
    for (int strip = 0; strip < kStrips; ++strip) {
      const auto k = static_cast<std::size_t>(strip);
      if (!changed[k]) continue;
      const float x0 = window::kPlotX + static_cast<float>(strip) * kStripWidth;
      add(plot.meet({x0, top[k], x0 + kStripWidth, bottom[k]}));
    }
    // The marker, where it was and is; the texts, where they were and are.
    if (was.markerX != now.markerX) {
      add(plot.meet(was.markerBox()));
      add(plot.meet(now.markerBox()));
    }
    const bool figureMoved = was.figure != now.figure || was.figureX != now.figureX ||
                             was.figureAlign != now.figureAlign;
    if (figureMoved) {
      add(was.figureBox);
      add(now.figureBox);
    }
    if (was.status != now.status) {
      add(was.statusBox);
      add(now.statusBox);
    }
    return true;
  }

  // The curve through `ys` as drawn: without the points that lie within a tenth of a pixel
  // of the straight line through their neighbours kept (NanoVG's cost goes with the points;
  // most of the curve is nearly straight), and how far from each point its stroke may reach:
  // half its width and the antialiased fringe (NanoVG widens a stroke by the fringe), times
  // the miter's length where the curve turns (NanoVG bevels the outer side beyond its miter
  // limit, and the inner side where the segments are short), and a pixel to spare.
  static Path pathOf(const std::array<float, kCurvePoints>& ys, float pixelsPerUnit) {
    const float tolerance = 0.1F / std::max(pixelsPerUnit, 1.0F);
    std::array<bool, kCurvePoints> kept{};
    kept.front() = kept.back() = true;
    // Douglas-Peucker over the points, vertically (the points are evenly spaced).
    std::array<std::pair<int, int>, kCurvePoints> stack{};
    std::size_t depth = 0;
    stack[depth++] = {0, kCurvePoints - 1};
    while (depth > 0) {
      const auto [a, b] = stack[--depth];
      if (b - a < 2) continue;
      const float ya = ys[static_cast<std::size_t>(a)];
      const float slope = (ys[static_cast<std::size_t>(b)] - ya) / static_cast<float>(b - a);
      int worst = -1;
      float worstOff = tolerance;
      for (int i = a + 1; i < b; ++i) {
        const float off =
            std::fabs(ys[static_cast<std::size_t>(i)] - (ya + slope * static_cast<float>(i - a)));
        if (!(off <= worstOff)) {  // a NaN is kept too
          worstOff = off;
          worst = i;
        }
      }
      if (worst < 0) continue;
      kept[static_cast<std::size_t>(worst)] = true;
      stack[depth++] = {a, worst};
      stack[depth++] = {worst, b};
    }
    Path path;
    for (int i = 0; i < kCurvePoints; ++i) {
      if (!kept[static_cast<std::size_t>(i)]) continue;
      const auto n = static_cast<std::size_t>(path.count++);
      path.x[n] = window::kPlotX + static_cast<float>(i * kCurveStep);
      path.y[n] = ys[static_cast<std::size_t>(i)];
    }
    constexpr float kHalf = kNowCurveWidth / 2.0F + kFringe;
    for (int i = 0; i < path.count; ++i) {
      const auto k = static_cast<std::size_t>(i);
      float ratio = 1.0F;
      if (i > 0 && i + 1 < path.count) {
        const float dx0 = path.x[k] - path.x[k - 1];
        const float dy0 = path.y[k] - path.y[k - 1];
        const float dx1 = path.x[k + 1] - path.x[k];
        const float dy1 = path.y[k + 1] - path.y[k];
        const float l0 = std::hypot(dx0, dy0);
        const float l1 = std::hypot(dx1, dy1);
        // The cosine of the turn, and the miter's length over half the width.
        const float turn = (dx0 * dx1 + dy0 * dy1) / (l0 * l1);
        const float half = std::sqrt(std::max((1.0F + turn) / 2.0F, 0.0F));
        const float miter = half > 1e-6F ? 1.0F / half : 1e6F;
        const float limit = std::max(kMiterLimit, std::min(l0, l1) / kHalf);
        ratio = std::min(miter, limit);
      }
      path.reach[k] = kHalf * ratio + 1.0F;
    }
    return path;
  }

  // A segment, for telling whether two frames' curves are the same in a strip.
  static std::uint64_t segmentKey(float x0, float y0, float x1, float y1) {
    std::uint64_t key = 0xcbf29ce484222325ULL;
    for (const float v : {x0, y0, x1, y1}) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &v, sizeof bits);
      key = (key ^ bits) * 0x100000001b3ULL;
    }
    return key;
  }

  // The plot's ground, the sweep's span and the grid: cleared rectangles only (software GL
  // shades every pixel a fill covers, which would be most of the cost).
  void drawPlotGround() const {
    clearRect(window::kPlotX, window::kPlotY, window::kPlotW, window::kPlotH,
              window::kPlotBackground);
    const ZEM* zem = engine_.engine();
    if (zem != nullptr && (zem->sweepMode == sweep::kTriangle || zem->sweepMode == sweep::kSine)) {
      // The sweep's span, from its bottom to its top cutoff.
      const float x0 = window::xOfHz(response::hertzOf(zem->fMin));
      const float x1 = std::min(window::xOfHz(response::hertzOf(zem->fMax)), highestX());
      clearRect(x0, window::kPlotY, std::max(x1 - x0, 1.0F), window::kPlotH, {40, 52, 78});
    }
    for (const double hz : kGridHz) {
      const float x = window::xOfHz(hz);
      if (x > highestX() + 0.5F) break;
      clearRect(x - 0.5F, window::kPlotY, 1.0F, window::kPlotH, {58, 62, 72});
    }
    for (int line = 0; line <= kDbGridLines; ++line) {
      const double db = window::kTopDb - window::kGridDb * line;
      clearRect(window::kPlotX, window::yOfDb(db) - 0.5F, window::kPlotW, 1.0F,
                db == 0.0 ? Rgb{100, 106, 120} : Rgb{58, 62, 72});
    }
  }

  void drawGridLabels() {
    fontSize(11);
    fillColor(150, 150, 160);
    textAlign(ALIGN_CENTER | ALIGN_TOP);
    for (std::size_t i = 0; i < kGridHz.size(); ++i) {
      const float x = window::xOfHz(kGridHz[i]);
      if (x > highestX() + 0.5F) break;
      text(x, window::kPlotY + window::kPlotH + 4, kGridText[i], nullptr);
    }
    textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
    for (int line = 0; line <= kDbGridLines; ++line) {
      const double db = window::kTopDb - window::kGridDb * line;
      char s[16];
      std::snprintf(s, sizeof s, "%+.0f dB", db);
      text(window::kPlotX - 5, window::yOfDb(db), db == 0.0 ? "0 dB" : s, nullptr);
    }
  }

  void drawBaseCurve() {
    scissor(window::kPlotX, window::kPlotY, highestX() - window::kPlotX, window::kPlotH);
    drawCurve(baseCurve_, colorOf(window::kBaseCurve), 1.5F);
    resetScissor();
  }

  // What the moving parts show: the marker's pixel column, the light, and the cutoff's figure.
  struct Look {
    long column = -1;
    bool lit = false;
    std::array<char, 32> figure{};
    bool operator==(const Look& o) const {
      return column == o.column && lit == o.lit && figure == o.figure;
    }
  };

  Look lookNow() const {
    Look look;
    const double pixelsPerUnit = getWidth() / static_cast<double>(window::kWidth);
    look.column = std::lround(window::xOfHz(cutoffNow_) * pixelsPerUnit);
    look.lit = limiterHeld_;
    edition::hertzText(cutoffNow_, look.figure.data(), look.figure.size());
    return look;
  }

  // ---- The static layer, kept in a framebuffer of the window's size ----

  // Whether the static layer is there to copy, drawn for the current controls and size;
  // false where the context has no framebuffers (everything is then drawn every frame).
  bool layerReady() {
    if (!layerAsked_) {
      layerAsked_ = true;
      layerOffered_ = gl_.load();
    }
    if (!layerOffered_) return false;
    const auto width = static_cast<GLsizei>(getWidth());
    const auto height = static_cast<GLsizei>(getHeight());
    if (width <= 0 || height <= 0) return false;
    if (layer_ == 0 || width != layerWidth_ || height != layerHeight_) {
      dropLayer();
      if (!makeLayer(width, height)) {
        dropLayer();
        layerOffered_ = false;
        return false;
      }
    }
    if (!sheetAsked_) {
      sheetAsked_ = true;
      makeSheet();
    }
    if (layerDrawn_) return true;
    // DGL has begun the frame and nothing is in it yet: end it, draw the static layer in a
    // frame of its own into the framebuffer, and begin the window's frame again. The
    // viewport DGL set (its scaling) is kept, so the layer holds what the window would show.
    NanoVG::endFrame();
    GLint window = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &window);
    gl_.bindFramebuffer(GL_FRAMEBUFFER, layer_);
    NanoVG::beginFrame(getWidth(), getHeight());
    drawStatic();
    NanoVG::endFrame();
    gl_.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(window));
    NanoVG::beginFrame(getWidth(), getHeight());
    layerDrawn_ = true;
    return true;
  }

  bool makeLayer(GLsizei width, GLsizei height) {
    GLint window = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &window);
    gl_.genFramebuffers(1, &layer_);
    // A texture, so that a frame drawn in parts can put pieces of it back in one draw.
    glGenTextures(1, &layerColor_);
    glBindTexture(GL_TEXTURE_2D, layerColor_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl_.genRenderbuffers(1, &layerStencil_);
    // NanoVG fills shapes that are not convex through the stencil.
    gl_.bindRenderbuffer(GL_RENDERBUFFER, layerStencil_);
    gl_.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl_.bindRenderbuffer(GL_RENDERBUFFER, 0);
    gl_.bindFramebuffer(GL_FRAMEBUFFER, layer_);
    gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layerColor_, 0);
    gl_.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                layerStencil_);
    const bool complete = gl_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(window));
    layerWidth_ = width;
    layerHeight_ = height;
    layerDrawn_ = false;
    return complete && glGetError() == GL_NO_ERROR;
  }

  void dropLayer() {
    if (layer_ != 0) gl_.deleteFramebuffers(1, &layer_);
    if (layerColor_ != 0) glDeleteTextures(1, &layerColor_);
    if (layerStencil_ != 0) gl_.deleteRenderbuffers(1, &layerStencil_);
    layer_ = layerColor_ = layerStencil_ = 0;
    layerDrawn_ = false;
  }

  // The glyphs' texture, drawn by NanoVG (in a frame of its own, into a framebuffer of the
  // texture's size, one pixel a unit) with each glyph's kerning after every other, as NanoVG
  // places them. Where anything fails the texts are drawn by NanoVG.
  void makeSheet() {
    if (!painter_.ready()) return;
    fontFace(NANOVG_DEJAVU_SANS_TTF);
    fontSize(12);
    textAlign(ALIGN_LEFT | ALIGN_TOP);
    // The pen after a glyph is the pen before it plus the kerning with the glyph before it
    // and its advance; a text's first glyph has no kerning.
    const auto pens = [&](const char* s, std::array<GlyphPosition, 3>& at) {
      return textGlyphPositions(0.0F, 0.0F, s, nullptr, at[0], 3) == 3;
    };
    std::array<float, GlyphSheet::kCount> advance{};
    std::array<GlyphPosition, 3> at{};
    for (int g = 0; g < GlyphSheet::kCount; ++g) {
      const char s[] = {GlyphSheet::kGlyphs[g], '0', '0', '\0'};
      if (!pens(s, at)) return;
      advance[static_cast<std::size_t>(g)] = at[1].x - at[0].x;
    }
    for (int a = 0; a < GlyphSheet::kCount; ++a) {
      for (int b = 0; b < GlyphSheet::kCount; ++b) {
        const char s[] = {GlyphSheet::kGlyphs[a], GlyphSheet::kGlyphs[b], '0', '\0'};
        if (!pens(s, at)) return;
        sheet_.kerning[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
            static_cast<int>(std::lround(at[2].x - at[1].x - advance[static_cast<std::size_t>(b)]));
      }
    }
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }  // errors of others' calls, not ours
    GLint window = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &window);
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glGenTextures(1, &sheet_.texture);
    glBindTexture(GL_TEXTURE_2D, sheet_.texture);
    // Sampled as NanoVG samples its atlas: linearly, which at the window's scale 1 reads each
    // texel alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GlyphSheet::kWidth, GlyphSheet::kHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = 0;
    gl_.genFramebuffers(1, &framebuffer);
    gl_.bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl_.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sheet_.texture,
                             0);
    const bool complete = gl_.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bool made = false;
    if (complete) {
      // White on nothing, blended premultiplied: each texel holds the glyph's coverage.
      NanoVG::endFrame();
      glViewport(0, 0, GlyphSheet::kWidth, GlyphSheet::kHeight);
      glClearColor(0.0F, 0.0F, 0.0F, 0.0F);
      glClear(GL_COLOR_BUFFER_BIT);
      NanoVG::beginFrame(GlyphSheet::kWidth, GlyphSheet::kHeight);
      fontFace(NANOVG_DEJAVU_SANS_TTF);
      fontSize(12);
      fillColor(255, 255, 255);
      for (int line = 0; line < GlyphSheet::kLines; ++line) {
        textAlign(ALIGN_LEFT | GlyphSheet::lineAlign(line));
        for (int g = 0; g < GlyphSheet::kCount; ++g) {
          const char* glyph = GlyphSheet::kGlyphs + g;
          text(GlyphSheet::penX(g), GlyphSheet::sheetY(line), glyph, glyph + 1);
        }
      }
      NanoVG::endFrame();
      made = glGetError() == GL_NO_ERROR && findInk();
    }
    gl_.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(window));
    gl_.deleteFramebuffers(1, &framebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (complete) NanoVG::beginFrame(getWidth(), getHeight());
    if (!made) {
      glDeleteTextures(1, &sheet_.texture);
      sheet_.texture = 0;
    }
  }

  // Each glyph's ink in the sheet just drawn (its framebuffer bound), and a unit around it.
  bool findInk() {
    std::vector<std::uint8_t> texels(std::size_t{4} * GlyphSheet::kWidth * GlyphSheet::kHeight);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GlyphSheet::kWidth, GlyphSheet::kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    if (glGetError() != GL_NO_ERROR) return false;
    for (int line = 0; line < GlyphSheet::kLines; ++line) {
      for (int g = 0; g < GlyphSheet::kCount; ++g) {
        GlyphSheet::Cell found{GlyphSheet::kWidth, GlyphSheet::kHeight, 0, 0};
        for (int v = line * GlyphSheet::kCell; v < (line + 1) * GlyphSheet::kCell; ++v) {
          for (int u = g * GlyphSheet::kCell; u < (g + 1) * GlyphSheet::kCell; ++u) {
            // GL's rows count from the bottom.
            const std::size_t at =
                4 * (static_cast<std::size_t>(GlyphSheet::kHeight - 1 - v) * GlyphSheet::kWidth +
                     static_cast<std::size_t>(u));
            if (texels[at + 3] == 0) continue;
            found = {std::min(found.u0, u - 1), std::min(found.v0, v - 1),
                     std::max(found.u1, u + 2), std::max(found.v1, v + 2)};
          }
        }
        if (found.u1 <= found.u0) found = {};
        sheet_.ink[static_cast<std::size_t>(line)][static_cast<std::size_t>(g)] = found;
      }
    }
    return true;
  }

  // The static layer onto the whole window, pixel for pixel.
  void copyLayer() {
    GLint window = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &window);
    gl_.bindFramebuffer(GL_READ_FRAMEBUFFER, layer_);
    gl_.bindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(window));
    gl_.blitFramebuffer(0, 0, layerWidth_, layerHeight_, 0, 0, layerWidth_, layerHeight_,
                        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(window));
  }

  // An opaque rectangle, in the window's own coordinates, cleared straight in the window's
  // pixels: the window is kWidth x kHeight times the host's scale factor, GL counting rows
  // from the bottom.
  void clearRect(float x, float y, float w, float h, const Rgb& c) const {
    const Pixels px = pixelsOf(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(px.left, px.bottom, std::max(px.right - px.left, 0), std::max(px.top - px.bottom, 0));
    glClearColor(c.r / 255.0F, c.g / 255.0F, c.b / 255.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }

  // A rectangle in the window's own coordinates, in its pixels as GL counts them.
  struct Pixels {
    GLint left, bottom, right, top;
  };
  Pixels pixelsOf(float x, float y, float w, float h) const {
    const double sx = getWidth() / static_cast<double>(window::kWidth);
    const double sy = getHeight() / static_cast<double>(window::kHeight);
    const double height = getHeight();
    return {static_cast<GLint>(std::lround(x * sx)),
            static_cast<GLint>(std::lround(height - (y + h) * sy)),
            static_cast<GLint>(std::lround((x + w) * sx)),
            static_cast<GLint>(std::lround(height - y * sy))};
  }

  // The curve through points first to last (all by default).
  void drawCurve(const std::array<float, kCurvePoints>& ys, const Color& color, float width,
                 int first = 0, int last = kCurvePoints - 1) {
    beginPath();
    for (int i = first; i <= last; ++i) {
      const float x = window::kPlotX + static_cast<float>(i * kCurveStep);
      const float y = ys[static_cast<std::size_t>(i)];
      if (i == first) {
        moveTo(x, y);
      } else {
        lineTo(x, y);
      }
    }
    strokeColor(color);
    strokeWidth(width);
    stroke();
  }

  void drawKnob(uint32_t slot) {
    const uint32_t p = knobControl(slot);
    const float cx = window::knobX(slot, kKnobs);
    const float cy = window::kKnobY;
    const float r = window::kKnobRadius;
    const float a0 = 0.75F * static_cast<float>(M_PI);
    const float a1 = 2.25F * static_cast<float>(M_PI);
    const float a = a0 + (a1 - a0) * shareOf(p, values_[p]);
    // While Sync is on, Sweep time does not act: its knob is drawn dimmed, still turnable for
    // when Sync is set Off again.
    const bool idle = p == edition::kSweepTime && synced(values_);
    beginPath();
    circle(cx, cy, r);
    fillColor(idle ? Color(34, 36, 43) : Color(44, 47, 56));
    fill();
    beginPath();
    arc(cx, cy, r - 4, a0, a1, CW);
    strokeColor(idle ? Color(52, 55, 64) : Color(70, 74, 86));
    strokeWidth(4);
    stroke();
    beginPath();
    arc(cx, cy, r - 4, a0, std::max(a, a0 + 0.01F), CW);
    strokeColor(idle                               ? Color(96, 90, 80)
                : dragging_ == static_cast<int>(p) ? Color(255, 220, 150)
                                                   : Color(230, 190, 120));
    stroke();
    beginPath();
    moveTo(cx, cy);
    lineTo(cx + std::cos(a) * (r - 8), cy + std::sin(a) * (r - 8));
    strokeColor(idle ? Color(110, 110, 116) : Color(230, 230, 230));
    strokeWidth(2.5F);
    stroke();

    fontSize(12);
    fillColor(idle ? Color(110, 110, 120) : Color(200, 200, 210));
    textAlign(ALIGN_CENTER | ALIGN_BOTTOM);
    text(cx, cy - r - 6, edition::controlLabel(p), nullptr);
    const ZEM* zem = engine_.engine();
    if (zem == nullptr) return;
    char value[32];
    edition::controlText(p, values_.data(), *zem, value, sizeof value);
    fillColor(idle ? Color(110, 110, 120) : Color(235, 235, 240));
    textAlign(ALIGN_CENTER | ALIGN_TOP);
    text(cx, cy + r + 6, value, nullptr);
  }

  void drawLimiter() {
    beginPath();
    circle(window::kLightX, window::kLightY, window::kLightRadius);
    fillColor(colorOf(limiterHeld_ ? window::kLightOn : window::kLightOff));
    fill();
    fontSize(12);
    textAlign(ALIGN_RIGHT | ALIGN_MIDDLE);
    if (limiterHeld_) {
      fillColor(255, 120, 120);
      text(window::kWidth - 14, kStatusY, "The output hits the limiter: lower Input", nullptr);
    } else {
      fillColor(150, 150, 160);
      text(window::kWidth - 14, kStatusY,
           "Limiter light: lit when the output is held at full scale", nullptr);
    }
  }

  void drawMenu() {
    const float top = window::kPresetY + window::kPresetH;
    const uint32_t rows = menuPresetCount();
    beginPath();
    rect(window::kPresetX, top, window::kPresetW, window::kMenuRowH * static_cast<float>(rows));
    fillColor(36, 39, 47);
    fill();
    fontSize(12);
    textAlign(ALIGN_LEFT | ALIGN_MIDDLE);
    for (uint32_t row = 0; row < rows; ++row) {
      const float y = top + window::kMenuRowH * (static_cast<float>(row) + 0.5F);
      fillColor(220, 220, 228);
      text(window::kPresetX + 10, y, edition::presetAt(presetOfMenuRow(row)).name, nullptr);
    }
  }

  edition::Values values_;
  FramebufferCalls gl_;
  window::Painter painter_;    // the moving parts' own program, where the context runs it
  GlyphSheet sheet_;           // the moving texts' glyphs, where the context holds them
  bool sheetAsked_ = false;    // whether the glyphs' texture was made (or tried) yet
  bool layerAsked_ = false;    // whether the context was asked for framebuffers yet
  bool layerOffered_ = false;  // whether it has them
  GLuint layer_ = 0;
  GLuint layerColor_ = 0;
  GLuint layerStencil_ = 0;
  GLsizei layerWidth_ = 0;
  GLsizei layerHeight_ = 0;
  bool layerDrawn_ = false;      // whether the layer holds the current controls
  Look drawnLook_;               // what the moving parts showed when last drawn
  Moving shown_;                 // where the moving parts are in what the window shows
  std::uintptr_t drawable_ = 0;  // the window's own, for presenting parts of frames
  bool attached_ = false;        // whether drawable_ was asked for yet
  bool partsPlanned_ = false;    // whether the next frame may be drawn in parts
  OrderFreeZEM engine_;          // the window's own, never run: it only designs
  std::array<float, kCurvePoints> baseCurve_{};
  std::array<float, kCurvePoints> nowCurve_{};
  float cutoffNow_ = 0.0F;
  float curveCutoff_ = -1.0F;  // the cutoff nowCurve_ was computed at
  bool nowKnown_ = false;      // whether the audio side has reported a cutoff yet
  bool limiterHeld_ = false;
  bool moved_ = false;  // whether the moving parts changed since they were last drawn
  std::chrono::steady_clock::time_point lastMovingFrame_{};
  bool menuOpen_ = false;
  const char* presetName_ = edition::presetAt(0).name;
  int dragging_ = kNoControl;
  bool fine_ = false;
  float dragStartY_ = 0.0F;
  float dragStartShare_ = 0.0F;
  int lastClicked_ = kNoControl;
  uint lastClickMs_ = 0;

  DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEMWindow)
};

UI* createUI() {
  return new ZEMWindow();
}

END_NAMESPACE_DISTRHO
