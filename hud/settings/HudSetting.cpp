/*
 * Fills the HUD's run-time settings from the authored component in the settings template. The
 * first Instance call in a context creates the slot, loads the template and lets ReadComponent
 * turn its JSON into a temporary HudAniSetting through the type registry's field setters.
 * InitSetting then copies that component over, resolving sprite names to atlas ids and filling
 * gaps in curves and style arrays, while InitDefaults takes its place when there is no component.
 * Curves and style arrays are held by shared pointers, so they outlive the temporary component.
 */
#include "hud/settings/HudSetting.h"

#include "core/GameResource.h"
#include "hud/atlas/CAtlasMng.h"
#include "hud/settings/HudAniSetting.h"
#include "platform/assets/DocumentAsset.h"
#include "platform/engine/Console.h"
#include "platform/engine/Context.h"
#include "platform/engine/TypeRegistry.h"

namespace korvo {

namespace {

// The HudAniSetting of the template's root object, read into a component that belongs to no
// object (the template is read, not placed). Null when the template has none.
std::unique_ptr<HudAniSetting> ReadComponent(const engine::Json& doc) {
  // Null until HudAniSetting::RegisterType has run in this context, in which case the template
  // counts as having no component. Instance registers the type before it calls this.
  const engine::TypeInfo* type = engine::TypeRegistry::Find<HudAniSetting>();
  auto components = doc.find("components");
  if (!type || components == doc.end() || !components->is_array()) return nullptr;
  for (const engine::Json& entry : *components) {
    // The first matching entry wins, because the loop returns from inside its body. A second
    // HudAniSetting in the template is ignored.
    if (!entry.is_object() || entry.value("type", std::string()) != HudAniSetting::kTypeName)
      continue;
    auto setting = std::make_unique<HudAniSetting>();
    auto fields = entry.find("fields");
    // An entry without a field object is still a component, so the result is one with all its
    // defaults, not null, and Instance goes on to InitSetting.
    if (fields == entry.end() || !fields->is_object()) return setting;
    for (auto it = fields->begin(); it != fields->end(); ++it) {
      const engine::FieldInfo* f = engine::TypeRegistry::FindField(*type, it.key());
      if (!f || !f->set) {
        engine::Console::Warning("Unknown field \"" + it.key() + "\" of HudAniSetting");
      } else if (!f->set(*setting, it.value())) {
        // One bad field costs only that field; the loop carries on with the others.
        engine::Console::Warning("Field \"" + it.key() + "\" of HudAniSetting: value " +
                                 it.value().dump() + " does not fit; kept the default");
      }
    }
    return setting;
  }
  return nullptr;
}

// A style array for a set: the component's own array, or one default style when it has none.
HudTitleArray UsableStyles(const HudTitleArray& styles, const char* name) {
  // Hands back the same array, not a copy, so the component and the settings share its styles.
  if (styles && !styles->empty()) return styles;
  engine::Console::Error(std::string("HUD settings: ") + name +
                         " holds no style; one default style is used");
  // The count 1 builds one default HudTitleAttribute. Each call makes a new array, so two sets
  // that fall back do not share one.
  return std::make_shared<std::vector<HudTitleAttribute>>(1);
}

}  // namespace

HudSetting& HudSetting::Instance() {
  engine::Context& context = engine::Context::Current();
  if (HudSetting* existing = context.SlotIfCreated<HudSetting>()) return *existing;
  // In the slot before loading, so a nested use during loading sees this instance.
  HudSetting& settings = context.Slot<HudSetting>();
  // Must come before ReadComponent, which looks the type up in the registry.
  HudAniSetting::RegisterType();
  auto tmpl = GameResource::LoadRes<assets::TemplateAsset>(kTemplate, MatchMode::Other);
  std::unique_ptr<HudAniSetting> setting = tmpl ? ReadComponent(tmpl->Document()) : nullptr;
  if (setting) {
    settings.InitSetting(*setting);
  } else {
    engine::Console::Error(std::string("HUD settings: the template \"") + kTemplate +
                           (tmpl ? "\" has no HudAniSetting" : "\" could not be loaded") +
                           "; default settings are used");
    settings.InitDefaults();
  }
  return settings;
}

void HudSetting::ApplySetting(const HudAniSetting& hudSetting) {
  // Uses SlotIfCreated rather than Instance, so a call made too early does not load the template
  // just to overwrite its values.
  if (HudSetting* settings = engine::Context::Current().SlotIfCreated<HudSetting>())
    settings->InitSetting(hudSetting);
}

void HudSetting::InitDefaults() {
  // On the fallback path from Instance nothing has changed m_fDurationTime yet, so the flat curves
  // span its initial 2 seconds.
  for (HudAnimAttibute& a : NumberAttibute) a = HudAnimAttibute::Flat(m_fDurationTime);
  for (HudTitleLabelSet& set : TitleSets) set = HudTitleLabelSet(HudTitleAttribute{});
  // make_shared value-initialises the array, which gives the ten zeros.
  MeridianPic = std::make_shared<std::array<int32_t, 10>>();
  TalkTitle = std::make_shared<std::vector<HudTitleAttribute>>(1);
}

void HudSetting::InitSetting(const HudAniSetting& s) {
  // The position in this table is the number kind, so the order must match the indices callers use
  // on NumberAttibute. Exp is 0, Hurt is 4 and NuQi is 13; Money fills both 2 and 12. A new kind
  // needs an entry here and a larger kNumberKinds, or the loop would read a null pointer.
  const HudAnimAttibute* numbers[kNumberKinds] = {
      &s.ExpAnimAttibute,    &s.LifeExpAnimAttibute, &s.MoneyAnimAttibute,   &s.XinfaAnimAttibute,
      &s.HurtAnimAttibute,   &s.CommonAnimAttibute,  &s.CtedAnimAttibute,    &s.CtAnimAttibute,
      &s.AbsorbAnimAttibute, &s.DodgeAnimAttibute,   &s.RecoverAnimAttibute, &s.PetDemAnimAttibute,
      &s.MoneyAnimAttibute,  &s.NuQiAnimAttibute};
  // A curve the component leaves out is flat, so every number kind can be evaluated.
  const HudAnimAttibute flat = HudAnimAttibute::Flat(s.m_fDurationTime);
  for (int32_t i = 0; i < kNumberKinds; ++i) {
    HudAnimAttibute& a = NumberAttibute[static_cast<size_t>(i)];
    // The copy shares its curves with the component. Filling a missing one below replaces only the
    // pointer in this copy, so the component stays as authored.
    a = *numbers[i];
    if (!a.AlphaCurve) a.AlphaCurve = flat.AlphaCurve;
    if (!a.ScaleCurve) a.ScaleCurve = flat.ScaleCurve;
    if (!a.MoveCurve) a.MoveCurve = flat.MoveCurve;
  }

  m_fDurationTime = s.m_fDurationTime;
  m_bKeep1280x720 = s.m_bKeep1280x720;
  m_fTitleScaleMin = s.m_fTitleScaleMin;
  m_fTitleScaleMax = s.m_fTitleScaleMax;
  m_fNumberScaleMin = s.m_fNumberScaleMin;
  m_fNumberScaleMax = s.m_fNumberScaleMax;
  CameraNearDist = s.CameraNearDist;
  CameraFarDist = s.CameraFarDist;

  // Stores a set at the index of its kind. The ten calls below cover every kind from 0 to 9. Kinds
  // with an authored array pass through UsableStyles, and those with a single style get a set of
  // one, so GetTitle gives that style for every colour index.
  auto set = [this](HUDTilteType t, HudTitleLabelSet value) {
    TitleSets[static_cast<size_t>(t)] = std::move(value);
  };
  set(HUDTilteType::PlayerName, HudTitleLabelSet(UsableStyles(s.PlayerTitle, "PlayerTitle")));
  set(HUDTilteType::PlayerPrestige,
      HudTitleLabelSet(UsableStyles(s.PrestigeTitle, "PrestigeTitle")));
  set(HUDTilteType::PlayerCorp, HudTitleLabelSet(s.PlayerCorp));
  set(HUDTilteType::PlayerDesignation,
      HudTitleLabelSet(UsableStyles(s.DesignationTitle, "DesignationTitle")));
  set(HUDTilteType::MonsterName, HudTitleLabelSet(UsableStyles(s.MonsterTitle, "MonsterTitle")));
  set(HUDTilteType::ItemName, HudTitleLabelSet(s.ItemName));
  set(HUDTilteType::PetName, HudTitleLabelSet(s.PetName));
  set(HUDTilteType::Blood, HudTitleLabelSet(s.Blood));
  set(HUDTilteType::PKFlag, HudTitleLabelSet(s.PKFlag));
  set(HUDTilteType::HeadIcon, HudTitleLabelSet(s.HeadIcon));
  m_fTitleOffsetY = s.m_fTitleOffsetY;

  CAtlasMng& atlas = CAtlasMng::instance();
  m_nBloodBk = atlas.SpriteNameToID(s.m_szBloodBk);
  m_nBloodRed = atlas.SpriteNameToID(s.m_szBloodRed);
  m_nBloodGreen = atlas.SpriteNameToID(s.m_szBloodGreen);
  m_nBloodBlue = atlas.SpriteNameToID(s.m_szBloodBlue);
  m_nBloodBkWidth = s.m_nBloodBkWidth;
  m_nBloodBkHeight = s.m_nBloodBkHeight;
  m_nBloodWidth = s.m_nBloodWidth;
  m_nBloodHeight = s.m_nBloodHeight;
  m_fTestBloodPos = s.m_fTestBloodPos;
  m_nTeamFlagPic = atlas.SpriteNameToID(s.TeamFlagSprite);
  m_nPKFlagPic = atlas.SpriteNameToID(s.PKFlagSprite);
  m_nNpcMissionPic = atlas.SpriteNameToID(s.NpcMessionSprite);

  // Appends one digit character to the prefix, so a prefix "num_" looks up "num_0" to "num_9", and
  // entry i holds the sprite of digit i. The array is built aside and swapped in whole, so a
  // holder of the previous MeridianPic keeps a consistent set.
  auto digits = std::make_shared<std::array<int32_t, 10>>();
  for (int i = 0; i < 10; ++i) {
    (*digits)[static_cast<size_t>(i)] =
        atlas.SpriteNameToID(s.MeridianNumbHeader + static_cast<char>('0' + i));
  }
  MeridianPic = std::move(digits);

  m_nTalkBk = atlas.SpriteNameToID(s.m_szTalkBk);
  m_nTalkWidth = s.m_nTalkWidth;
  TalkBorderWidth = s.TalkBorderWidth;
  TalkBorderHeight = s.TalkBorderHeight;
  m_nTalkBkOffsetY = s.m_nTalkBkOffsetY;
  m_fTalkShowTime = s.m_fTalkShowTime;
  m_fTalkOffsetY = s.m_fTalkOffsetY;
  m_vTalkOffset = s.m_vTalkOffset;
  TalkTitle = UsableStyles(s.TalkTitle, "TalkTitle");
  HideAllTitle = s.HideAllTitle;
}

}  // namespace korvo
