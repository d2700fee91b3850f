#pragma once
// The HUD's shaders, GLSL ES 3.00, registered by name in the renderer's shader registry.
//
// Every one places its vertices by the HUD vertex rule (one shared include): the position is
// the quad's world anchor, the second uv channel the corner's offset from it in HUD pixels
// (x right, y up, times `_ReverseY`), scaled so that a quad has its pixel size at the
// reference depth `_HUDRefDepth` (a global float; the settings' near distance, 6.5 when unset)
// and shrinks with perspective beyond it. A vertex whose fourth uv channel is k + 1 (k >= 0)
// hangs on entry k of the mesh's anchor table instead (`_HUDAnchors`, rows of
// kHUDAnchorRowTexels texels: world position and scale): its second uv channel is then the
// unscaled corner, its third the shadow move, and its offset the move plus the corner times
// `_HUDCameraScale` times the entry's scale, as the CPU writes it for a quad of its own. Blending
// on, no depth, no culling: shadows and outlines sit before their glyph in one mesh and must draw
// in index order.
//
//   "Unlit/HUDSprite"   _MainTex times the vertex colour; with MAIN_ALPHA_ON the alpha comes
//                       from _MainAlpha (the atlas's alpha image, the alpha in every channel;
//                       or the main texture itself when an atlas has no alpha image)
//   "Unlit/HUDFont"     vertex colour times the glyph coverage of _MainTex (its alpha)
//   "Unlit/Transparent Colored", "Unlit/Transparent Colored MainAlpha"
//                       the atlas materials' shaders: the sprite shader without and with its
//                       alpha image

#include <memory>
#include <string>

namespace render {
class Shader;
class ShaderRegistry;
}  // namespace render

namespace korvo {

inline constexpr const char* kHUDSpriteShader = "Unlit/HUDSprite";
inline constexpr const char* kHUDFontShader = "Unlit/HUDFont";
inline constexpr const char* kAtlasColoredShader = "Unlit/Transparent Colored";
inline constexpr const char* kAtlasMainAlphaShader = "Unlit/Transparent Colored MainAlpha";

// The anchor table's texture and row width, and the camera scales (x, y) it is read with.
inline constexpr const char* kHUDAnchorTable = "_HUDAnchors";
inline constexpr int kHUDAnchorRowTexels = 1024;
inline constexpr const char* kHUDCameraScale = "_HUDCameraScale";

// The HUD vertex rule, included at the top of every HUD vertex stage.
extern const char* const kHUDVertexInclude;

// Registers the HUD shaders in `registry` (again replaces them).
void RegisterHUDShaders(render::ShaderRegistry& registry);
// The named shader from the current renderer's registry, registering the HUD shaders there
// first when they are missing. Null (and an error line) for an unknown name.
std::shared_ptr<render::Shader> FindHUDShader(const std::string& name);

}  // namespace korvo
