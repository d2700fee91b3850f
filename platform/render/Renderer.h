#pragma once
// The renderer: the GL context, the shader registry, global shader values and the frame's
// camera pass, drawn into an offscreen screen framebuffer of a given size (no window).
//
// Ownership: the engine context holds one, created on first use of Renderer::Current() with
// the default options (then sized with SetScreenSize). A tool or test may still construct its
// own; that one is not the current one. By default it renders at step 9 of every Engine::Step
// through a FramePhase::Render hook; `beforeCameras` runs first in each frame (the UI rebuild
// fills its buffers there), so the order does not depend on who subscribed first.
//
// A frame: cameras enabled and active in the hierarchy, by increasing depth (then creation
// order), each clear their viewport, run their BeforeScene buffers, draw the frame's scene
// (every DrawMesh of this frame), then their AfterScene and AfterEffects buffers, each list in
// attach order. Then the overlay buffers draw onto the screen in pixel units (x right, y up,
// origin bottom-left). The frame's scene is then emptied.
//
// Without a usable EGL device (or with KORVO_RENDER_OFF=1 in the environment, or
// forceUnavailable) one error line is logged and rendering is off: everything CPU-side (meshes,
// materials, cameras, world-screen conversions) still works, frames draw nothing and captures
// fail.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/render/Shader.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace render {

class Camera;
class CommandBuffer;
class GlDevice;
class Image;
class Material;
class Mesh;
class RenderTexture;
class Texture;

struct RendererOptions {
  int width = 1080;
  int height = 1920;
  bool forceUnavailable = false;  // behave as a machine without a usable EGL device
  bool hookFrameLoop = true;      // render at step 9 of Engine::Step
};

class Renderer {
 public:
  // Built-in shader: _MainTex (white when unset) times _Color (white) times vertex colour,
  // alpha blended, no depth, no culling.
  static constexpr const char* kDefaultShader = "Unlit/Textured";

  // The current context's renderer, created on first use.
  static Renderer& Current();
  // The current context's renderer if it was created, else null (never opens EGL).
  static Renderer* CurrentIfCreated();

  explicit Renderer(RendererOptions options = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool available() const { return device_ != nullptr; }
  const std::string& unavailableReason() const { return unavailableReason_; }

  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  void SetScreenSize(int width, int height);

  ShaderRegistry& shaders() { return shaders_; }
  const ShaderRegistry& shaders() const { return shaders_; }

  void SetGlobalFloat(const std::string& name, float value);
  float GetGlobalFloat(const std::string& name) const;  // 0 when unset

  // Draws `mesh` in this frame's scene: on every camera, or only on `camera`, among the
  // objects of `layer` (cameras skip layers outside their culling mask). `properties`, copied
  // at the call, override the material's values for this draw only.
  void DrawMesh(std::shared_ptr<Mesh> mesh, const engine::Matrix4x4& matrix,
                std::shared_ptr<Material> material, Camera* camera = nullptr, int layer = 0,
                const MaterialPropertyBlock* properties = nullptr);

  // The scene's baked lightmaps (installed by scene components; the built-in shaders do not
  // sample them).
  const std::vector<LightmapData>& lightmaps() const { return lightmaps_; }
  void SetLightmaps(std::vector<LightmapData> lightmaps) { lightmaps_ = std::move(lightmaps); }
  // Copies `source` over the whole of `target` at the start of the next frame, before any
  // camera draws (video frames into their render texture). Several blits run in the order asked.
  void Blit(std::shared_ptr<Texture> source, std::shared_ptr<RenderTexture> target);
  // Buffers drawn onto the screen after every camera, in pixel units, by increasing order and
  // then in the order added (UI canvases pass their sorting order).
  void AddOverlay(std::shared_ptr<CommandBuffer> buffer, int order = 0);
  void SetOverlayOrder(const std::shared_ptr<CommandBuffer>& buffer, int order);
  void RemoveOverlay(const std::shared_ptr<CommandBuffer>& buffer);

  // Fired at the start of every frame, before the cameras and overlays draw.
  engine::Event<> beforeCameras;

  // Renders one frame now (what the frame-loop hook does).
  void RenderFrame();
  // Draws issued by the last frame.
  int drawCount() const { return drawCount_; }

  // Reads the screen, or the camera's viewport of its target, as it is after the last frame.
  // False (and an error line) when rendering is off or the camera has an empty viewport.
  bool CaptureScreen(Image& out);
  bool Capture(const Camera& camera, Image& out);

 private:
  struct SceneDraw {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    engine::Matrix4x4 matrix;
    engine::Ref<Camera> camera;  // drawn only by this one, unless everyCamera
    bool everyCamera = true;
    int layer = 0;
    int properties = -1;  // index into blocks_, or none
  };
  struct Pass {
    engine::Matrix4x4 viewProj;
    engine::Vector2 size;
    engine::Rect viewport;
  };
  struct GlState {
    uint32_t program = 0;
    int blend = -1, cull = -1, depthTest = -1, depthWrite = -1;
  };

  void RenderCamera(Camera& camera);
  void RunBlits();
  bool BindTarget(RenderTexture& target);
  void Run(const CommandBuffer& buffer, const Pass& pass);
  void Draw(Mesh& mesh, const engine::Matrix4x4& matrix, Material& material, const Pass& pass,
            const MaterialPropertyBlock* properties = nullptr);
  void ApplyState(const RenderState& state);
  void ClearViewport(const engine::Rect& r, bool color, bool depth, engine::Color background);
  bool ReadBack(RenderTexture& target, const engine::Rect& r, Image& out);
  void PaceFrame();
  const float* FindGlobal(const std::string& name) const;
  // The global float `u` reads, found by name once per renderer and set of globals.
  const float* GlobalFor(const ShaderProgram::Uniform& u) const;

  int width_;
  int height_;
  std::shared_ptr<GlDevice> device_;
  std::string unavailableReason_;
  std::shared_ptr<RenderTexture> screen_;
  ShaderRegistry shaders_;
  std::vector<std::pair<std::string, float>> globals_;  // only ever added to
  std::vector<SceneDraw> frameDraws_;
  // Copies of this frame's property blocks, reused from frame to frame: copying into a block
  // that held the same names last frame allocates nothing.
  std::vector<MaterialPropertyBlock> blocks_;
  size_t blocksUsed_ = 0;
  std::vector<LightmapData> lightmaps_;
  std::vector<std::pair<std::shared_ptr<Texture>, std::shared_ptr<RenderTexture>>> blits_;
  std::shared_ptr<Mesh> blitQuad_;
  std::shared_ptr<Material> blitMaterial_;
  struct Overlay {
    std::shared_ptr<CommandBuffer> buffer;
    int order = 0;
  };
  std::vector<Overlay> overlays_;  // sorted by order, stable
  std::vector<Camera*> cameras_;   // this frame's, reused each frame
  GlState gl_;
  int drawCount_ = 0;
  void* frameFence_ = nullptr;  // GLsync of the last frame drawn, waited for after the next
  engine::Subscription frameHook_;
};

}  // namespace render
