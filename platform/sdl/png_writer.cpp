// PNG encoding: signature, IHDR, the rows (each after a filter byte: none) deflated by
// zlib into one IDAT, and IEND; every chunk with its CRC.
#include "platform/sdl/png_writer.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace eng {

namespace {
// Turns rows of 8-bit pixels into a whole PNG in memory, then saves it. SavePng brings the surface
// into PNG's byte order, EncodePng drops the row padding, deflates the rows and lays out the
// chunks, and Chunk and Put32 append to the growing vector, highest byte first. The file is opened
// only after encoding has succeeded, so a failed encoding leaves an existing file untouched.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, size_t size) {
  Put32(out, static_cast<std::uint32_t>(size));
  // The length counts the data alone, but the CRC covers the type as well, so the start is taken
  // after the length and before the type.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (size) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<std::uint32_t>(crc));
}
}  // namespace

std::vector<std::uint8_t> EncodePng(const std::uint8_t* pixels, int width, int height, int channels, int pitch) {
  if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4) || pitch < width * channels) return {};
  const size_t row = static_cast<size_t>(width) * static_cast<size_t>(channels);
  std::vector<std::uint8_t> raw;
  raw.reserve((row + 1) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const std::uint8_t* src = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
    // Only the used bytes of a row are taken: 10 RGB pixels with a pitch of 32 give 30 bytes plus
    // the filter byte, and the 2 bytes of padding stay out.
    raw.insert(raw.end(), src, src + row);
  }
  // Room for the worst case. compress2 takes packedSize as the capacity and returns the real
  // length in it, to which the buffer is then cut so that no unused tail gets into IDAT.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
  packed.resize(packedSize);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.push_back(8);                        // bits a channel
  header.push_back(channels == 4 ? 6 : 2);    // colour type: RGBA or RGB
  header.push_back(0);                        // deflate
  header.push_back(0);                        // adaptive filters
  header.push_back(0);                        // no interlace
  Chunk(out, "IHDR", header.data(), header.size());
  Chunk(out, "IDAT", packed.data(), packed.size());
  Chunk(out, "IEND", nullptr, 0);
  return out;
}

std::string SavePng(SDL_Surface* surface, const std::string& path) {
  if (!surface) return "no image";
  const bool alpha = surface->format->Amask != 0;
  // Both formats name the order of bytes in memory, whatever the machine's endianness, as the
  // encoder reads plain bytes.
  const Uint32 format = alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
  // Owns only the converted copy; the caller's surface is never freed here.
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> converted(nullptr, SDL_FreeSurface);
  SDL_Surface* s = surface;
  if (surface->format->format != format) {
    converted.reset(SDL_ConvertSurfaceFormat(surface, format, 0));
    if (!converted) return std::string("cannot convert the image: ") + SDL_GetError();
    s = converted.get();
  }
  const std::vector<std::uint8_t> png =
      EncodePng(static_cast<const std::uint8_t*>(s->pixels), s->w, s->h, alpha ? 4 : 3, s->pitch);
  if (png.empty()) return "cannot encode the image";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "cannot write " + path;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose is called first, so the file is closed even after a short write; its result counts
  // because buffered bytes may reach the disk only then.
  if (std::fclose(f) != 0 || !ok) return "cannot write " + path;
  return "";
}

}  // namespace eng
