/*
 * Teaches the type registry how to fill a HudAniSetting from JSON. RegisterType binds document
 * keys to members: plain members go straight to the registry, while curves, animation attributes
 * and title styles go through AddCompoundField with a matching Read function. Those readers build
 * a temporary value and assign it to the target at the end, so a refused value leaves the member
 * as it was. They nest: ReadAnimAttribute uses ReadCurve, and ReadTitleArray uses
 * ReadTitleAttribute. RegisterType has to run before a document is read, since the reading side
 * looks the type up in the registry.
 */
#include "hud/settings/HudAniSetting.h"

#include <cmath>

#include "platform/engine/Console.h"
#include "platform/engine/FieldCodec.h"

namespace korvo {

namespace {

using engine::Json;

// Finiteness is tested after the conversion to float, so a number such as 1e300, which is finite
// as a double but too large for a float, is refused as well. `out` is written only on success.
bool ReadFloat(const Json& v, float& out) {
  if (!v.is_number()) return false;
  float f = v.get<float>();
  if (!std::isfinite(f)) return false;
  out = f;
  return true;
}

// Reads the members of `v` that `read` knows into a copy of `out`; any member that does not
// fit refuses the whole value.
template <class T, class Read>
bool ReadObject(const Json& v, T& out, Read&& read) {
  if (!v.is_object()) return false;
  // Starting from a copy of `out` rather than a fresh T keeps the members the document does not
  // name. With {"OffsetX": 3, "Foo": 1} the unknown key refuses the object, and OffsetX in `out`
  // keeps its earlier value even if 3 was already read into the copy.
  T tmp = out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!read(it.key(), it.value(), tmp)) return false;
  }
  // Reached only when each member was accepted; an empty object also gets here and changes
  // nothing.
  out = std::move(tmp);
  return true;
}

// Registers a member whose type needs one of the readers here. The setter returns nothing, so it
// logs a misfit itself instead of reporting it to its caller. It keeps `name` as a bare pointer
// for later calls, so the string must outlive the registration; the string literals passed by
// RegisterType do.
template <class T>
void AddCompoundField(engine::TypeBuilder<HudAniSetting>& b, const char* name, T HudAniSetting::*m,
                      bool (*read)(const Json&, T&)) {
  b.Field(name, std::function<void(HudAniSetting&, const Json&)>(
                    [m, read, name](HudAniSetting& s, const Json& v) {
                      if (!read(v, s.*m)) {
                        engine::Console::Warning(std::string("Field \"") + name +
                                                 "\" of HudAniSetting: value " + v.dump() +
                                                 " does not fit; kept the default");
                      }
                    }));
}

}  // namespace

// An empty array is accepted and gives a curve without keys, which is not the same as a null
// CurveRef: the fallback to a flat curve in HudSetting::InitSetting tests for null only.
bool ReadCurve(const Json& v, CurveRef& out) {
  if (!v.is_array()) return false;
  std::vector<engine::Keyframe> keys;
  for (const Json& k : v) {
    if (!k.is_array() || (k.size() != 2 && k.size() != 4)) return false;
    // The zeros stand in for tangents that a two-number key leaves out: [0.5, 1] becomes a key at
    // time 0.5 with value 1 and both tangents 0. Three numbers are refused above, because a lone
    // tangent would be ambiguous.
    float f[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < k.size(); ++i) {
      // Tangents may be infinite (a step), written as a huge number; times and values not.
      if (!k[i].is_number()) return false;
      f[i] = k[i].get<float>();
      if (i < 2 && !std::isfinite(f[i])) return false;
    }
    keys.emplace_back(f[0], f[1], f[2], f[3]);
  }
  // A new curve object replaces the pointer instead of the old curve being edited, so attributes
  // that still share the old curve are not affected.
  out = std::make_shared<engine::AnimationCurve>(std::move(keys));
  return true;
}

// The keys are matched exactly, including case. A new member of HudAnimAttibute needs a line here,
// or a document naming it has the whole attribute refused by the final return.
bool ReadAnimAttribute(const Json& v, HudAnimAttibute& out) {
  return ReadObject(v, out, [](const std::string& key, const Json& x, HudAnimAttibute& a) {
    using engine::detail::ReadField;
    if (key == "AlphaCurve") return ReadCurve(x, a.AlphaCurve);
    if (key == "ScaleCurve") return ReadCurve(x, a.ScaleCurve);
    if (key == "MoveCurve") return ReadCurve(x, a.MoveCurve);
    if (key == "OffsetX") return ReadFloat(x, a.OffsetX);
    if (key == "OffsetY") return ReadFloat(x, a.OffsetY);
    if (key == "GapTime") return ReadFloat(x, a.GapTime);
    if (key == "SpriteGap") return ReadField(x, a.SpriteGap);
    if (key == "AlignType") return ReadField(x, a.AlignType);
    if (key == "ScreenAlign") return ReadField(x, a.ScreenAlign);
    if (key == "ScreenAlignType") return ReadField(x, a.ScreenAlignType);
    return false;
  });
}

// Offsets go through ReadField here, not ReadFloat as in ReadAnimAttribute, because in a title
// style they are integers.
bool ReadTitleAttribute(const Json& v, HudTitleAttribute& out) {
  return ReadObject(v, out, [](const std::string& key, const Json& x, HudTitleAttribute& t) {
    using engine::detail::ReadField;
    if (key == "Style") return ReadField(x, t.Style);
    if (key == "clrShadow") return ReadField(x, t.clrShadow);
    if (key == "OffsetX") return ReadField(x, t.OffsetX);
    if (key == "OffsetY") return ReadField(x, t.OffsetY);
    if (key == "clrLeftUp") return ReadField(x, t.clrLeftUp);
    if (key == "clrLeftDown") return ReadField(x, t.clrLeftDown);
    if (key == "clrRightUp") return ReadField(x, t.clrRightUp);
    if (key == "clrRightDown") return ReadField(x, t.clrRightDown);
    if (key == "CharGap") return ReadField(x, t.CharGap);
    if (key == "LineGap") return ReadField(x, t.LineGap);
    if (key == "Height") return ReadField(x, t.Height);
    if (key == "AlignType") return ReadField(x, t.AlignType);
    if (key == "LockMaxHeight") return ReadField(x, t.LockMaxHeight);
    if (key == "SpriteReduceHeight") return ReadField(x, t.SpriteReduceHeight);
    if (key == "SpriteOffsetY") return ReadField(x, t.SpriteOffsetY);
    if (key == "FontOffsetY") return ReadField(x, t.FontOffsetY);
    return false;
  });
}

bool ReadTitleArray(const Json& v, HudTitleArray& out) {
  // An explicit null clears the array and counts as a fit, whereas [] gives an array with no
  // elements. HudSetting later replaces both with one default style.
  if (v.is_null()) {
    out = nullptr;
    return true;
  }
  if (!v.is_array()) return false;
  // Elements start as default styles, not as the styles `out` held before, so a key left out of an
  // element takes the default. One element that does not fit refuses the whole array: if the third
  // of four is bad, `out` keeps its old pointer.
  auto styles = std::make_shared<std::vector<HudTitleAttribute>>(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    if (!ReadTitleAttribute(v[i], (*styles)[i])) return false;
  }
  out = std::move(styles);
  return true;
}

// The early return makes repeated calls harmless. The strings are the keys documents use, so
// renaming one makes existing documents lose that field, even if the member keeps its name.
void HudAniSetting::RegisterType() {
  if (engine::TypeRegistry::Find<HudAniSetting>()) return;
  auto b = engine::TypeRegistry::Register<HudAniSetting>(kTypeName);
  b.Field("m_fDurationTime", &HudAniSetting::m_fDurationTime)
      .Field("m_fCalbackTime", &HudAniSetting::m_fCalbackTime)
      .Field("m_bKeep1280x720", &HudAniSetting::m_bKeep1280x720);
  // Pairs a key with a pointer to member, so that one loop can register the thirteen fields that
  // share this type and reader. A new animation member needs its own row in the list below.
  struct Anim {
    const char* name;
    HudAnimAttibute HudAniSetting::*member;
  };
  for (const Anim& a : {Anim{"HurtAnimAttibute", &HudAniSetting::HurtAnimAttibute},
                        Anim{"CommonAnimAttibute", &HudAniSetting::CommonAnimAttibute},
                        Anim{"CtAnimAttibute", &HudAniSetting::CtAnimAttibute},
                        Anim{"RecoverAnimAttibute", &HudAniSetting::RecoverAnimAttibute},
                        Anim{"ExpAnimAttibute", &HudAniSetting::ExpAnimAttibute},
                        Anim{"LifeExpAnimAttibute", &HudAniSetting::LifeExpAnimAttibute},
                        Anim{"AbsorbAnimAttibute", &HudAniSetting::AbsorbAnimAttibute},
                        Anim{"DodgeAnimAttibute", &HudAniSetting::DodgeAnimAttibute},
                        Anim{"MoneyAnimAttibute", &HudAniSetting::MoneyAnimAttibute},
                        Anim{"XinfaAnimAttibute", &HudAniSetting::XinfaAnimAttibute},
                        Anim{"CtedAnimAttibute", &HudAniSetting::CtedAnimAttibute},
                        Anim{"PetDemAnimAttibute", &HudAniSetting::PetDemAnimAttibute},
                        Anim{"NuQiAnimAttibute", &HudAniSetting::NuQiAnimAttibute}}) {
    AddCompoundField(b, a.name, a.member, &ReadAnimAttribute);
  }
  b.Field("m_fTitleScaleMin", &HudAniSetting::m_fTitleScaleMin)
      .Field("m_fTitleScaleMax", &HudAniSetting::m_fTitleScaleMax)
      .Field("m_fTitleOffsetY", &HudAniSetting::m_fTitleOffsetY)
      .Field("m_fNumberScaleMin", &HudAniSetting::m_fNumberScaleMin)
      .Field("m_fNumberScaleMax", &HudAniSetting::m_fNumberScaleMax)
      .Field("CameraNearDist", &HudAniSetting::CameraNearDist)
      .Field("CameraFarDist", &HudAniSetting::CameraFarDist)
      .Field("m_szBloodBk", &HudAniSetting::m_szBloodBk)
      .Field("m_szBloodRed", &HudAniSetting::m_szBloodRed)
      .Field("m_szBloodGreen", &HudAniSetting::m_szBloodGreen)
      .Field("m_szBloodBlue", &HudAniSetting::m_szBloodBlue)
      .Field("m_nBloodBkWidth", &HudAniSetting::m_nBloodBkWidth)
      .Field("m_nBloodBkHeight", &HudAniSetting::m_nBloodBkHeight)
      .Field("m_nBloodWidth", &HudAniSetting::m_nBloodWidth)
      .Field("m_nBloodHeight", &HudAniSetting::m_nBloodHeight)
      .Field("m_fTestBloodPos", &HudAniSetting::m_fTestBloodPos)
      .Field("TeamFlagSprite", &HudAniSetting::TeamFlagSprite)
      .Field("PKFlagSprite", &HudAniSetting::PKFlagSprite)
      .Field("NpcMessionSprite", &HudAniSetting::NpcMessionSprite)
      .Field("MeridianNumbHeader", &HudAniSetting::MeridianNumbHeader);
  // The single styles are read with ReadTitleAttribute, so each takes one object; an array for one
  // of these keys does not fit.
  struct Style {
    const char* name;
    HudTitleAttribute HudAniSetting::*member;
  };
  for (const Style& s :
       {Style{"PlayerCorp", &HudAniSetting::PlayerCorp},
        Style{"ItemName", &HudAniSetting::ItemName}, Style{"PetName", &HudAniSetting::PetName},
        Style{"Blood", &HudAniSetting::Blood}, Style{"PKFlag", &HudAniSetting::PKFlag},
        Style{"HeadIcon", &HudAniSetting::HeadIcon}}) {
    AddCompoundField(b, s.name, s.member, &ReadTitleAttribute);
  }
  // These fields take an array of styles, later picked by index through HudTitleLabelSet, or for
  // TalkTitle by the talk bubbles.
  struct Styles {
    const char* name;
    HudTitleArray HudAniSetting::*member;
  };
  for (const Styles& s : {Styles{"PlayerTitle", &HudAniSetting::PlayerTitle},
                          Styles{"PrestigeTitle", &HudAniSetting::PrestigeTitle},
                          Styles{"DesignationTitle", &HudAniSetting::DesignationTitle},
                          Styles{"MonsterTitle", &HudAniSetting::MonsterTitle},
                          Styles{"TalkTitle", &HudAniSetting::TalkTitle}}) {
    AddCompoundField(b, s.name, s.member, &ReadTitleArray);
  }
  b.Field("m_szTalkBk", &HudAniSetting::m_szTalkBk)
      .Field("m_nTalkWidth", &HudAniSetting::m_nTalkWidth)
      .Field("TalkBorderWidth", &HudAniSetting::TalkBorderWidth)
      .Field("TalkBorderHeight", &HudAniSetting::TalkBorderHeight)
      .Field("m_nTalkBkOffsetY", &HudAniSetting::m_nTalkBkOffsetY)
      .Field("m_fTalkShowTime", &HudAniSetting::m_fTalkShowTime)
      .Field("m_fTalkOffsetY", &HudAniSetting::m_fTalkOffsetY)
      .Field("m_vTalkOffset", &HudAniSetting::m_vTalkOffset)
      .Field("HideAllTitle", &HudAniSetting::HideAllTitle)
      .Field("CopyFirst", &HudAniSetting::CopyFirst)
      .Field("bRefresh", &HudAniSetting::bRefresh);
}

}  // namespace korvo
