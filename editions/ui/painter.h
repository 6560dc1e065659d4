// The window's own small GL programs for a frame's moving parts: pieces of the static layer's
// texture put back pixel for pixel (rectangles, and the pixels of the last frame's strokes),
// antialiased strokes (the curve at the reported cutoff, the marker) over them, and the moving
// texts' glyphs over those, in three draws. Under software GL each draw, copy and flush has a
// cost of its own beside its pixels', so a moving frame is gathered here and drawn at once.
//
// The strokes are drawn as NanoVG draws them: a band of half the width and half a pixel more
// on each side, mitered at the joins (up to the miter limit), its coverage falling to nothing
// over the outer pixel. A glyph is a rectangle of a texture of glyphs drawn once by NanoVG at
// the window's units (one texel a unit), sampled as NanoVG samples its font atlas (linearly,
// the coverage times the text's colour). Included after OpenGL-include.hpp; needs OpenGL 2.0
// (on Windows the calls are asked of the driver).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editions/ui/gl_calls.h"

namespace window {

class Painter {
 public:
  // A colour, 0 to 1.
  struct Color {
    float r, g, b;
  };

  // Whether the context can run the program; asked with the context current. Once false,
  // stays false.
  bool ready() {
    if (!asked_) {
      asked_ = true;
      ok_ = loadCalls() && build();
    }
    return ok_;
  }

  // The program's objects, deleted with the context current.
  void drop() {
    if (copy_ != 0) deleteProgram_(copy_);
    if (stroke_ != 0) deleteProgram_(stroke_);
    if (glyph_ != 0) deleteProgram_(glyph_);
    copy_ = stroke_ = glyph_ = 0;
    asked_ = ok_ = false;
  }

  // A new frame of `width` x `height` pixels; nothing gathered yet.
  void begin(int width, int height) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    copies_.clear();
    strokes_.clear();
    glyphs_.clear();
  }

  // A rectangle of the layer's pixels (GL's way: from the bottom-left) onto the same pixels.
  void restore(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    const auto x0 = static_cast<float>(x);
    const auto y0 = static_cast<float>(y);
    const auto x1 = static_cast<float>(x + w);
    const auto y1 = static_cast<float>(y + h);
    join(copies_, fromLayer(x0, y0));
    for (const Vertex& v :
         {fromLayer(x0, y0), fromLayer(x1, y0), fromLayer(x0, y1), fromLayer(x1, y1)}) {
      copies_.push_back(v);
    }
  }

  // The layer's pixels put back where the strokes of the last frame drawn lie: the same
  // triangles, so the same pixels.
  void unstrokeLast() {
    if (lastStrokes_.empty()) return;
    join(copies_, fromLayer(lastStrokes_.front().x, lastStrokes_.front().y));
    for (const Vertex& v : lastStrokes_) copies_.push_back(fromLayer(v.x, v.y));
  }

  // A stroke through `count` points (in pixels, GL's way), `width` pixels wide, clipped to
  // `clip` (left, bottom, right, top in pixels).
  void stroke(const float* xs, const float* ys, int count, float width, const Color& color,
              const std::array<float, 4>& clip) {
    if (count < 2) return;
    clip_ = clip;
    const float mult = width / 2.0F + 0.5F;  // the coverage's rise over the outer pixel
    bool first = true;
    band(xs, ys, count, width, [&](float x, float y, float across) {
      const Vertex v{x, y, across, mult, color.r, color.g, color.b, 1.0F};
      if (first) join(strokes_, v);
      first = false;
      strokes_.push_back(v);
    });
  }

  // A rectangle of the glyphs' texture (`s0`, `t0` to `s1`, `t1`, 0 to 1) onto the pixels `x0`,
  // `y0` to `x1`, `y1` (GL's way), its coverage in `color`, over everything else drawn.
  void glyph(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
             const Color& color) {
    const auto at = [&](float x, float y, float s, float t) {
      return Vertex{x, y, s, t, color.r, color.g, color.b, 1.0F};
    };
    join(glyphs_, at(x0, y0, s0, t0));
    for (const Vertex& v :
         {at(x0, y0, s0, t0), at(x1, y0, s1, t0), at(x0, y1, s0, t1), at(x1, y1, s1, t1)}) {
      glyphs_.push_back(v);
    }
  }

  // Everything gathered: the layer's pieces from `layer` (a texture of the frame's size) in
  // one draw, the strokes over them in another, and the glyphs from `glyphs` over all in a
  // third. Leaves the state NanoVG finds at the start
  // of its own frame: no program, no buffer, no attribute arrays, DGL's viewport.
  void draw(GLuint layer, GLuint glyphs = 0) {
    if (!ok_ || (copies_.empty() && strokes_.empty() && glyphs_.empty())) return;
    // DGL's viewport scales its own drawing; these vertices are in the window's pixels.
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    glViewport(0, 0, width_, height_);
    bindBuffer_(GL_ARRAY_BUFFER, 0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    enableVertexAttribArray_(0);
    enableVertexAttribArray_(1);
    enableVertexAttribArray_(2);
    const float sx = 2.0F / static_cast<float>(width_);
    const float sy = 2.0F / static_cast<float>(height_);
    if (!copies_.empty()) {
      useProgram_(copy_);
      activeTexture_(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, layer);
      uniform1i_(copySamplerAt_, 0);
      uniform2f_(copyScaleAt_, sx, sy);
      glDisable(GL_BLEND);
      drawStrip(copies_);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!strokes_.empty()) {
      useProgram_(stroke_);
      uniform2f_(strokeScaleAt_, sx, sy);
      uniform4f_(clipAt_, clip_[0], clip_[1], clip_[2], clip_[3]);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied, as NanoVG blends
      drawStrip(strokes_);
    }
    if (!glyphs_.empty() && glyphs != 0) {
      useProgram_(glyph_);
      activeTexture_(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, glyphs);
      uniform1i_(glyphSamplerAt_, 0);
      uniform2f_(glyphScaleAt_, sx, sy);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      drawStrip(glyphs_);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glEnable(GL_BLEND);
    disableVertexAttribArray_(0);
    disableVertexAttribArray_(1);
    disableVertexAttribArray_(2);
    useProgram_(0);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    lastStrokes_.swap(strokes_);
    copies_.clear();
    strokes_.clear();
    glyphs_.clear();
  }

 private:
  static constexpr float kMiterLimit = 10.0F;

  struct Vertex {
    float x, y;  // in pixels
    float s, t;  // in the layer, or across the stroke (-1 to 1) and its coverage's rise
    float r, g, b, a;
  };

  Vertex fromLayer(float x, float y) const {
    return {x, y, x / static_cast<float>(width_), y / static_cast<float>(height_), 0, 0, 0, 0};
  }

  // Each program draws one triangle strip: a piece after another is joined to it by its last
  // vertex and the next piece's first again, so that the triangles between them are empty.
  static void join(std::vector<Vertex>& strip, const Vertex& next) {
    if (strip.empty()) return;
    const Vertex last = strip.back();
    strip.push_back(last);
    strip.push_back(next);
  }

  void drawStrip(const std::vector<Vertex>& vertices) {
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    const float* base = &vertices.front().x;
    vertexAttribPointer_(0, 2, GL_FLOAT, GL_FALSE, stride, base);
    vertexAttribPointer_(1, 2, GL_FLOAT, GL_FALSE, stride, base + 2);
    vertexAttribPointer_(2, 4, GL_FLOAT, GL_FALSE, stride, base + 4);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices.size()));
  }

  // The triangle strip of a stroke through `count` points, `width` wide: a band of half the
  // width and half a pixel more on each side, mitered at the joins (held to the miter limit),
  // each vertex handed to `emit` with where it lies across the band (-1 to 1).
  template <typename Emit>
  static void band(const float* xs, const float* ys, int count, float width, Emit emit) {
    const float half = width / 2.0F + 0.5F;  // half the width and half NanoVG's 1-pixel fringe
    for (int i = 0; i < count; ++i) {
      // The mitered normal at the point: the mean of its segments' normals, out to the miter's
      // corner (1 / its length), held to the limit.
      float nx = 0.0F;
      float ny = 0.0F;
      int segments = 0;
      for (int j : {i - 1, i}) {
        if (j < 0 || j + 1 >= count) continue;
        const float dx = xs[j + 1] - xs[j];
        const float dy = ys[j + 1] - ys[j];
        const float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 1e-6F)) continue;
        nx += -dy / length;
        ny += dx / length;
        ++segments;
      }
      if (segments == 2) {
        nx /= 2.0F;
        ny /= 2.0F;
        const float norm = std::sqrt(nx * nx + ny * ny);
        const float scale = norm > 1e-6F ? std::min(1.0F / norm, kMiterLimit) / norm : 1.0F;
        nx *= scale;
        ny *= scale;
      }
      emit(xs[i] + nx * half, ys[i] + ny * half, 1.0F);
      emit(xs[i] - nx * half, ys[i] - ny * half, -1.0F);
    }
  }

  // The same vertices for both programs: the layer's pieces are put back by a program that
  // does nothing but read the texture (one that also stroked would run both under software
  // GL), the strokes by one that blends their coverage within the clip, premultiplied.
  static constexpr const char* kVertexShader =
      "#version 110\n"
      "uniform vec2 scale;\n"
      "attribute vec2 position;\n"
      "attribute vec2 across;\n"
      "attribute vec4 color;\n"
      "varying vec2 v_across;\n"
      "varying vec4 v_color;\n"
      "void main() {\n"
      "  v_across = across;\n"
      "  v_color = color;\n"
      "  gl_Position = vec4(position * scale - 1.0, 0.0, 1.0);\n"
      "}\n";
  static constexpr const char* kCopyShader =
      "#version 110\n"
      "uniform sampler2D layer;\n"
      "varying vec2 v_across;\n"
      "void main() {\n"
      "  gl_FragColor = texture2D(layer, v_across);\n"
      "}\n";
  // A glyph's coverage, as NanoVG's text: the texture's value times the colour.
  static constexpr const char* kGlyphShader =
      "#version 110\n"
      "uniform sampler2D glyphs;\n"
      "varying vec2 v_across;\n"
      "varying vec4 v_color;\n"
      "void main() {\n"
      "  gl_FragColor = v_color * texture2D(glyphs, v_across).r;\n"
      "}\n";
  static constexpr const char* kStrokeShader =
      "#version 110\n"
      "uniform vec4 clip;\n"
      "varying vec2 v_across;\n"
      "varying vec4 v_color;\n"
      "void main() {\n"
      "  vec2 p = gl_FragCoord.xy;\n"
      "  float inside = step(clip.x, p.x) * step(clip.y, p.y) * step(p.x, clip.z) *\n"
      "                 step(p.y, clip.w);\n"
      "  float cover = clamp((1.0 - abs(v_across.x)) * v_across.y, 0.0, 1.0) * inside;\n"
      "  gl_FragColor = vec4(v_color.rgb * cover, cover);\n"
      "}\n";

  bool loadCalls() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr || version[0] < '2' || version[0] > '9') return false;
    ZEM_GL_CALL(createShader_, glCreateShader);
    ZEM_GL_CALL(shaderSource_, glShaderSource);
    ZEM_GL_CALL(compileShader_, glCompileShader);
    ZEM_GL_CALL(getShaderiv_, glGetShaderiv);
    ZEM_GL_CALL(deleteShader_, glDeleteShader);
    ZEM_GL_CALL(createProgram_, glCreateProgram);
    ZEM_GL_CALL(attachShader_, glAttachShader);
    ZEM_GL_CALL(bindAttribLocation_, glBindAttribLocation);
    ZEM_GL_CALL(linkProgram_, glLinkProgram);
    ZEM_GL_CALL(getProgramiv_, glGetProgramiv);
    ZEM_GL_CALL(deleteProgram_, glDeleteProgram);
    ZEM_GL_CALL(useProgram_, glUseProgram);
    ZEM_GL_CALL(getUniformLocation_, glGetUniformLocation);
    ZEM_GL_CALL(uniform1i_, glUniform1i);
    ZEM_GL_CALL(uniform2f_, glUniform2f);
    ZEM_GL_CALL(uniform4f_, glUniform4f);
    ZEM_GL_CALL(bindBuffer_, glBindBuffer);
    ZEM_GL_CALL(activeTexture_, glActiveTexture);
    ZEM_GL_CALL(enableVertexAttribArray_, glEnableVertexAttribArray);
    ZEM_GL_CALL(disableVertexAttribArray_, glDisableVertexAttribArray);
    ZEM_GL_CALL(vertexAttribPointer_, glVertexAttribPointer);
    return createShader_ && shaderSource_ && compileShader_ && getShaderiv_ && deleteShader_ &&
           createProgram_ && attachShader_ && bindAttribLocation_ && linkProgram_ &&
           getProgramiv_ && deleteProgram_ && useProgram_ && getUniformLocation_ && uniform1i_ &&
           uniform2f_ && uniform4f_ && bindBuffer_ && activeTexture_ && enableVertexAttribArray_ &&
           disableVertexAttribArray_ && vertexAttribPointer_;
  }

  GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = createShader_(kind);
    if (shader == 0) return 0;
    shaderSource_(shader, 1, &source, nullptr);
    compileShader_(shader);
    GLint compiled = GL_FALSE;
    getShaderiv_(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
      deleteShader_(shader);
      return 0;
    }
    return shader;
  }

  // A program of the vertex shader and `fragment`'s, or 0.
  GLuint link(const char* fragmentSource) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    GLuint program = 0;
    GLint linked = GL_FALSE;
    if (vertex != 0 && fragment != 0) {
      program = createProgram_();
      if (program != 0) {
        attachShader_(program, vertex);
        attachShader_(program, fragment);
        bindAttribLocation_(program, 0, "position");
        bindAttribLocation_(program, 1, "across");
        bindAttribLocation_(program, 2, "color");
        linkProgram_(program);
        getProgramiv_(program, GL_LINK_STATUS, &linked);
      }
    }
    if (vertex != 0) deleteShader_(vertex);  // kept by the program until it goes
    if (fragment != 0) deleteShader_(fragment);
    if (linked != GL_TRUE && program != 0) {
      deleteProgram_(program);
      program = 0;
    }
    return program;
  }

  bool build() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }  // errors of others' calls, not ours
    copy_ = link(kCopyShader);
    stroke_ = link(kStrokeShader);
    glyph_ = link(kGlyphShader);
    if (copy_ == 0 || stroke_ == 0 || glyph_ == 0) return false;
    copySamplerAt_ = getUniformLocation_(copy_, "layer");
    copyScaleAt_ = getUniformLocation_(copy_, "scale");
    strokeScaleAt_ = getUniformLocation_(stroke_, "scale");
    clipAt_ = getUniformLocation_(stroke_, "clip");
    glyphSamplerAt_ = getUniformLocation_(glyph_, "glyphs");
    glyphScaleAt_ = getUniformLocation_(glyph_, "scale");
    return glGetError() == GL_NO_ERROR;
  }

  bool asked_ = false;
  bool ok_ = false;
  GLuint copy_ = 0;
  GLuint stroke_ = 0;
  GLuint glyph_ = 0;
  GLint copySamplerAt_ = -1;
  GLint copyScaleAt_ = -1;
  GLint strokeScaleAt_ = -1;
  GLint clipAt_ = -1;
  GLint glyphSamplerAt_ = -1;
  GLint glyphScaleAt_ = -1;
  int width_ = 1;
  int height_ = 1;
  std::array<float, 4> clip_{};
  std::vector<Vertex> copies_;  // the layer's pieces put back
  std::vector<Vertex> strokes_;
  std::vector<Vertex> glyphs_;
  std::vector<Vertex> lastStrokes_;  // the last frame's strokes, as drawn

  PFNGLCREATESHADERPROC createShader_ = nullptr;
  PFNGLSHADERSOURCEPROC shaderSource_ = nullptr;
  PFNGLCOMPILESHADERPROC compileShader_ = nullptr;
  PFNGLGETSHADERIVPROC getShaderiv_ = nullptr;
  PFNGLDELETESHADERPROC deleteShader_ = nullptr;
  PFNGLCREATEPROGRAMPROC createProgram_ = nullptr;
  PFNGLATTACHSHADERPROC attachShader_ = nullptr;
  PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation_ = nullptr;
  PFNGLLINKPROGRAMPROC linkProgram_ = nullptr;
  PFNGLGETPROGRAMIVPROC getProgramiv_ = nullptr;
  PFNGLDELETEPROGRAMPROC deleteProgram_ = nullptr;
  PFNGLUSEPROGRAMPROC useProgram_ = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC getUniformLocation_ = nullptr;
  PFNGLUNIFORM1IPROC uniform1i_ = nullptr;
  PFNGLUNIFORM2FPROC uniform2f_ = nullptr;
  PFNGLUNIFORM4FPROC uniform4f_ = nullptr;
  PFNGLBINDBUFFERPROC bindBuffer_ = nullptr;
  PFNGLACTIVETEXTUREPROC activeTexture_ = nullptr;
  PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray_ = nullptr;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC disableVertexAttribArray_ = nullptr;
  PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer_ = nullptr;
};

}  // namespace window
