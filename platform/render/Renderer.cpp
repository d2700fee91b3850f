// Sections:
//   shaders              the default shader sources
//   Current, lifetime    the context's renderer, creation and destruction
//   globals              screen size and global shader values
//   blits, overlays      queued blits, overlay command buffers and their order
//   RenderFrame          one frame: blits, cameras, overlays, frame pacing
//   targets, cameras     binding a render target, rendering one camera, running a buffer
//   ApplyState           blend, depth, cull and stencil state
//   read-back            reading pixels of a target, the screen or a camera

#include "platform/render/Renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Camera.h"
#include "platform/render/CommandBuffer.h"
#include "platform/render/GlDevice.h"
#include "platform/render/Image.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace render {

namespace {

// uModel, uViewProj, uMainTexTransform and the a* inputs are not declared here: Shader::Build puts
// their declarations in front of the text. With scale 0.5 and offset 0.5 a U of 0..1 becomes
// 0.5..1, the right half of the texture.
constexpr const char* kDefaultVertex = R"(
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV0 * uMainTexTransform.xy + uMainTexTransform.zw;
  vColor = aColor;
  gl_Position = uViewProj * uModel * vec4(aPosition, 1.0);
}
)";

constexpr const char* kDefaultFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vUV) * _Color * vColor; }
)";

// Unset, empty and exactly "0" leave rendering on. Any other text turns it off, "false" included.
bool RenderingSwitchedOff() {
  const char* v = std::getenv("KORVO_RENDER_OFF");
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

// The renderer made here uses the default options, so creating it also subscribes it to the frame
// loop.
Renderer& Renderer::Current() {
  engine::Owned<Renderer>& slot = engine::Context::Current().rendererSlot();
  if (!slot) slot = engine::MakeOwned(new Renderer());
  return *slot;
}

Renderer* Renderer::CurrentIfCreated() {
  engine::Context* context = engine::Context::CurrentIfAny();
  return context ? context->rendererSlot().get() : nullptr;
}

// A failed device does not fail construction: device_ stays null, the reason is kept, and the code
// that issues GL commands tests device_ first. The screen target and the default shader are set up
// either way. Sizes below 1 become 1.
Renderer::Renderer(RendererOptions options)
    : width_(options.width > 0 ? options.width : 1),
      height_(options.height > 0 ? options.height : 1) {
  if (options.forceUnavailable) {
    unavailableReason_ = "disabled by the renderer options";
  } else if (RenderingSwitchedOff()) {
    unavailableReason_ = "disabled by KORVO_RENDER_OFF";
  } else {
    auto opened = GlDevice::Open();
    if (opened)
      device_ = std::move(opened).value();
    else
      unavailableReason_ = opened.error();
  }
  if (!device_)
    engine::Console::Error("Renderer: no usable EGL device (" + unavailableReason_ +
                           "); rendering is off");
  screen_ = std::make_shared<RenderTexture>(width_, height_, true);
  screen_->SetName("screen");
  // The white default for _Color matters: Draw falls back to it when neither a property block nor
  // the material sets the colour.
  shaders_.Register(kDefaultShader,
                    {kDefaultVertex, kDefaultFragment, RenderState{}, {{"_Color", {1, 1, 1, 1}}}});
  if (options.hookFrameLoop)
    frameHook_ =
        engine::Engine::AddHook(engine::FramePhase::Render, "render", [this] { RenderFrame(); });
}

// The hook goes first, so that no frame can start on a half-destroyed renderer. device_ goes last,
// because a Shader reaches the device through a weak pointer to delete its programs and could not
// do so once the device was gone.
Renderer::~Renderer() {
  frameHook_.Unsubscribe();
  // GL objects of CPU objects that outlive the renderer die with the context below.
  if (device_ && device_->MakeCurrent() && frameFence_)
    glDeleteSync(static_cast<GLsync>(frameFence_));
  frameFence_ = nullptr;
  frameDraws_.clear();
  blocksUsed_ = 0;
  blits_.clear();
  blitQuad_.reset();
  blitMaterial_.reset();
  overlays_.clear();
  screen_.reset();
  shaders_ = ShaderRegistry();
  device_.reset();
}

void Renderer::SetScreenSize(int width, int height) {
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  screen_->Resize(width_, height_);
}

// A known name is overwritten in place and a new one appended. Entries must never be removed or
// reordered, since GlobalFor caches indices into this list.
void Renderer::SetGlobalFloat(const std::string& name, float value) {
  for (auto& [n, v] : globals_)
    if (n == name) {
      v = value;
      return;
    }
  globals_.emplace_back(name, value);
}

const float* Renderer::FindGlobal(const std::string& name) const {
  for (const auto& [n, v] : globals_)
    if (n == name) return &v;
  return nullptr;
}

// The cached index stays right while the renderer and the number of globals are the same. A name
// not found among 2 globals caches -1; adding a third changes the count and forces a new search.
// Only the index is cached, so a changed value is seen at once. The returned pointer lasts until
// the next global is appended.
const float* Renderer::GlobalFor(const ShaderProgram::Uniform& u) const {
  if (u.globalsOwner != this || u.globalsSeen != globals_.size()) {
    u.globalsOwner = this;
    u.globalsSeen = globals_.size();
    u.global = -1;
    for (size_t i = 0; i < globals_.size(); ++i)
      if (globals_[i].first == u.name) u.global = static_cast<int>(i);
  }
  return u.global < 0 ? nullptr : &globals_[static_cast<size_t>(u.global)].second;
}

float Renderer::GetGlobalFloat(const std::string& name) const {
  const float* v = FindGlobal(name);
  return v ? *v : 0.0f;
}

void Renderer::DrawMesh(std::shared_ptr<Mesh> mesh, const engine::Matrix4x4& matrix,
                        std::shared_ptr<Material> material, Camera* camera, int layer,
                        const MaterialPropertyBlock* properties) {
  // A draw lacking a mesh or a material is dropped here, so RenderCamera can dereference both
  // unchecked.
  if (!mesh || !material) return;
  int block = -1;
  if (properties && !properties->empty()) {
    // blocks_ never shrinks; blocksUsed_ marks how many belong to this frame. If the last frame
    // used 3, the first block of this one is assigned over blocks_[0], and only a fourth would
    // grow the vector. The draw keeps an index, not a pointer, because growth moves the blocks.
    if (blocksUsed_ == blocks_.size())
      blocks_.push_back(*properties);
    else
      blocks_[blocksUsed_] = *properties;
    block = static_cast<int>(blocksUsed_++);
  }
  // everyCamera is taken from the argument, not from the reference later: a reference that has
  // since become null then matches no camera instead of turning into a draw for all of them.
  frameDraws_.push_back({std::move(mesh), std::move(material), matrix, engine::Ref<Camera>(camera),
                         camera == nullptr, layer, block});
}

// The pair only waits here, sharing ownership of both textures until the next RenderFrame, which
// empties the queue even when rendering is off.
void Renderer::Blit(std::shared_ptr<Texture> source, std::shared_ptr<RenderTexture> target) {
  if (source && target) blits_.emplace_back(std::move(source), std::move(target));
}

void Renderer::RunBlits() {
  // The quad and its material are built once, on the first frame with a device. The corners run
  // from -1 to 1 and are drawn with identity matrices, so they are already clip coordinates and
  // fill the viewport.
  if (!blitQuad_) {
    blitQuad_ = std::make_shared<Mesh>("blit");
    const engine::Vector3 p[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const engine::Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int32_t idx[6] = {0, 1, 2, 0, 2, 3};
    blitQuad_->SetVertices(p);
    blitQuad_->SetUVs(0, uv);
    blitQuad_->SetTriangles(idx);
    blitMaterial_ = std::make_shared<Material>(shaders_.Find(kDefaultShader));
  }
  for (auto& [source, target] : blits_) {
    // A target that cannot be prepared loses only its own blit; the others still run.
    if (!BindTarget(*target)) continue;
    const engine::Rect r{0, 0, static_cast<float>(target->width()),
                         static_cast<float>(target->height())};
    glViewport(0, 0, target->width(), target->height());
    // The blit material blends, so without this clear the target's old content would show through
    // translucent texels.
    ClearViewport(r, true, target->hasDepth(), {0, 0, 0, 0});
    blitMaterial_->SetMainTexture(source);
    Draw(*blitQuad_, engine::Matrix4x4::identity(), *blitMaterial_,
         Pass{engine::Matrix4x4::identity(), {r.width, r.height}, r});
  }
  // Dropping the texture keeps the material from holding the last source alive between frames.
  if (blitMaterial_) blitMaterial_->SetMainTexture(nullptr);
}

void Renderer::AddOverlay(std::shared_ptr<CommandBuffer> buffer, int order) {
  if (!buffer) return;
  // upper_bound finds the place after all equal orders, which keeps them in the order added: with
  // 0, 5, 5, 9 in the list, a new 5 goes in just before the 9.
  auto at = std::upper_bound(overlays_.begin(), overlays_.end(), order,
                             [](int o, const Overlay& x) { return o < x.order; });
  overlays_.insert(at, Overlay{std::move(buffer), order});
}

void Renderer::SetOverlayOrder(const std::shared_ptr<CommandBuffer>& buffer, int order) {
  for (const Overlay& o : overlays_)
    if (o.buffer == buffer) {
      // An unchanged order returns early so that the buffer keeps its place among its equals. A
      // changed one goes behind those already at the new order. Removal erases from the list being
      // walked, so the loop must be left right after it.
      if (o.order == order) return;
      RemoveOverlay(buffer);
      AddOverlay(buffer, order);
      return;
    }
}

// Erases every entry that holds this buffer, so one added twice goes completely; an unknown buffer
// changes nothing.
void Renderer::RemoveOverlay(const std::shared_ptr<CommandBuffer>& buffer) {
  std::erase_if(overlays_, [&](const Overlay& o) { return o.buffer == buffer; });
}

void Renderer::RenderFrame() {
  // This runs before the cameras are collected, so cameras that a handler enables or moves, and
  // meshes it draws, count in this same frame. It fires with rendering off too.
  beforeCameras.Invoke();
  // The cameras keep their own list; a copy, since a buffer run below may enable or disable one.
  cameras_.clear();
  for (Camera* cam : Camera::Enabled())
    if (cam->Drawable()) {
      // The size is set before anything below asks the camera for its pixel rectangle.
      cam->SetScreenSize(width_, height_);
      cameras_.push_back(cam);
    }
  // Insertion sort by depth: stable, and unlike std::stable_sort it never allocates.
  for (size_t i = 1; i < cameras_.size(); ++i)
    for (size_t j = i; j > 0 && cameras_[j]->depth < cameras_[j - 1]->depth; --j)
      std::swap(cameras_[j], cameras_[j - 1]);

  // Reset outside the device test, so a frame with rendering off reports 0 draws, not an old
  // count.
  drawCount_ = 0;
  if (device_ && device_->MakeCurrent()) {
    // Other GL code may have changed the state since the last frame. The -1 entries match no real
    // mode, so the first ApplyState sets everything, and unbinding the program makes the context
    // agree with the cached 0.
    gl_ = GlState{};
    glUseProgram(0);
    RunBlits();
    for (Camera* cam : cameras_) RenderCamera(*cam);
    // The screen is not cleared here: overlays draw over what the cameras left.
    if (!overlays_.empty() && BindTarget(*screen_)) {
      const engine::Rect full{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
      glViewport(0, 0, width_, height_);
      // Maps pixels to clip space: on a screen 1080 wide, x = 540 lands at 0 and x = 1080 at 1.
      const Pass pass{engine::Matrix4x4::Ortho(0, full.width, 0, full.height, -10000, 10000),
                      {full.width, full.height},
                      full};
      for (const Overlay& o : overlays_) Run(*o.buffer, pass);
    }
    PaceFrame();
  }
  // The queues are emptied outside the device test, or they would grow without end while rendering
  // is off. The blocks themselves stay for reuse; only their count is reset.
  frameDraws_.clear();
  blocksUsed_ = 0;
  blits_.clear();
}

// Offscreen frames have no swap to pace them: unbounded, the driver queues frame after frame
// (a software rasteriser keeps each queued frame's geometry and buffers), memory climbs, and the
// first call that must wait for the queue (a texture update) stalls on all of it. So a frame
// waits for the one before it: at most one frame is in flight while the next is built.
void Renderer::PaceFrame() {
  // Called after this frame's commands are issued, but the fence waited on is still the previous
  // frame's; the first frame has none. The old fence is deleted even when the wait gives up after
  // five one-second tries.
  if (frameFence_) {
    auto fence = static_cast<GLsync>(frameFence_);
    constexpr GLuint64 kStepNs = 1'000'000'000;
    // A lost device answers failed; a stuck one is given up on after a few seconds.
    for (int i = 0; i < 5; ++i)
      if (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kStepNs) != GL_TIMEOUT_EXPIRED) break;
    glDeleteSync(fence);
  }
  frameFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();  // this frame starts now, beside the next one's logic
}

bool Renderer::BindTarget(RenderTexture& target) {
  // Draw leaves the unit of its last sampler active, so unit 0 is selected before the target is
  // prepared.
  glActiveTexture(GL_TEXTURE0);
  if (!target.Prepare(device_) || !target.framebuffer()) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  return true;
}

void Renderer::ClearViewport(const engine::Rect& r, bool color, bool depth,
                             engine::Color background) {
  if (!color && !depth) return;
  // glClear ignores the viewport but obeys the scissor box, which is what keeps the rest of a
  // shared target intact. The test is switched off again so that it does not cut later draws.
  glEnable(GL_SCISSOR_TEST);
  glScissor(static_cast<GLint>(r.x), static_cast<GLint>(r.y), static_cast<GLsizei>(r.width),
            static_cast<GLsizei>(r.height));
  GLbitfield bits = 0;
  if (color) {
    glClearColor(background.r, background.g, background.b, background.a);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (depth) {
    // glClear also obeys the depth mask, so after a draw without depth writes it would leave the
    // depth buffer as it was. The cache is updated along with it, or ApplyState would later skip
    // switching writes off.
    glDepthMask(GL_TRUE);
    gl_.depthWrite = 1;
    glClearDepthf(1.0f);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  glClear(bits);
  glDisable(GL_SCISSOR_TEST);
}

// An empty viewport or an unusable target skips the whole camera, its command buffers included.
void Renderer::RenderCamera(Camera& camera) {
  RenderTexture& target = camera.targetTexture ? *camera.targetTexture : *screen_;
  const engine::Rect r = camera.pixelRect();
  if (r.width <= 0 || r.height <= 0 || !BindTarget(target)) return;
  glViewport(static_cast<GLint>(r.x), static_cast<GLint>(r.y), static_cast<GLsizei>(r.width),
             static_cast<GLsizei>(r.height));
  // Solid colour clears both colour and depth; every other mode except Nothing clears depth alone.
  ClearViewport(r, camera.clearFlags == ClearFlags::SolidColor,
                camera.clearFlags != ClearFlags::Nothing, camera.backgroundColor);
  const Pass pass{camera.viewProjectionMatrix(), {r.width, r.height}, r};
  for (const auto& b : camera.GetCommandBuffers(CameraEvent::BeforeScene)) Run(*b, pass);
  for (SceneDraw& d : frameDraws_) {
    if (!camera.SeesLayer(d.layer)) continue;
    if (d.everyCamera || d.camera.Get() == &camera)
      Draw(*d.mesh, d.matrix, *d.material, pass,
           d.properties < 0 ? nullptr : &blocks_[static_cast<size_t>(d.properties)]);
  }
  for (const auto& b : camera.GetCommandBuffers(CameraEvent::AfterScene)) Run(*b, pass);
  for (const auto& b : camera.GetCommandBuffers(CameraEvent::AfterEffects)) Run(*b, pass);
}

void Renderer::Run(const CommandBuffer& buffer, const Pass& pass) {
  for (const CommandBuffer::Command& c : buffer.commands()) {
    // A clear command covers the pass's viewport, not the whole target, so a camera on half the
    // screen clears only its half.
    if (c.kind == CommandBuffer::Command::Kind::ClearTarget)
      ClearViewport(pass.viewport, c.clearColor, c.clearDepth, c.color);
    else if (c.mesh && c.material)
      Draw(*c.mesh, c.matrix, *c.material, pass);
  }
}

// Each group of state is sent only when it differs from gl_. Code that changes one of these states
// elsewhere must update gl_ too, as ClearViewport does for depth writes.
void Renderer::ApplyState(const RenderState& s) {
  const int blend = static_cast<int>(s.blend);
  if (gl_.blend != blend) {
    gl_.blend = blend;
    if (s.blend == BlendMode::Off) {
      glDisable(GL_BLEND);
    } else {
      glEnable(GL_BLEND);
      switch (s.blend) {
        case BlendMode::Alpha:
          // Alpha gets its own source factor of 1 so that coverage adds up: 0.5 over 0.5 gives 0.5
          // + 0.25 = 0.75, where the colour factors would give 0.5.
          glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          break;
        case BlendMode::Premultiplied:
          glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
          break;
        default:
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
          break;
      }
    }
  }
  if (gl_.depthTest != int(s.depthTest)) {
    gl_.depthTest = s.depthTest;
    s.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    // With LEQUAL a surface drawn again at the same depth still passes.
    glDepthFunc(GL_LEQUAL);
  }
  if (gl_.depthWrite != int(s.depthWrite)) {
    gl_.depthWrite = s.depthWrite;
    glDepthMask(s.depthWrite ? GL_TRUE : GL_FALSE);
  }
  const int cull = static_cast<int>(s.cull);
  if (gl_.cull != cull) {
    gl_.cull = cull;
    if (s.cull == CullMode::Off) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
  }
}

// A missing shader, a failed variant or an unprepared mesh ends the draw before any state changes,
// and it is not counted.
void Renderer::Draw(Mesh& mesh, const engine::Matrix4x4& matrix, Material& material,
                    const Pass& pass, const MaterialPropertyBlock* properties) {
  Shader* shader = material.shader().get();
  if (!shader) return;
  const ShaderProgram& prog = shader->Variant(device_, material.variantKey(), material.keywords());
  if (prog.failed) return;
  if (!mesh.Prepare(device_)) return;
  ApplyState(shader->state());
  if (gl_.program != prog.program) {
    glUseProgram(prog.program);
    gl_.program = prog.program;
  }
  // A location of -1 means the program does not use that built-in. The values are sent on every
  // draw because materials sharing a program overwrite each other's.
  if (prog.model >= 0) glUniformMatrix4fv(prog.model, 1, GL_FALSE, matrix.m);
  if (prog.viewProj >= 0) glUniformMatrix4fv(prog.viewProj, 1, GL_FALSE, pass.viewProj.m);
  if (prog.screenSize >= 0) glUniform2f(prog.screenSize, pass.size.x, pass.size.y);
  if (prog.mainTexTransform >= 0)
    glUniform4f(prog.mainTexTransform, material.mainTextureScale.x, material.mainTextureScale.y,
                material.mainTextureOffset.x, material.mainTextureOffset.y);
  // Names were matched to the material's properties once (Material::Slots); a per-draw block,
  // when there is one, is still looked up by name.
  const std::vector<int>& slots = material.Slots(prog);
  // slots runs parallel to prog.uniforms, with a negative entry where the material has no such
  // property. The block wins over the material, then for floats the global, then the shader
  // default: a global of 2 beats a default of 0.5. Uniforms of types not handled below are left
  // untouched.
  for (size_t k = 0; k < prog.uniforms.size(); ++k) {
    const ShaderProgram::Uniform& u = prog.uniforms[k];
    const int slot = slots[k];
    if (u.type == GL_SAMPLER_2D) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.unit));
      const std::shared_ptr<Texture>* t = properties ? properties->FindTexture(u.name) : nullptr;
      if (!t && slot >= 0) t = &material.TextureAt(slot);
      // An entry found in the block but holding a null texture does not fall back to the material;
      // it gives the white texture.
      uint32_t id = t && *t ? (*t)->Prepare(device_) : 0;
      if (!id) id = device_->whiteTexture();
      glBindTexture(GL_TEXTURE_2D, id);
      continue;
    }
    if (u.type == GL_FLOAT) {
      const float* f = properties ? properties->FindFloat(u.name) : nullptr;
      if (!f && slot >= 0) f = &material.FloatAt(slot);
      if (!f) f = GlobalFor(u);
      const engine::Vector4* d = f ? nullptr : u.fallback;
      glUniform1f(u.location, f ? *f : (d ? d->x : 0.0f));
      continue;
    }
    if (u.type == GL_FLOAT_VEC2 || u.type == GL_FLOAT_VEC3 || u.type == GL_FLOAT_VEC4) {
      const engine::Vector4* v = properties ? properties->FindVector(u.name) : nullptr;
      if (!v && slot >= 0) v = &material.VectorAt(slot);
      // Globals are floats only, so vectors go straight from the material to the default.
      if (!v) v = u.fallback;
      const engine::Vector4 val = v ? *v : engine::Vector4{};
      if (u.type == GL_FLOAT_VEC2)
        glUniform2f(u.location, val.x, val.y);
      else if (u.type == GL_FLOAT_VEC3)
        glUniform3f(u.location, val.x, val.y, val.z);
      else
        glUniform4f(u.location, val.x, val.y, val.z, val.w);
    }
  }
  // The bound vertex array also carries the index buffer, so the null pointer below means offset 0
  // in it.
  glBindVertexArray(mesh.vertexArray());
  glDrawElements(GL_TRIANGLES, mesh.drawIndexCount(),
                 mesh.shortIndices() ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, nullptr);
  ++drawCount_;
}

// out is touched only once every check has passed, so a failed capture leaves the image as it was.
bool Renderer::ReadBack(RenderTexture& target, const engine::Rect& r, Image& out) {
  if (!device_ || !device_->MakeCurrent()) {
    engine::Console::Error("Renderer: cannot capture, rendering is off");
    return false;
  }
  // Fractions are cut off, so a viewport 0.5 pixels wide counts as empty.
  const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
  if (w <= 0 || h <= 0 || !BindTarget(target)) {
    engine::Console::Error("Renderer: cannot capture an empty viewport");
    return false;
  }
  out.Reset(w, h);
  std::vector<uint8_t>& rows = device_->staging();
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // The staging buffer only grows here, so it may be larger than this image; the code relies on
  // rowBytes and h, not on its size.
  if (rows.size() < rowBytes * h) rows.resize(rowBytes * h);
  // Waits for the GPU to finish drawing. Four bytes a pixel suit GL's default row alignment of 4,
  // so rows have no padding: 3 pixels take 12 bytes.
  glReadPixels(static_cast<GLint>(r.x), static_cast<GLint>(r.y), w, h, GL_RGBA, GL_UNSIGNED_BYTE,
               rows.data());
  // GL reads bottom row first; images keep the top row first.
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.pixels()[static_cast<size_t>(y) * rowBytes],
                &rows[static_cast<size_t>(h - 1 - y) * rowBytes], rowBytes);
  return true;
}

bool Renderer::CaptureScreen(Image& out) {
  return ReadBack(*screen_, {0, 0, static_cast<float>(width_), static_cast<float>(height_)}, out);
}

bool Renderer::Capture(const Camera& camera, Image& out) {
  // The same choice of target as in RenderCamera. The pixels are whatever is there now, including
  // later cameras and overlays drawn over the same area.
  RenderTexture& target = camera.targetTexture ? *camera.targetTexture : *screen_;
  return ReadBack(target, camera.pixelRect(), out);
}

}  // namespace render
