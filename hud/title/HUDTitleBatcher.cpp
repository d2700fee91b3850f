#include "hud/title/HUDTitleBatcher.h"

#include <algorithm>
#include <cmath>

#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "hud/title/HUDTitleInfo.h"
#include "platform/engine/Transform.h"

namespace korvo {

void HUDTitleBatcher::PushTitle(HUDTitleInfo* title) {
  title->m_nBatcherIndex = m_ValidTitles.size;
  title->m_pBatcher = this;
  title->m_pHudRender = &m_MeshRender;
  m_ValidTitles.Add(title);
  m_bNeedSort = true;
  runsValid_ = false;
}

void HUDTitleBatcher::SwitchPushTitle(HUDTitleInfo* title) {
  PushTitle(title);
  InitTitleHUDMesh(title);
}

void HUDTitleBatcher::EraseTitle(HUDTitleInfo* title) {
  title->EraseSpriteFromMesh();
  const int i = title->m_nBatcherIndex;
  if (i >= 0 && i < m_ValidTitles.size && m_ValidTitles[i] == title) {
    m_ValidTitles[i] = nullptr;
  } else {
    for (int k = m_ValidTitles.size - 1; k >= 0; --k) {
      if (m_ValidTitles[k] == title) {
        m_ValidTitles[k] = nullptr;
        break;
      }
    }
  }
  if (title->m_pBatcher == this) {
    title->m_pBatcher = nullptr;
    title->m_pHudRender = nullptr;
  }
  m_bHaveNullTitle = true;
  runsValid_ = false;
}

int HUDTitleBatcher::TitleCount() const {
  int n = 0;
  for (int i = 0; i < m_ValidTitles.size; ++i) n += m_ValidTitles[i] != nullptr;
  return n;
}

bool HUDTitleBatcher::Holds(const HUDTitleInfo* title) const {
  for (int i = 0; i < m_ValidTitles.size; ++i)
    if (m_ValidTitles[i] == title) return true;
  return false;
}

void HUDTitleBatcher::InitTitleHUDMesh(HUDTitleInfo* title) {
  if (title->m_bInitHUDMesh || title->m_bNeedHide) return;
  PushQuads(title, false);
}

void HUDTitleBatcher::PushQuads(HUDTitleInfo* title, bool all) {
  title->m_bInitHUDMesh = true;
  // A title's quads mostly share a few atlases: the last mesh found serves the next quad of the
  // same atlas (meshes are only added while quads go in, so it stays the right one).
  int lastAtlas = 0;
  HUDMesh* last = nullptr;
  for (int i = 0; i < title->m_aSprite.size; ++i) {
    HUDVertex* v = title->m_aSprite[i];
    if (!all && v->hudMesh) continue;
    HUDMesh* mesh = last && v->AtlasID == lastAtlas ? last
                    : v->AtlasID == 0 ? m_MeshRender.FontMesh(HUDTitleBase::GetHUDTitleFont())
                                      : m_MeshRender.QueryMesh(v->AtlasID);
    lastAtlas = v->AtlasID;
    last = mesh;
    v->hudMesh = mesh;
    mesh->PushHUDVertex(v);
  }
}

// The meshes are emptied and refilled title by title in the batch's order. Titles that will be
// drawn go straight back in (all their quads, as the emptied meshes hold none of them); the
// others only forget their meshes.
void HUDTitleBatcher::PrepareRebuild() {
  runsValid_ = false;
  m_MeshRender.FastClearVertex();
  for (int i = 0; i < m_ValidTitles.size; ++i) {
    HUDTitleInfo* title = m_ValidTitles[i];
    if (!title) continue;
    title->m_bInitHUDMesh = false;
    if (title->m_bNeedHide || !title->m_tf)
      title->PrepareRebuildMesh();
    else
      PushQuads(title, true);
  }
}

// The new order by index lists alone, when every title is drawn and all its quads sit in the
// meshes where the last refill put them: the meshes then draw exactly what PrepareRebuild's
// refill would (the same quads in the same order, the meshes in the order of their first quad),
// without moving a vertex. False, with nothing changed, otherwise.
bool HUDTitleBatcher::ReorderMeshes() {
  HUDRender& render = m_MeshRender;
  BetterList<HUDMesh*>& meshes = render.m_ValidList;
  const bool byRuns = RunsCurrent();
  runsValid_ = false;
  bool ok = true;
  for (int m = 0; ok && m < meshes.size; ++m) ok = meshes[m]->BeginOrder();
  meshOrder_.clear();
  ok = ok && (byRuns ? OrderByRuns() : OrderByQuads());
  ok = ok && static_cast<int>(meshOrder_.size()) == meshes.size;
  for (int m = 0; ok && m < meshes.size; ++m) ok = meshes[m]->OrderComplete();
  if (!ok) {
    for (int m = 0; m < meshes.size; ++m) meshes[m]->CancelOrder();
    return false;
  }
  for (int m = 0; m < meshes.size; ++m) meshes[m]->EndOrder();
  // The meshes in the order a refill would add them; and, as a refill does, the owner records
  // its command buffer again (which attaches it after the camera's other buffers).
  runLayouts_.clear();
  for (int m = 0; m < meshes.size; ++m) {
    meshes[m] = meshOrder_[static_cast<size_t>(m)];
    runLayouts_.push_back({meshes[m], meshes[m]->SlotLayout()});
  }
  if (!meshOrder_.empty()) render.m_bMeshDirty = true;
  runs_.swap(runsNext_);
  runStart_.swap(runStartNext_);
  runsValid_ = true;
  return true;
}

bool HUDTitleBatcher::RunsCurrent() const {
  const BetterList<HUDMesh*>& meshes = m_MeshRender.m_ValidList;
  if (!runsValid_ || runStart_.size() != static_cast<size_t>(m_ValidTitles.size) + 1 ||
      runLayouts_.size() != static_cast<size_t>(meshes.size))
    return false;
  for (int m = 0; m < meshes.size; ++m) {
    const MeshLayout& noted = runLayouts_[static_cast<size_t>(m)];
    if (meshes[m] != noted.mesh || meshes[m]->SlotLayout() != noted.layout) return false;
  }
  return true;
}

bool HUDTitleBatcher::OrderByQuads() {
  const int n = m_ValidTitles.size;
  runsNext_.clear();
  runStartNext_.resize(static_cast<size_t>(n) + 1);
  HUDTitleInfo* const* titles = m_ValidTitles.buffer ? m_ValidTitles.buffer->data() : nullptr;
  constexpr int kAhead = 4;
  for (int i = 0; i < n; ++i) {
    // A title's quad list is fetched a few titles ahead, its quads one title ahead.
    if (i + kAhead < n) __builtin_prefetch(&titles[i + kAhead]->m_aSprite);
    if (i + 1 < n && titles[i + 1]->m_aSprite.buffer) {
      const BetterList<HUDVertex*>& next = titles[i + 1]->m_aSprite;
      for (int k = 0; k < next.size; ++k) {
        const HUDVertex* v = (*next.buffer)[k];
        __builtin_prefetch(v);
        __builtin_prefetch(&v->hudMesh);
      }
    }
    const HUDTitleInfo* title = titles[i];
    if (!title || title->m_bNeedHide || !title->m_tf || !title->m_bInitHUDMesh) return false;
    const size_t firstRun = runsNext_.size();
    runStartNext_[static_cast<size_t>(i)] = firstRun;
    for (int k = 0; k < title->m_aSprite.size; ++k) {
      const HUDVertex* v = title->m_aSprite[k];
      HUDMesh* mesh = v->hudMesh;
      if (!mesh || !mesh->Ordering()) return false;
      if (std::find(meshOrder_.begin(), meshOrder_.end(), mesh) == meshOrder_.end())
        meshOrder_.push_back(mesh);
      if (!mesh->OrderQuad(*v)) return false;
      // The quad extends the title's last run in its mesh when it sits in the next slot, on the
      // same anchor entry.
      const int slot = v->m_hudVertexIndex;
      const int entry = mesh->AnchorEntry(slot);
      size_t r = runsNext_.size();
      while (r > firstRun && runsNext_[r - 1].mesh != mesh) --r;
      QuadRun* last = r > firstRun ? &runsNext_[r - 1] : nullptr;
      if (last && last->first + last->count == slot && last->entry == entry)
        ++last->count;
      else
        runsNext_.push_back({mesh, slot, 1, entry});
    }
  }
  runStartNext_[static_cast<size_t>(n)] = runsNext_.size();
  return true;
}

// Title i of the new order was title sortKeys_[i].index before the sort; its runs go out and
// move with it.
bool HUDTitleBatcher::OrderByRuns() {
  const size_t n = static_cast<size_t>(m_ValidTitles.size);
  if (sortKeys_.size() != n) return false;
  runsNext_.clear();
  runStartNext_.resize(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const auto old = static_cast<size_t>(sortKeys_[i].index);
    if (old >= n) return false;
    runStartNext_[i] = runsNext_.size();
    for (size_t r = runStart_[old]; r < runStart_[old + 1]; ++r) {
      const QuadRun& run = runs_[r];
      if (!run.mesh->OrderRun(run.first, run.count)) return false;
      if (std::find(meshOrder_.begin(), meshOrder_.end(), run.mesh) == meshOrder_.end())
        meshOrder_.push_back(run.mesh);
      runsNext_.push_back(run);
    }
  }
  runStartNext_[n] = runsNext_.size();
  return true;
}

bool HUDTitleBatcher::PrepareAnchorTargets() {
  anchorTargets_.clear();
  if (!RunsCurrent()) return false;
  for (const MeshLayout& noted : runLayouts_) {
    engine::Vector4* texels = noted.mesh->AnchorTexels();
    if (!texels) return false;
    anchorTargets_.push_back({noted.mesh, texels, noted.mesh->AnchorEntryCount()});
  }
  return true;
}

void HUDTitleBatcher::WriteAnchors(int title, const HUDAnchor& a) {
  const auto t = static_cast<size_t>(title);
  for (size_t r = runStart_[t]; r < runStart_[t + 1]; ++r) {
    const QuadRun& run = runs_[r];
    if (run.entry < 0) continue;
    // A handful of meshes: the run's is found by a short scan.
    for (const AnchorTarget& target : anchorTargets_) {
      if (target.mesh != run.mesh) continue;
      if (run.entry < target.entries)
        target.texels[run.entry] = {a.WorldPos.x, a.WorldPos.y, a.WorldPos.z, a.Scale};
      break;
    }
  }
}

HUDTitleBatcher::SortKey HUDTitleBatcher::KeyOf(HUDTitleInfo* title, int index) {
  const float d = title->m_fDistToCamera;
  return {std::isnan(d) ? -INFINITY : d, index, title};
}

void HUDTitleBatcher::CompareTitleByDist() {
  m_bNeedSort = false;
  // Stable, farther first. The keys sit in a contiguous list (kept, so no allocation once it is
  // large enough) and are sorted there, so sorting touches no title; the old position breaks
  // ties. A distance that is not a number sorts as the nearest, so the order is total. The move
  // pass just wrote every title's key, while the title was in cache; they are gathered here only
  // if the list does not match the titles.
  const int n = m_ValidTitles.size;
  if (sortKeys_.size() != static_cast<size_t>(n)) {
    sortKeys_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      sortKeys_[static_cast<size_t>(i)] = KeyOf(m_ValidTitles[i], i);
      m_ValidTitles[i]->m_nBatcherIndex = i;
    }
  }
  bool sorted = true;
  for (size_t i = 1; sorted && i < sortKeys_.size(); ++i)
    sorted = sortKeys_[i - 1].dist >= sortKeys_[i].dist;
  if (sorted) return;
  std::sort(sortKeys_.begin(), sortKeys_.end(), [](const SortKey& a, const SortKey& b) {
    return a.dist > b.dist || (a.dist == b.dist && a.index < b.index);
  });
  // Every title's m_nBatcherIndex is its key's index here: only titles that changed place are
  // written.
  for (int i = n - 1; i >= 0; --i) {
    const SortKey& key = sortKeys_[static_cast<size_t>(i)];
    m_ValidTitles[i] = key.title;
    if (i > key.index) m_bRebuildMesh = true;
    if (i != key.index) key.title->m_nBatcherIndex = i;
  }
}

void HUDTitleBatcher::UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos,
                                  BetterList<int>& gone) {
  if (m_bHaveNullTitle) {
    m_bHaveNullTitle = false;
    m_ValidTitles.ClearNullItem();
  }
  // Front to back: each title moves, then goes into the meshes if it is not in them yet. This is
  // the one pass over the titles a frame (they lie apart in memory): pushing here gives the
  // meshes the order a pass after the sort would, since a sort that changes the order rebuilds
  // the meshes anyway. Titles are fetched ahead in steps, each reading only what the step before
  // fetched: far ahead a title's leading fields (what a move reads), then its transform's
  // liveness flag, then the transform.
  bool anyGone = false;
  const HUDTitleFrame frame = HUDTitleFrame::Now(bCameraDirty, vCameraPos);
  const bool writeAnchors = PrepareAnchorTargets();
  HUDTitleInfo* const* titles = m_ValidTitles.buffer ? m_ValidTitles.buffer->data() : nullptr;
  constexpr int kFar = 24, kMid = 16, kNear = 8;
  const int n = m_ValidTitles.size;
  sortKeys_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (i + kFar < n) {
      const HUDTitleInfo* far = titles[i + kFar];
      const char* hot = reinterpret_cast<const char*>(far);
      const char* end = reinterpret_cast<const char*>(&far->m_pHudRender + 1);
      for (; hot < end; hot += 64) __builtin_prefetch(hot);
      __builtin_prefetch(end - 1);
    }
    if (i + kMid < n)
      if (const engine::LifeToken* token = titles[i + kMid]->m_tf.token())
        __builtin_prefetch(token);
    if (i + kNear < n)
      if (const engine::Transform* tf = titles[i + kNear]->m_tf.Get()) {
        // The whole transform: its position and scale lie past its first line.
        const char* at = reinterpret_cast<const char*>(tf);
        for (size_t off = 0; off < sizeof(engine::Transform); off += 64)
          __builtin_prefetch(at + off);
        __builtin_prefetch(at + sizeof(engine::Transform) - 1);
      }
    HUDTitleInfo* title = titles[i];
    if (title->m_nBatcherIndex != i) title->m_nBatcherIndex = i;
    if (title->m_tf) {
      if (title->ApplyMove(frame)) m_bTitleMove = true;
      if (!title->m_bNeedHide && !title->m_bInitHUDMesh) InitTitleHUDMesh(title);
      if (writeAnchors) WriteAnchors(i, title->m_anchor);
    } else {
      anyGone = true;
    }
    sortKeys_[static_cast<size_t>(i)] = KeyOf(title, i);
  }
  // The character went without releasing its title: its quads go now, the title with the
  // caller's release (last found first) at the end of this frame update.
  for (int i = m_ValidTitles.size - 1; anyGone && i >= 0; --i) {
    HUDTitleInfo* title = m_ValidTitles[i];
    if (title->m_tf) continue;
    title->EraseSpriteFromMesh();
    if (title->m_nTitleID != 0) gone.Add(title->m_nTitleID);
  }
  if (m_bTitleMove) {
    m_bTitleMove = false;
    ++m_nSortVeresion;
  }
  if (m_bNeedSort || m_nSortVeresion > 10) {
    m_bNeedSort = false;
    m_nSortVeresion = 0;
    CompareTitleByDist();
    if (m_bRebuildMesh) {
      m_bRebuildMesh = false;
      if (!ReorderMeshes()) PrepareRebuild();
    }
  }
  // Every entry of every mesh now holds its anchor, unless a mesh was laid out again meanwhile
  // (a title went or was reordered by a refill), which rewrites its table anyway.
  if (writeAnchors && RunsCurrent())
    for (const AnchorTarget& target : anchorTargets_) target.mesh->AnchorTableWritten();
  m_MeshRender.FillMesh();
}

void HUDTitleBatcher::OnAllFontChanged(text::Font* uiFont) {
  for (int i = 0; i < m_ValidTitles.size; ++i)
    if (HUDTitleInfo* title = m_ValidTitles[i]) title->RebuildFontUI(*uiFont);
  if (m_MeshRender.m_MeshFont) m_MeshRender.OnChangeFont(uiFont);
}

}  // namespace korvo
