/*
 * Decodes WAV files from the source tree and plays them through one audio source into the recorded
 * loopback mix. Each sound is then judged by its length, its peak and the pitch of its first note.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "tests/platform/audio/AudioFixture.h"

namespace {

using korvo::test::Mix;

std::shared_ptr<assets::AudioClip> LoadSample(const std::string& name) {
  std::filesystem::path file = std::filesystem::path(KORVO_SOURCE_DIR) /
                               "content/package/Assets/HotUpdateResources/Other/Audio" /
                               (name + ".wav");
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives no bytes here, which leaves the refusal to the decoder.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto clip = assets::AudioClip::DecodeWav(bytes);
  if (!clip) {
    // ADD_FAILURE does not leave the function, so null is returned and the caller's ASSERT_TRUE
    // ends the test.
    ADD_FAILURE() << file << ": " << clip.error();
    return nullptr;
  }
  return clip.value();
}

class SampleSoundsTest : public korvo::test::AudioTest {};

// The package's sounds decode and play as the tones they were made from.
TEST_F(SampleSoundsTest, PackageSoundsPlayAsTheirTones) {
  struct Sample {
    const char* name;
    float seconds;
    double firstHz;
    // Length of the window measured from the start of the sound; later notes would spoil the
    // frequency count.
    double firstNote;  // seconds
  };
  const Sample samples[] = {{"login_bgm", 1.0f, 392, 0.25},
                            {"click", 0.04f, 1320, 0.04},
                            {"toggle_on", 0.07f, 880, 0.03},
                            {"reward", 0.2f, 784, 0.08}};
  auto& src = engine::SceneObject::Create("speaker").AddComponent<audio::AudioSource>();
  src.playOnAwake = false;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    auto clip = LoadSample(s.name);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->length(), s.seconds, 1e-3);
    // The mix keeps growing over all samples, so each window is placed relative to what was
    // recorded before it.
    double start = Recorded();
    src.PlayOneShot(clip);
    // The extra 0.05 s lets a sound end before the next begins: "click" runs 0.09 s, nine frames
    // of 0.01 s.
    Run(s.seconds + 0.05);
    std::vector<float> note = mix_.Window(start, start + s.firstNote);
    EXPECT_GT(Mix::Peak(note), 0.3f);
    // Five percent of 392 Hz allows 19.6 Hz either way.
    EXPECT_NEAR(Mix::Frequency(note), s.firstHz, s.firstHz * 0.05);
  }
}

}  // namespace
