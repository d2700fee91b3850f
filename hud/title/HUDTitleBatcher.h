#pragma once
// One batch of overhead titles drawn together: the titles, kept sorted far to near, and their
// meshes (one per atlas plus one font mesh). Far titles come first in every mesh, so nearer
// titles are drawn over farther ones within a mesh. A new order reaches clean meshes as index
// lists, their vertices staying where they are; otherwise the meshes are refilled title by title.
// Such a reorder notes where each title's quads sit (runs of slots per mesh), so the next one,
// while no mesh was laid out again and the titles are the same, sends the runs in the new order
// without reading a quad.
//
// A title belongs to at most one batch: PushTitle sets its m_pBatcher and m_pHudRender,
// EraseTitle takes its quads out of the meshes and clears both. A removed title leaves a null
// slot that the next update compacts. A title whose transform is gone is taken out of the
// meshes in the same update and handed back to the caller for release, so no ghost quads stay
// under a camera that never stops.

#include <cstdint>
#include <vector>

#include "containers/BetterList.h"
#include "hud/mesh/HUDRender.h"
#include "platform/engine/Math.h"

namespace text {
class Font;
}

namespace korvo {

struct HUDAnchor;
class HUDMesh;
class HUDTitleInfo;

class HUDTitleBatcher {
 public:
  BetterList<HUDTitleInfo*> m_ValidTitles;
  HUDRender m_MeshRender;
  bool m_bNeedSort = false;
  bool m_bTitleMove = false;
  bool m_bRebuildMesh = false;
  bool m_bHaveNullTitle = false;
  int m_nSortVeresion = 0;

  HUDTitleBatcher() = default;
  HUDTitleBatcher(const HUDTitleBatcher&) = delete;
  HUDTitleBatcher& operator=(const HUDTitleBatcher&) = delete;

  // Appends the title; its quads enter the meshes on the next update.
  void PushTitle(HUDTitleInfo* title);
  // Appends the title and puts its quads into the meshes at once.
  void SwitchPushTitle(HUDTitleInfo* title);
  void EraseTitle(HUDTitleInfo* title);
  // Moves, sorts and re-inserts the titles, then refills the dirty meshes. Ids of titles whose
  // transform is gone are appended to `gone` (their quads already left the meshes).
  void UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos, BetterList<int>& gone);
  void OnAllFontChanged(text::Font* uiFont);

  // Live (non-null) titles.
  int TitleCount() const;
  bool Holds(const HUDTitleInfo* title) const;

 private:
  void CompareTitleByDist();
  void InitTitleHUDMesh(HUDTitleInfo* title);
  // Puts the title's quads into the meshes; `all` also those that name a mesh already.
  void PushQuads(HUDTitleInfo* title, bool all);
  void PrepareRebuild();
  bool ReorderMeshes();
  // The per-quad walk of a reorder, noting the titles' runs as it goes; the same from the runs.
  bool OrderByQuads();
  bool OrderByRuns();
  bool RunsCurrent() const;

  struct SortKey {
    float dist;
    int index;
    HUDTitleInfo* title;
  };
  static SortKey KeyOf(HUDTitleInfo* title, int index);
  std::vector<SortKey> sortKeys_;
  std::vector<HUDMesh*> meshOrder_;  // reused by each reorder

  // Where the titles' quads sit: title i's runs are runs_[runStart_[i] .. runStart_[i + 1]), in
  // the order its quads are drawn within each mesh. Valid while runsValid_, the titles keep
  // their places (a sort moves the runs with them) and every mesh has the layout noted with
  // them. The *Next_ lists are the ones the next reorder fills.
  struct QuadRun {
    HUDMesh* mesh;
    int first;
    int count;
    int entry;  // the slots' anchor table entry in the mesh, or -1
  };
  // While the runs are current, the move pass writes each title's anchor into its entries
  // itself (the title is in cache then), so the meshes need not read every anchor again.
  struct AnchorTarget {
    HUDMesh* mesh;
    engine::Vector4* texels;
    int entries;
  };
  bool PrepareAnchorTargets();
  void WriteAnchors(int title, const HUDAnchor& anchor);
  std::vector<AnchorTarget> anchorTargets_;
  struct MeshLayout {
    HUDMesh* mesh;
    uint64_t layout;
  };
  std::vector<QuadRun> runs_, runsNext_;
  std::vector<size_t> runStart_, runStartNext_;
  std::vector<MeshLayout> runLayouts_;
  bool runsValid_ = false;
};

}  // namespace korvo
