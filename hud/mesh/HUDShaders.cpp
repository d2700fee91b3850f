/*
 * Builds the HUD's shaders from GLSL text and registers them by name. They share one vertex rule,
 * HUDClipPosition, and differ in the uv transform and in where the fragment's alpha comes from.
 * FindHUDShader registers the whole set when the current renderer lacks it.
 */
#include "hud/mesh/HUDShaders.h"

#include "platform/render/Renderer.h"
#include "platform/render/Shader.h"

namespace korvo {

// aUV3.x is the table entry plus one, so 0 marks a quad of its own: 1501 means entry 1500, texel
// (476, 1). The offset is added after projection, and the divide by clip.w then shrinks it with
// distance: with _HUDRefDepth 6.5 and a screen 1920 wide, 192 pixels move a corner 0.2 in
// normalized coordinates, 192 pixels in full, at w 6.5, and half that at w 13. _ReverseY mirrors
// corners about the anchor without moving the anchor.
const char* const kHUDVertexInclude = R"(
uniform float _ReverseY;
uniform float _HUDRefDepth;
uniform highp sampler2D _HUDAnchors;
uniform vec4 _HUDCameraScale;
out vec2 vUV;
out vec4 vColor;
vec4 HUDClipPosition() {
  vec3 anchor = aPosition;
  vec2 offset = aUV1;
  if (aUV3.x > 0.5) {
    // Rows of 1024 texels (kHUDAnchorRowTexels); the same products, in the same order, as the
    // CPU's rule for a quad of its own.
    int entry = int(aUV3.x) - 1;
    vec4 a = texelFetch(_HUDAnchors, ivec2(entry % 1024, entry / 1024), 0);
    vec2 k = _HUDCameraScale.xy * a.w;
    anchor = a.xyz;
    offset = aUV2 + k * aUV1;
  }
  vec4 clip = uViewProj * uModel * vec4(anchor, 1.0);
  clip.xy += offset * (2.0 / uScreenSize) * _HUDRefDepth * vec2(1.0, _ReverseY);
  return clip;
}
)";

namespace {

constexpr const char* kSpriteVertexMain = R"(
void main() {
  gl_Position = HUDClipPosition();
  vUV = aUV0;
  vColor = aColor;
}
)";

// The font's texture may be offset and scaled by its material.
constexpr const char* kFontVertexMain = R"(
void main() {
  gl_Position = HUDClipPosition();
  vUV = aUV0 * uMainTexTransform.xy + uMainTexTransform.zw;
  vColor = aColor;
}
)";

constexpr const char* kSpriteFragment = R"(
uniform sampler2D _MainTex;
uniform sampler2D _MainAlpha;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec4 c = texture(_MainTex, vUV);
#ifdef MAIN_ALPHA_ON
  c.a = texture(_MainAlpha, vUV).a;
#endif
  fragColor = c * vColor;
}
)";

// The second texture's alpha replaces the first's; the vertex alpha still multiplies the result.
constexpr const char* kMainAlphaFragment = R"(
uniform sampler2D _MainTex;
uniform sampler2D _MainAlpha;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec4 c = texture(_MainTex, vUV);
  c.a = texture(_MainAlpha, vUV).a;
  fragColor = c * vColor;
}
)";

// Only the texture's alpha is used, so the glyph's colour comes wholly from the vertices.
constexpr const char* kFontFragment = R"(
uniform sampler2D _MainTex;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = vec4(vColor.rgb, vColor.a * texture(_MainTex, vUV).a);
}
)";

render::ShaderSource Source(const char* vertexMain, const char* fragment) {
  render::ShaderSource s;
  // The shared part goes first: each main calls its function and writes the outputs it declares.
  s.vertex = std::string(kHUDVertexInclude) + vertexMain;
  s.fragment = fragment;
  // Culling stays off because a negative _ReverseY flips the quads' winding.
  s.state = render::RenderState{render::BlendMode::Alpha, false, false, render::CullMode::Off};
  s.defaults = {{"_ReverseY", {1, 0, 0, 0}},
                {"_HUDRefDepth", {6.5f, 0, 0, 0}},
                {kHUDCameraScale, {1, 1, 0, 0}}};
  return s;
}

}  // namespace

void RegisterHUDShaders(render::ShaderRegistry& registry) {
  registry.Register(kHUDSpriteShader, Source(kSpriteVertexMain, kSpriteFragment));
  registry.Register(kHUDFontShader, Source(kFontVertexMain, kFontFragment));
  registry.Register(kAtlasColoredShader, Source(kSpriteVertexMain, kSpriteFragment));
  registry.Register(kAtlasMainAlphaShader, Source(kSpriteVertexMain, kMainAlphaFragment));
}

std::shared_ptr<render::Shader> FindHUDShader(const std::string& name) {
  render::ShaderRegistry& registry = render::Renderer::Current().shaders();
  // One name stands for the set, since all are registered together.
  if (!registry.Has(kHUDSpriteShader)) RegisterHUDShaders(registry);
  return registry.Find(name);
}

}  // namespace korvo
