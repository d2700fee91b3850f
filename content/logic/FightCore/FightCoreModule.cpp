/*
 * Publishes FightStats to the type registry under a string name, with its three figures exposed as
 * named fields.
 */
#include "content/logic/FightCore/FightStats.h"
#include "platform/engine/TypeRegistry.h"
#include "platform/modules/ModuleExport.h"

KORVO_MODULE("FightCore, Version=1.0.0") {
  using fightcore::FightStats;
  engine::TypeRegistry::Register<FightStats>("FightStats")
      .Field("Attack", &FightStats::Attack)
      .Field("Defense", &FightStats::Defense)
      .Field("CritRate", &FightStats::CritRate);
}
