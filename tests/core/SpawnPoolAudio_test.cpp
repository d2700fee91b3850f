// Audio sources spawned from a named pool, heard through the loopback device.

#include <gtest/gtest.h>

#include "core/SpawnPoolManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "tests/platform/audio/AudioFixture.h"

namespace korvo::test {
namespace {

using SpawnPoolAudioTest = AudioTest;

TEST_F(SpawnPoolAudioTest, SpawnsAPlayingCopyOfTheTemplateAndReusesItAfterDespawn) {
  SpawnPoolManager& m = SpawnPoolManager::Instance();
  auto& prefabObject = engine::SceneObject::Create("Beep");
  prefabObject.SetActive(false);  // a template: it plays nothing itself
  auto& prefab = prefabObject.AddComponent<audio::AudioSource>();
  prefab.SetClip(LevelClip(0.5f, 2.0f));
  prefab.SetVolume(0.5f);

  EXPECT_EQ(m.Spawn("Sfx", prefab), nullptr);  // no such pool
  ASSERT_TRUE(m.AddSpawnPool("Sfx", false));
  EXPECT_FALSE(m.Contains("Sfx", "Beep"));

  audio::AudioSource* source = m.Spawn("Sfx", prefab);  // no sub-pool needed
  ASSERT_NE(source, nullptr);
  EXPECT_NE(source, &prefab);
  EXPECT_TRUE(m.Contains("Sfx", "Beep"));
  EXPECT_EQ(source->clip(), prefab.clip());
  EXPECT_FLOAT_EQ(source->volume(), 0.5f);
  Run(0.3);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(Mix::Mean(mix_.Window(0.1, 0.3)), 0.25f, 0.01f);  // level x volume

  ASSERT_TRUE(m.Despawn("Sfx", source->Object().GetTransform()));
  Run(0.3);
  EXPECT_LT(Mix::Peak(mix_.Window(0.45, 0.6)), 1e-4f);  // a despawned source is silent

  audio::AudioSource* again = m.Spawn("Sfx", prefab);
  EXPECT_EQ(again, source);  // the despawned instance comes back
  again->Play();
  Run(0.3);
  EXPECT_NEAR(Mix::Mean(mix_.Window(0.7, 0.9)), 0.25f, 0.01f);
}

}  // namespace
}  // namespace korvo::test
