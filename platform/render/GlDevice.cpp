/*
 * Opens an OpenGL ES 3.0 context that needs no window and deletes the GL objects made in it. All
 * devices share one process-wide EGL display, while each owns its context and a 1x1 white texture.
 * Open sets the context state that later draws rely on. The delete methods first make the context
 * current, because GL names mean something only within their own context.
 */
#include "platform/render/GlDevice.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstring>

namespace render {

namespace {

// Either the display is open and the error is empty, or the display is EGL_NO_DISPLAY and the
// error says why.
struct ProcessDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  std::string error;
};

bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t n = std::strlen(name);
  // Accepts whole names only. Searching for "EGL_A" in "EGL_A_b EGL_A" rejects the first hit,
  // which is followed by an underscore, and accepts the second.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

ProcessDisplay OpenDisplay() {
  ProcessDisplay out;
  // Client extensions are queried without a display, since the platform has to be known before a
  // display can be asked for.
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
    out.error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    return out;
  }
  auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    out.error = "EGL lacks eglGetPlatformDisplayEXT";
    return out;
  }
  EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
    out.error = "eglInitialize failed on the surfaceless platform (EGL error 0x" + [] {
      char b[16];
      std::snprintf(b, sizeof b, "%x", eglGetError());
      return std::string(b);
    }() + ")";
    return out;
  }
  const char* exts = eglQueryString(d, EGL_EXTENSIONS);
  // The first extension lets a context be current without a surface, the second lets Open create
  // one without choosing a config.
  if (!HasExtension(exts, "EGL_KHR_surfaceless_context") ||
      !HasExtension(exts, "EGL_KHR_no_config_context")) {
    out.error = "EGL display lacks surfaceless or config-less contexts";
    return out;
  }
  out.display = d;
  return out;
}

// The one EGL display of the process, opened on first use and never terminated: terminating
// it unloads the Mesa driver, whose still-reachable allocations LeakSanitizer then reports as
// leaks. Contexts come and go with their renderers; the display stays.
const ProcessDisplay& Display() {
  // A failure is kept as well: later calls return the same error without trying again.
  static const ProcessDisplay display = OpenDisplay();
  return display;
}

}  // namespace

engine::Result<std::shared_ptr<GlDevice>> GlDevice::Open() {
  const ProcessDisplay& pd = Display();
  if (pd.display == EGL_NO_DISPLAY) {
    return engine::Fail(pd.error);
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) {
    return engine::Fail("EGL cannot bind the OpenGL ES API");
  }
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext ctx = eglCreateContext(pd.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
  if (ctx == EGL_NO_CONTEXT) {
    return engine::Fail("eglCreateContext for OpenGL ES 3.0 failed");
  }
  std::shared_ptr<GlDevice> dev(new GlDevice());
  // Both fields must be set before MakeCurrent, which reads them, as does the destructor on the
  // failure path.
  dev->display_ = pd.display;
  dev->context_ = ctx;
  // On failure the destructor releases the context.
  if (!dev->MakeCurrent()) return engine::Fail("eglMakeCurrent failed for a surfaceless context");
  // Defaults for vertex channels a mesh does not carry (generic attributes are context state).
  glVertexAttrib4f(1, 0, 0, 1, 0);  // normal
  glVertexAttrib4f(2, 1, 0, 0, 1);  // tangent
  glVertexAttrib4f(3, 1, 1, 1, 1);  // colour: white
  for (GLuint uv = 4; uv < 8; ++uv) glVertexAttrib4f(uv, 0, 0, 0, 1);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &dev->white_);
  glBindTexture(GL_TEXTURE_2D, dev->white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // The default minifying filter expects mipmaps; with only level 0 present the texture would be
  // incomplete and not sample as white.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Rows are read and written without padding. With GL's default of 4, a row of 3 one-byte pixels
  // would be taken as 4 bytes long.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  return dev;
}

GlDevice::~GlDevice() {
  if (!context_) return;
  if (MakeCurrent() && white_) glDeleteTextures(1, &white_);
  // Unbinds before destroying, since EGL puts off destroying a context while it is still current.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display_, context_);
}

bool GlDevice::MakeCurrent() {
  // Skips the switch when this context is already current on the calling thread.
  if (eglGetCurrentContext() == context_) return true;
  return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void GlDevice::DeleteBuffers(const uint32_t* names, int count) {
  // Without its context current, the call could delete another context's buffers that have the
  // same numbers. The context stays current afterwards.
  if (MakeCurrent()) glDeleteBuffers(count, names);
}
void GlDevice::DeleteVertexArray(uint32_t name) {
  if (name && MakeCurrent()) glDeleteVertexArrays(1, &name);
}
void GlDevice::DeleteTexture(uint32_t name) {
  if (name && MakeCurrent()) glDeleteTextures(1, &name);
}
void GlDevice::DeleteFramebuffer(uint32_t fbo, uint32_t depthRenderbuffer) {
  // Either name may be 0, for a framebuffer without a depth buffer for example, and is then
  // skipped.
  if (!MakeCurrent()) return;
  if (fbo) glDeleteFramebuffers(1, &fbo);
  if (depthRenderbuffer) glDeleteRenderbuffers(1, &depthRenderbuffer);
}
void GlDevice::DeleteProgram(uint32_t name) {
  if (name && MakeCurrent()) glDeleteProgram(name);
}

}  // namespace render
