#pragma once
// Talk bubbles: a short text over a character for a few seconds, HUD mark-up included (colours,
// icons, animated sprites, line breaks), wrapped at the settings' width, with an optional shadow
// or outline, on a nine-slice frame. A bubble lays its quads out once (the nine frame quads
// first, then the content in record order, each glyph's shadows just before it), keeps its own
// meshes, follows its transform, steps its animated sprites and expires after its show time.
//
// HUDTalk::HUDTalkRender owns every bubble, at most one live bubble per transform. Bubbles have
// no command buffer of their own: the title renderer calls UpdateLogic within its frame update
// and, when it refills its buffer, TryRenderTalk after the titles. From its first bubble on it
// follows rebuilds of the title font's texture itself.
//
// A bubble ends by its end time, by the death of its transform or by a new bubble for the same
// transform. Its quads go back to the pool at once when it is replaced, otherwise at the next
// update after its end; from then on it is never stepped or drawn again, and it leaves the list
// at the next refill. Quads of sprites the atlas lacks (frame, icon, animation frame) stay in
// the bubble's layout but join no mesh, so they draw nothing.
//
// One renderer per engine context, created on first use; it goes with the context, before the
// quad pool. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "containers/BetterList.h"
#include "hud/base/HUDTitleBase.h"
#include "hud/mesh/HUDRender.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"

namespace engine {
class Transform;
}
namespace render {
class CommandBuffer;
}
namespace text {
class Font;
}

namespace korvo {

class HUDGif;
struct HudTitleAttribute;

class HUDTalk : public HUDTitleBase {
 public:
  class HUDTalkRender {
   public:
    std::vector<std::unique_ptr<HUDTalk>> m_TalkList;  // oldest first
    bool m_bMeshDirty = false;
    bool m_bHideAllTalk = false;

    static HUDTalkRender& Instance();

    HUDTalkRender();
    ~HUDTalkRender();
    HUDTalkRender(const HUDTalkRender&) = delete;
    HUDTalkRender& operator=(const HUDTalkRender&) = delete;

    // A show time below 1 s takes the settings' show time. A null transform shows nothing.
    void ShowTalk(engine::Transform* tf, const std::string& szTalk, float fOffsetY, float fShowTime,
                  int nColorIndex);
    // Both mark the buffer dirty, so the title renderer's next frame refills it.
    void HideAllTalk();
    void ShowAllTalk();
    bool IsHideAllTalk() const { return m_bHideAllTalk; }
    bool IsMeshDirty() const { return m_bMeshDirty; }

    void UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos);
    // Records the live bubbles, oldest first; true when the buffer grew.
    bool TryRenderTalk(render::CommandBuffer& cmdBuffer);
    // The title renderer refilled its buffer without the bubbles (hidden, or nothing drawn):
    // the dirty state is handled all the same.
    void OnCacelRender();
    void OnAllFontChanged(text::Font* font);

   private:
    engine::Subscription fontRebuilt_;
  };

  engine::Ref<engine::Transform> m_tf;
  HUDRender m_MeshRender;
  BetterList<HUDVertex*> m_HyperlinkNode;  // the quads showing animated sprites
  float m_fEndTime = 0;
  std::string m_szTalk;
  bool m_bHaveHyperlink = false;

  HUDTalk() = default;
  ~HUDTalk();

  // Lays the bubble out at its anchor (m_vPos, m_vScreenPos and m_fScale set first).
  void ShowTalk(const std::string& szTalk, int nColorIndex);
  // Returns every quad to the pool and forgets the animated sprites; the bubble is over.
  void ReleaseQuads();
  bool Ended() const { return m_bEnded; }
  // Ended, its transform gone, or its end time passed.
  bool Expired() const;

 private:
  friend class HUDTalkRender;

  void UpdateLogic(bool bCameraDirty, engine::Vector3 vCameraPos, bool& bDirty);
  void StepGifs(bool& bDirty);
  void PushGlyphs(const HudTitleAttribute& style, char16_t ch, float x, float y, bool custom,
                  engine::Color32 customColor);
  void InsertQuad(HUDVertex* v);

  // What the animated-sprite quads point at, in m_HyperlinkNode order, with the size each
  // was laid out at: every frame is drawn at that size, whatever the quad's last sprite was.
  struct GifSlot {
    std::unique_ptr<HUDGif> gif;
    int width = 0, height = 0;
  };
  std::vector<GifSlot> m_gifs;
  bool m_bEnded = false;
  bool m_bNeedAnchor = false;  // shown without a camera: placed by the next update
};

using HUDTalkRender = HUDTalk::HUDTalkRender;

}  // namespace korvo
