// Sections:
//   state, textures       the HUD state slot, the camera, font and atlas texture lookup
//   quads                 pushing and erasing quads
//   UpdateLogic, order    the update, and a new draw order by index lists (BeginOrder, EndOrder)
//   FillVertex            the full refill from the quads
//   anchor table          the anchors' texels, rewritten when anchors moved
//   UpdateMesh            handing the arrays and the index list to the engine mesh
//   materials, clearing   atlas textures on the material, emptying and releasing

#include "hud/mesh/HUDMesh.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/GameResource.h"
#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDShaders.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/Package.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Application.h"
#include "platform/engine/Context.h"
#include "platform/render/Camera.h"
#include "platform/render/DataTexture.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "platform/text/Font.h"

namespace korvo {

namespace {

constexpr const char* kMainAlpha = "_MainAlpha";
constexpr const char* kReverseY = "_ReverseY";
constexpr const char* kMainAlphaKeyword = "MAIN_ALPHA_ON";
constexpr const char* kAtlasMain = "HUD/Atlas/ui_main.png";
constexpr const char* kAtlasAlpha = "HUD/Atlas/ui_main_alpha.png";

std::shared_ptr<render::Texture2D> LoadTexture(const std::string& path) {
  auto decoded =
      GameResource::LoadRes<assets::Texture2D>(path, MatchMode::Other, GameResource::kMainPackage);
  if (!decoded) return nullptr;
  auto t = render::Texture2D::FromAsset(*decoded);
  t->SetName(path);
  return t;
}

// The two textures an atlas draws from: the shared "HUD/Atlas/ui_main.png" and its alpha,
// unless the package holds an image named after the atlas's own texture (then that image and
// its alpha image, so its sprites are not cut from the shared one).
struct TexturePaths {
  std::string main, alpha;
};

bool IsMainTextureName(const std::string& name) {
  return name.empty() || name == "ui_main" || name == "ui_main.png" || name == kAtlasMain ||
         name == "HUD/Atlas/ui_main";
}

bool PackageHolds(const std::string& path) {
  const assets::Package* pkg = assets::AssetSystem::TryGetPackage(GameResource::kMainPackage);
  return pkg && pkg->CheckLocationValid(GameResource::ResPath(path, MatchMode::Other));
}

TexturePaths TexturePathsFor(const UITexAtlas& atlas) {
  if (IsMainTextureName(atlas.m_szTexName)) return {kAtlasMain, kAtlasAlpha};
  std::string base = atlas.m_szTexName;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
    base.resize(base.size() - 4);
  if (base.find('/') == std::string::npos) base = "HUD/Atlas/" + base;
  if (!PackageHolds(base + ".png")) return {kAtlasMain, kAtlasAlpha};
  return {base + ".png", base + "_alpha.png"};
}

bool RunningInWindowsEditor() {
  return engine::Application::platform() == engine::Platform::WindowsEditor;
}

}  // namespace

HUDState& HUDMesh::State() {
  return engine::Context::Current().Slot<HUDState>();
}

HUDMesh::HUDMesh() : m_pState(&State()), mSlotLayout(++m_pState->slotLayouts) {}

HUDMesh::~HUDMesh() {
  // Quads outlive meshes (they belong to the pool): none may keep pointing at this one. Slots
  // past the live count may still name quads that moved on to other meshes since.
  if (!m_SpriteVertex.buffer) return;
  for (HUDVertex* v : *m_SpriteVertex.buffer)
    if (v && v->hudMesh == this) v->hudMesh = nullptr;
}

void HUDMesh::ReleaseQuads(BetterList<HUDVertex*>& quads) {
  for (int i = quads.size - 1; i >= 0; --i) {
    HUDVertex* v = quads[i];
    if (!v) continue;
    // The quad must leave its mesh before it goes back to the pool; otherwise the mesh would keep
    // a slot pointing at a quad that may be handed out again.
    if (v->hudMesh) v->hudMesh->EraseHUDVertex(v);
    v->hudMesh = nullptr;
    HUDVertex::ReleaseVertex(v);
    quads[i] = nullptr;
  }
  quads.Clear();
}

void HUDMesh::OnEnterGame() {
  State().enterGame = true;
  GetHUDMainCamera();
}

void HUDMesh::OnLeaveGame() {
  HUDState& state = State();
  state.enterGame = false;
  state.mainCamera = nullptr;
}

render::Camera* HUDMesh::GetHUDMainCamera() {
  HUDState& state = State();
  if (!state.mainCamera && state.enterGame) {
    render::Camera* cam = render::Camera::main();
    if (cam && cam->Object().tag() == render::Camera::kMainCameraTag) state.mainCamera = cam;
  }
  return state.mainCamera.Get();
}

void HUDMesh::SetReverseY(render::Material& mat) {
  mat.SetFloat(kReverseY,
               engine::Application::platform() == engine::Platform::IPhone ? -1.0f : 1.0f);
}

void HUDMesh::SetAtlasID(int nAtlasID) {
  // Compared before the id is overwritten: going from atlas 3 to atlas 5 must re-arm the query, or
  // QueryTexture would return at once and atlas 5 would not be loaded. Setting the same id again
  // leaves the flag alone.
  if (mAtlasID != 0 && nAtlasID != 0 && nAtlasID != mAtlasID) m_bQueryTexture = false;
  mAtlasID = nAtlasID;
  if (!m_mat) {
    m_mat = std::make_shared<render::Material>(FindHUDShader(kHUDSpriteShader));
    // The keyword makes the sprite shader take its alpha from the separate _MainAlpha texture; in
    // the Windows editor the main texture's own alpha is used.
    if (!RunningInWindowsEditor()) m_mat->EnableKeyword(kMainAlphaKeyword);
  }
  if (nAtlasID != 0) QueryTexture();
}

void HUDMesh::SetFont(text::Font* font) {
  // A material that exists already is kept together with its shader, so a mesh has to be released
  // before it can change between sprite and font use.
  if (!m_mat) m_mat = std::make_shared<render::Material>(FindHUDShader(kHUDFontShader));
  mFont = font;
  if (font) {
    CopyFontMaterial(*font);
    SetReverseY(*m_mat);
  }
}

std::shared_ptr<render::Texture> HUDMesh::FontTexture(text::Font& font) {
  std::vector<HUDState::FontTexture>& textures = State().fontTextures;
  auto it = std::find_if(textures.begin(), textures.end(),
                         [&](const HUDState::FontTexture& e) { return e.font.Get() == &font; });
  if (it == textures.end()) {
    // Entries of destroyed fonts make room first.
    std::erase_if(textures, [](const HUDState::FontTexture& e) { return !e.font; });
    textures.push_back({&font, nullptr, {}, 0});
    it = textures.end() - 1;
  }
  const text::GlyphAtlas& atlas = font.atlas();
  if (!it->texture) {
    it->texture = std::make_shared<render::Texture2D>(atlas.width(), atlas.height(),
                                                      render::TextureFormat::Alpha8);
    it->texture->SetName(font.name());
  }
  if (it->version != atlas.version()) {
    // The atlas keeps its bottom row first, a texture its top row first.
    const size_t w = static_cast<size_t>(atlas.width()), h = static_cast<size_t>(atlas.height());
    it->rows.resize(w * h);
    for (size_t row = 0; row < h; ++row)
      std::copy_n(atlas.pixels().begin() + static_cast<std::ptrdiff_t>((h - 1 - row) * w), w,
                  it->rows.begin() + static_cast<std::ptrdiff_t>(row * w));
    it->texture->UpdateFrom(it->rows, atlas.width(), atlas.height(), render::TextureFormat::Alpha8,
                            atlas.version());
    it->version = atlas.version();
  }
  return it->texture;
}

void HUDMesh::CopyFontMaterial(text::Font& font) {
  m_mat->SetMainTexture(FontTexture(font));
  m_mat->mainTextureOffset = {0, 0};
  m_mat->mainTextureScale = {1, 1};
}

void HUDMesh::PushHUDVertex(HUDVertex* v) {
  mDirty = true;
  // The slot is taken before Add raises the size, so it is the index the quad is about to get.
  // EraseHUDVertex and MoveQuad use it to find the quad without a search.
  v->m_hudVertexIndex = m_SpriteVertex.size;
  m_SpriteVertex.Add(v);
  if (!m_bQueryTexture) QueryTexture();
}

void HUDMesh::EraseHUDVertex(HUDVertex* v) {
  const int n = m_SpriteVertex.size;
  const int slot = v->m_hudVertexIndex;
  bool erased = false;
  // The remembered slot is only a hint, accepted when the quad found there has the same ID;
  // otherwise the list is searched from the end. The slot is nulled and not removed, so the
  // indexes of the other quads stay valid until the next rebuild. A quad that is not in this mesh
  // changes nothing.
  if (slot >= 0 && slot < n && m_SpriteVertex[slot] && m_SpriteVertex[slot]->ID() == v->ID()) {
    m_SpriteVertex[slot] = nullptr;
    erased = true;
  } else {
    for (int i = n - 1; i >= 0; --i) {
      if (m_SpriteVertex[i] && m_SpriteVertex[i]->ID() == v->ID()) {
        m_SpriteVertex[i] = nullptr;
        erased = true;
        break;
      }
    }
  }
  if (erased) {
    mDirty = true;
    mHaveNullVertex = true;
  }
}

void HUDMesh::UpdateLogic() {
  const bool tableWritten = mAnchorTableWritten;
  mAnchorTableWritten = false;
  if (!mDirty) {
    if (mAnchorsMoved) {
      mAnchorsMoved = false;
      WriteAnchorTable(tableWritten);
      if (!mMoved) OnLoadHudAtlas();
    }
    if (mMoved) UpdateMoved();
    return;
  }
  mDirty = false;
  mMoved = false;
  mAnchorsMoved = false;
  mSlotLayout = ++m_pState->slotLayouts;
  if (mOwnOrder) RestoreSlotOrder();  // before erased slots close up
  if (mHaveNullVertex) {
    mHaveNullVertex = false;
    m_SpriteVertex.ClearNullItem();
  }
  UpdateMesh();
  OnLoadHudAtlas();
  m_nOldSpriteNumb = m_SpriteVertex.size;
}

bool HUDMesh::BeginOrder() {
  mOrdering = false;
  if (mDirty || !m_Mesh || m_SpriteVertex.size == 0) return false;
  // Exactly the live quads' indices; a steady mesh's two lists keep their size, so nothing is
  // allocated or cleared here.
  mOrder.resize(static_cast<size_t>(m_SpriteVertex.size) * 6);
  mOrderQuads = 0;
  mOrdering = true;
  return true;
}

bool HUDMesh::EndOrder() {
  if (!mOrdering) return false;
  mOrdering = false;
  if (mOrderQuads != m_SpriteVertex.size) return false;
  // Every index names a vertex of a live slot (OrderQuad and OrderRun check the slots).
  m_Mesh->SwapIndices(mOrder, static_cast<uint32_t>(mOrderQuads) * 4);
  mOwnOrder = mOrderSent = true;
  return true;
}

// The slots take the draw order of the last reorder (quads pushed since follow as they are), so
// the plain index list draws them as that order did.
HUDVertex* HUDMesh::DrawnQuad(int k) const {
  const int slot = mOwnOrder && k < mOrderQuads ? static_cast<int>(m_Mesh->index(k * 6) / 4) : k;
  return (*m_SpriteVertex.buffer)[static_cast<size_t>(slot)];
}

void HUDMesh::RestoreSlotOrder() {
  mOwnOrder = false;
  const int ordered = std::min(mOrderQuads, m_SpriteVertex.size);
  if (ordered == 0) return;
  mSlotScratch.PreAllocate(m_SpriteVertex.Capacity());
  HUDVertex** slots = m_SpriteVertex.buffer->data();
  HUDVertex** scratch = mSlotScratch.buffer->data();
  const std::vector<uint32_t>& order = m_Mesh->indices();
  if (order.size() < static_cast<size_t>(ordered) * 6) return;
  const uint32_t* idx = order.data();
  for (int k = 0; k < ordered; ++k) scratch[k] = slots[idx[static_cast<size_t>(k) * 6] / 4];
  std::copy_n(scratch, ordered, slots);
}

namespace {

// Where a quad's four uvs and four colours start; each set lies in vertex order, without gaps,
// so a refill copies it as one block. The quad is not standard-layout (its free-list flag is
// private), where offsetof is conditionally supported; GCC and Clang support it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kUvBlock = offsetof(HUDVertex, uvRU);
constexpr size_t kColourBlock = offsetof(HUDVertex, clrRD);
static_assert(offsetof(HUDVertex, uvRD) == kUvBlock + sizeof(engine::Vector2) &&
              offsetof(HUDVertex, uvLD) == kUvBlock + 2 * sizeof(engine::Vector2) &&
              offsetof(HUDVertex, uvLU) == kUvBlock + 3 * sizeof(engine::Vector2));
static_assert(offsetof(HUDVertex, clrRU) == kColourBlock + sizeof(engine::Color32) &&
              offsetof(HUDVertex, clrLU) == kColourBlock + 2 * sizeof(engine::Color32) &&
              offsetof(HUDVertex, clrLD) == kColourBlock + 3 * sizeof(engine::Color32));
#pragma GCC diagnostic pop
static_assert(std::is_trivially_copyable_v<HUDVertex>);

}  // namespace

void HUDMesh::FillVertex() {
  const int quads = m_SpriteVertex.size;
  const int n = quads * 4;
  mVerts.CleanPreWrite(n);
  mOffset.CleanPreWrite(n);
  mUvs.CleanPreWrite(n);
  mCols.CleanPreWrite(n);
  const int capacity = mVerts.Capacity();
  // Sized like the arrays (they never shrink), so a steady mesh allocates nothing here.
  mAnchorEntries.PreAllocate(capacity / 4);
  if (mAnchorChannels) {
    mMoves.CleanPreWrite(capacity);
    mAnchorRefs.CleanPreWrite(capacity);
  }
  engine::Vector3* pos = mVerts.buffer->data();
  engine::Vector2* off = mOffset.buffer->data();
  engine::Vector2* uv = mUvs.buffer->data();
  engine::Color32* col = mCols.buffer->data();
  // Members the loop changes are kept in locals: the colour stores (bytes) could alias any of
  // them, which would reload them from memory on every quad.
  bool channels = mAnchorChannels;
  engine::Vector2* moves = channels ? mMoves.buffer->data() : nullptr;
  engine::Vector2* refs = channels ? mAnchorRefs.buffer->data() : nullptr;
  const HUDAnchor** entries = mAnchorEntries.buffer ? mAnchorEntries.buffer->data() : nullptr;
  int entryCount = 0;
  const HUDAnchor* lastAnchor = nullptr;
  const float sx = m_pState->cameraScaleX, sy = m_pState->cameraScaleY;
  HUDVertex* const* quad = m_SpriteVertex.buffer ? m_SpriteVertex.buffer->data() : nullptr;
  // Quads lie where the pool put them, which after a reorder is not slot order: the loads of a
  // few quads ahead are started early so the misses overlap.
  constexpr int kAhead = 20;
  for (int i = 0; i < quads; ++i) {
    if (i + kAhead < quads) {
      // The two lines a quad's refill reads (HUDVertex).
      const char* ahead = reinterpret_cast<const char*>(quad[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    HUDVertex& q = *quad[i];
    const int b = i * 4;
    // The quad keeps its uvs and colours in vertex order: each goes over as one block, read
    // from the quad's bytes.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&q);
    std::memcpy(uv + b, bytes + kUvBlock, 4 * sizeof(engine::Vector2));
    std::memcpy(col + b, bytes + kColourBlock, 4 * sizeof(engine::Color32));
    // Unchanged slots leave the quad's cache line clean.
    if (q.m_hudVertexIndex != i) q.m_hudVertexIndex = i;
    const bool onTable =
        q.anchor && (q.anchor == lastAnchor || entryCount < kMaxAnchorEntries) && entries;
    if (onTable) {
      if (!channels) {
        // Slots before the first anchored quad hang on none.
        channels = mAnchorChannels = true;
        mMoves.CleanPreWrite(capacity);
        mAnchorRefs.CleanPreWrite(capacity);
        moves = mMoves.buffer->data();
        refs = mAnchorRefs.buffer->data();
        std::fill(moves, moves + b, engine::Vector2{});
        std::fill(refs, refs + b, engine::Vector2{});
      }
      if (q.anchor != lastAnchor) {
        lastAnchor = q.anchor;
        entries[entryCount++] = q.anchor;
      }
      const engine::Vector2 ref{static_cast<float>(entryCount), 0};
      const float ox = q.Offset.x, oy = q.Offset.y;
      pos[b] = pos[b + 1] = pos[b + 2] = pos[b + 3] = engine::Vector3{};
      off[b] = {q.vecRU.x + ox, q.vecRU.y + oy};
      off[b + 1] = {q.vecRD.x + ox, q.vecRD.y + oy};
      off[b + 2] = {q.vecLD.x + ox, q.vecLD.y + oy};
      off[b + 3] = {q.vecLU.x + ox, q.vecLU.y + oy};
      moves[b] = moves[b + 1] = moves[b + 2] = moves[b + 3] = q.Move;
      refs[b] = refs[b + 1] = refs[b + 2] = refs[b + 3] = ref;
    } else {
      WriteAnchor(q, i, pos, off, sx, sy);
      if (channels) {
        moves[b] = moves[b + 1] = moves[b + 2] = moves[b + 3] = engine::Vector2{};
        refs[b] = refs[b + 1] = refs[b + 2] = refs[b + 3] = engine::Vector2{};
      }
    }
  }
  mAnchorEntries.size = entryCount;
  mHasAnchors = entryCount > 0;
  mVerts.size = mOffset.size = mUvs.size = mCols.size = n;
  if (mAnchorChannels) mMoves.size = mAnchorRefs.size = n;
}

namespace {

bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

}  // namespace

// One texel per entry, read from the anchors themselves (a few bytes per owner, no vertex); the
// material takes the table and, when they changed, the camera scales.
engine::Vector4* HUDMesh::AnchorTexels() {
  if (!mAnchorTable || mAnchorTable->capacity() < mAnchorEntries.size) return nullptr;
  return mAnchorTable->texels();
}

void HUDMesh::WriteAnchorTable(bool written) {
  const int count = mAnchorEntries.size;
  if (count == 0) return;
  if (!mAnchorTable) {
    mAnchorTable = std::make_shared<render::DataTexture>(kHUDAnchorRowTexels);
    mAnchorTable->SetName("hud_anchors");
    written = false;
  }
  if (mAnchorTable->capacity() < count) written = false;
  mAnchorTable->Reserve(count);
  engine::Vector4* texel = mAnchorTable->texels();
  const HUDAnchor* const* entries = mAnchorEntries.buffer->data();
  // The anchors lie in their owners, apart from each other: they are fetched a few entries ahead.
  constexpr int kAhead = 8;
  for (int k = 0; !written && k < count; ++k) {
    if (k + kAhead < count) __builtin_prefetch(entries[k + kAhead]);
    const HUDAnchor& a = *entries[k];
    texel[k] = {a.WorldPos.x, a.WorldPos.y, a.WorldPos.z, a.Scale};
  }
  mAnchorTable->Apply(count);
  if (!m_mat) return;
  const std::shared_ptr<render::Texture>* bound = m_mat->FindTexture(kHUDAnchorTable);
  if (!bound || bound->get() != mAnchorTable.get())
    m_mat->SetTexture(kHUDAnchorTable, mAnchorTable);
  const float sx = m_pState->cameraScaleX, sy = m_pState->cameraScaleY;
  if (!SameBits(sx, mAnchoredScaleX) || !SameBits(sy, mAnchoredScaleY) ||
      !m_mat->FindVector(kHUDCameraScale)) {
    m_mat->SetVector(kHUDCameraScale, {sx, sy, 0, 0});
    mAnchoredScaleX = sx;
    mAnchoredScaleY = sy;
  }
}

// Only own quads' anchors and scales changed, already written by MoveQuad: the engine mesh takes
// the two moved channels.
void HUDMesh::UpdateMoved() {
  mMoved = false;
  if (m_Mesh) {
    m_Mesh->ShareVertices(mVerts.buffer);
    m_Mesh->ShareUVs(1, mOffset.buffer);
  }
  OnLoadHudAtlas();
}

void HUDMesh::UpdateMesh() {
  const int oldCapacity = mVerts.size;
  FillVertex();
  const int n = mVerts.size;
  const int c = mVerts.Capacity();
  mVerts.size = mOffset.size = mUvs.size = mCols.size = c;
  if (mAnchorChannels) mMoves.size = mAnchorRefs.size = c;

  const bool capacityChanged = c != oldCapacity;
  // Up to kShortIndexQuads quads draw from the one shared 16-bit list; larger meshes keep their
  // own 32-bit list.
  const bool shortIndices = c / 4 <= kShortIndexQuads;
  if (capacityChanged && !shortIndices) {
    mIndices.CleanPreWrite(n / 4 * 6);
    int32_t* idx = mIndices.buffer->data();
    int w = 0;
    for (int b = 0; b < n; b += 4) {
      idx[w++] = b;
      idx[w++] = b + 1;
      idx[w++] = b + 2;
      idx[w++] = b + 2;
      idx[w++] = b + 3;
      idx[w++] = b;
    }
    const int cap = mIndices.Capacity();
    while (w + 6 <= cap) {
      for (int k = 0; k < 6; ++k) idx[w++] = n - 1;
    }
    mIndices.size = w;
  }

  // The engine mesh keeps the triangles it was given: they go again only when they changed or
  // the mesh was emptied.
  // A reorder's list goes back to the plain one: the slots now hold that order.
  bool sendIndices = capacityChanged || mOrderSent;
  mOrderSent = false;
  if (!m_Mesh) {
    m_Mesh = std::make_shared<render::Mesh>("hud_mesh");
    m_Mesh->MarkDynamic();
    sendIndices = true;
  } else if (capacityChanged || m_Mesh->vertexCount() != c) {
    m_Mesh->Clear();
    sendIndices = true;
  }
  // The engine mesh reads the whole backing arrays themselves: no copy per rebuild.
  m_Mesh->ShareVertices(mVerts.buffer);
  m_Mesh->ShareUVs(0, mUvs.buffer);
  m_Mesh->ShareUVs(1, mOffset.buffer);
  m_Mesh->ShareColors(mCols.buffer);
  if (mAnchorChannels) {
    m_Mesh->ShareUVs(2, mMoves.buffer);
    m_Mesh->ShareUVs(3, mAnchorRefs.buffer);
  }
  if (sendIndices && shortIndices)
    m_Mesh->ShareIndices(QuadIndices(), static_cast<size_t>(c / 4 * 6));
  else if (sendIndices && mIndices.buffer)
    m_Mesh->SetTriangles(
        std::span<const int32_t>(mIndices.buffer->data(), mIndices.buffer->size()));
  // Only the live quads go to the GPU and are drawn; the slots past them keep what they held.
  m_Mesh->SetUploadVertexCount(n);
  m_Mesh->SetDrawIndexCount(n / 4 * 6);
  WriteAnchorTable();
}

std::shared_ptr<const std::vector<uint16_t>> HUDMesh::QuadIndices() {
  struct List {
    std::shared_ptr<const std::vector<uint16_t>> indices;
  };
  List& list = engine::Context::Current().Slot<List>();
  if (!list.indices) {
    auto indices = std::make_shared<std::vector<uint16_t>>(size_t{kShortIndexQuads} * 6);
    uint16_t* idx = indices->data();
    for (int q = 0; q < kShortIndexQuads; ++q) {
      const auto b = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {b,
                                static_cast<uint16_t>(b + 1),
                                static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 2),
                                static_cast<uint16_t>(b + 3),
                                b};
      std::copy_n(quad, 6, idx + q * 6);
    }
    list.indices = std::move(indices);
  }
  return list.indices;
}

void HUDMesh::QueryTexture() {
  if (m_bQueryTexture || mAtlasID == 0) return;
  m_bQueryTexture = true;
  UITexAtlas* atlas = CAtlasMng::instance().GetAtlasByID(mAtlasID);
  if (!atlas) return;
  if (!atlas->m_material || !atlas->m_material->mainTexture()) {
    if (!atlas->m_material) {
      atlas->m_material = std::make_shared<render::Material>(FindHUDShader(atlas->m_szShaderName));
      atlas->m_material->SetName(atlas->m_szAtlasName);
    }
    render::Material& mat = *atlas->m_material;
    if (!mat.mainTexture()) {
      auto placeholder = std::make_shared<render::Texture2D>(1, 1);
      placeholder->SetPixel(0, 0, {0, 0, 0, 0});
      placeholder->Apply();
      mat.SetMainTexture(placeholder);
      if (atlas->m_szShaderName == kAtlasMainAlphaShader) mat.SetTexture(kMainAlpha, placeholder);
    }
    const TexturePaths paths = TexturePathsFor(*atlas);
    // An own image without an alpha image of its own is its own alpha (OnLoadHudAtlas).
    atlas->m_MainAlpha = paths.alpha == kAtlasAlpha || PackageHolds(paths.alpha)
                             ? LoadTexture(paths.alpha)
                             : nullptr;
    mat.SetTexture(kMainAlpha, atlas->m_MainAlpha);
    // Without the shared image the placeholder stays; replaced textures go with their last
    // reference.
    if (auto main = LoadTexture(paths.main)) mat.SetMainTexture(std::move(main));
  }
  OnLoadHudAtlas();
}

// Copies the current textures into this mesh's own material, which is separate from the atlas's.
// UpdateLogic calls it after each change, so a font mesh also picks up glyphs added to the atlas
// since the last update. Atlas id 0 selects the font branch.
void HUDMesh::OnLoadHudAtlas() {
  if (!m_mat) return;
  if (mAtlasID != 0) {
    const UITexAtlas* atlas = CAtlasMng::instance().GetAtlasByID(mAtlasID);
    if (!atlas) return;
    m_mat->SetMainTexture(atlas->mainTexture());
    m_mat->SetTexture(kMainAlpha, atlas->MainAlphaTexture());
  } else if (text::Font* font = mFont.Get()) {
    CopyFontMaterial(*font);
  }
  SetReverseY(*m_mat);
}

void HUDMesh::FastClearVertex() {
  m_SpriteVertex.Clear();
  mAnchorEntries.size = 0;  // their owners may go before the refill
  mHasAnchors = false;
  mOwnOrder = mOrdering = false;
  mHaveNullVertex = false;
  mDirty = true;
}

void HUDMesh::CleanAllVertex() {
  FastClearVertex();
  // Makes the next push query the atlas again.
  m_bQueryTexture = false;
}

// The vertex arrays, the atlas id and the font stay; HUDRender::Release resets the last two.
// SetAtlasID or SetFont must run again to create a material before the mesh is drawn.
void HUDMesh::Release() {
  CleanAllVertex();
  m_Mesh.reset();
  m_mat.reset();
}

}  // namespace korvo
