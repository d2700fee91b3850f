#pragma once
// Decodes the video track of an MP4 (or any container FFmpeg reads) held in memory, frame by
// frame, into tightly packed RGBA rows (top row first), and the first audio track, as it comes
// in the container beside the frames, into interleaved float samples. The bytes are shared, not
// copied, and must stay unchanged while the decoder lives.
//
// Failures (unreadable container, no video track, no decoder, a damaged packet that stops the
// stream) are reported as failed results with their reason; nothing throws and nothing
// reads outside the given bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Result.h"

namespace video {

struct ClipInfo {
  int width = 0;
  int height = 0;
  double frameRate = 0;     // frames per second of the video track
  int64_t frameCount = 0;   // frames in the track (from the container, else from its length)
  int audioTrackCount = 0;  // audio tracks in the container
  // The sound of the first audio track, when it decodes: 1 or 2 channels (more are cut to the
  // first two), sample frames per second. 0 channels without sound.
  int audioChannels = 0;
  int audioRate = 0;
};

class ClipDecoder {
 public:
  ClipDecoder();
  ~ClipDecoder();
  ClipDecoder(const ClipDecoder&) = delete;
  ClipDecoder& operator=(const ClipDecoder&) = delete;

  // Opens the container and the video decoder.
  engine::Result<void> Open(std::shared_ptr<const std::vector<uint8_t>> bytes);
  bool isOpen() const;
  // Closes the clip (frees the decoder); info() is empty again.
  void Close();
  const ClipInfo& info() const { return info_; }

  // Decodes the next frame. With `rgba` it is converted into it (resized to width * height * 4);
  // without, the frame is decoded and dropped (catching up). False at the end of the track; a
  // failure when a frame does not decode.
  engine::Result<bool> Next(std::vector<uint8_t>* rgba);
  // Back to the first frame.
  engine::Result<void> Rewind();
  // Moves the samples decoded so far (interleaved, audioChannels per frame) into `out`.
  void TakeAudio(std::vector<float>& out);

 private:
  struct Impl;
  engine::Failure Fail(const std::string& what, int code);
  engine::Failure Abandon(const std::string& what, int code);  // Fail, with nothing left open
  void OpenAudio();
  void DecodeAudio(bool flush);

  std::unique_ptr<Impl> impl_;
  ClipInfo info_;
};

}  // namespace video
