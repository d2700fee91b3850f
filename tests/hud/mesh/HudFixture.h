#pragma once
// A small sprite table for the HUD's tests: one 64 x 64 atlas in pixel coordinates with a
// 16 x 8 icon, a 20 x 10 bar with 4-pixel left and right borders and 3-pixel top and bottom
// borders, and a 2 x 2 white square; quads built by hand.

#include <gtest/gtest.h>

#include <memory>

#include "hud/atlas/CAtlasMng.h"
#include "hud/mesh/HUDMesh.h"
#include "hud/mesh/HUDVertex.h"
#include "platform/engine/Console.h"
#include "tests/support/EngineFixture.h"

namespace korvo::test {

inline constexpr int kIcon = 1, kBar = 2, kWhite = 3;

class HudTest : public EngineTest {
 protected:
  void SetUp() override {
    engine::Console::SetStderrEnabled(false);
    engine::Context::Current().Slot<CAtlasMng>();  // empty: no atlas file read
    auto a = std::make_shared<UITexAtlas>();
    a->m_szAtlasName = "ui_main";
    a->m_szTexName = "ui_main";
    a->m_szShaderName = "Unlit/Transparent Colored MainAlpha";
    a->m_nAtlasID = 1;
    a->m_nTexWidth = a->m_nTexHeight = 64;
    registry().m_TexAtlas->Set("ui_main", a);
    AddSprite("icon", {0, 0, 16, 8}, {0, 0, 16, 8});
    AddSprite("bar", {16, 0, 20, 10}, {20, 3, 12, 4});
    AddSprite("white", {40, 40, 2, 2}, {40, 40, 2, 2});
  }

  static CAtlasMng& registry() { return CAtlasMng::instance(); }
  static UITexAtlas& atlas(int id = 1) { return *registry().GetAtlasByID(id); }
  static UISpriteInfo& sprite(int id) { return *registry().GetSpriteByID(id); }

  // Appends a sprite (the next id) and assigns the ids again.
  static UISpriteInfo& AddSprite(const char* name, engine::Rect outer, engine::Rect inner,
                                 const char* atlasName = "ui_main") {
    auto s = std::make_shared<UISpriteInfo>();
    s->name = name;
    s->outer = outer;
    s->inner = inner;
    s->m_szAtlasName = atlasName;
    s->m_nNameID = static_cast<int>(registry().m_AllSprite->Count()) + 1;
    registry().m_AllSprite->Set(name, s);
    registry().MakeSpriteAtlasID();
    return *s;
  }

  // A quad at `anchor` spanning (0, 0) to (w, h) with the given corner colours.
  static HUDVertex* Quad(engine::Vector3 anchor, int atlasID, float w, float h,
                         engine::Color32 colour = {255, 255, 255, 255}) {
    HUDVertex* v = HUDVertex::QueryVertex();
    v->WorldPos = anchor;
    v->AtlasID = atlasID;
    v->Offset = {0, 0};
    v->Move = {0, 0};
    v->Scale = 1;
    v->vecRU = {w, 0};
    v->vecRD = {w, h};
    v->vecLD = {0, h};
    v->vecLU = {0, 0};
    v->uvRU = v->uvRD = v->uvLD = v->uvLU = {0.64f, 0.36f};  // inside the white square
    v->clrRD = v->clrRU = v->clrLU = v->clrLD = colour;
    return v;
  }
};

}  // namespace korvo::test
