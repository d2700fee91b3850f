/*
 * Turns PNG bytes into a CPU texture with libpng's simplified API: the header is read first, its
 * size is checked against fixed and caller limits, and only then is the pixel buffer allocated and
 * filled.
 */
#include "platform/assets/Texture2D.h"

#include <png.h>

#include <cstring>

namespace assets {

engine::Result<std::shared_ptr<Texture2D>> Texture2D::DecodePng(std::span<const uint8_t> bytes,
                                                                uint64_t maxBytes) {
  png_image image;
  // Zeroing lets `fail` test `message` and free the image even when no libpng read has begun, as
  // for empty data.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  auto fail = [&](const char* what) {
    std::string why = std::string("Invalid PNG : ") + (image.message[0] ? image.message : what);
    png_image_free(&image);
    return engine::Fail(std::move(why));
  };
  if (bytes.empty()) return fail("empty data");
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return fail("bad header");
  // Set after the header read, which stores the file's own format here; libpng then converts grey,
  // palette or RGB input to four bytes per pixel.
  image.format = PNG_FORMAT_RGBA;
  // Refuse sizes whose pixel buffer would not fit in memory sensibly (a hostile header).
  if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192)
    return fail("unsupported size");
  // Widened to 64 bits before multiplying: 8192 x 8192 x 4 gives 268435456, over the default limit
  // of 67108864, which 4096 x 4096 exactly meets.
  uint64_t decoded = uint64_t{image.width} * image.height * PNG_IMAGE_PIXEL_SIZE(image.format);
  if (decoded > maxBytes) {
    png_image_free(&image);
    return engine::Fail("Invalid PNG : " + std::to_string(image.width) + " x " +
                        std::to_string(image.height) + " decodes to " + std::to_string(decoded) +
                        " bytes, over the texture limit of " + std::to_string(maxBytes));
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(decoded));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return fail("bad data");
  auto tex = std::make_shared<Texture2D>(static_cast<int32_t>(image.width),
                                         static_cast<int32_t>(image.height), std::move(pixels));
  png_image_free(&image);
  return tex;
}

}  // namespace assets
