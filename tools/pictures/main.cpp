// zorvpictures PRODUCT OUTDIR
// Draws the product's pictures as OUTDIR/pict_<id>.png and writes
// OUTDIR/pictures_<product>.cpp, which embeds them into the bundle and
// registers them as 'PICT' resources when the bundle loads.
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "macos/resources/zorvresources.h"
#include "tools/pictures/artwork.h"
#include "tools/pictures/embed.h"
#include "tools/pictures/picturetable.h"
#include "tools/common/safefilewriter.h"

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zorvpictures PRODUCT OUTDIR\n");
    return 2;
  }
  const std::string product = argv[1];
  const std::string dir = argv[2];
  size_t count = 0;
  const zorvpictures::PictureSpec* table = zorvpictures::table(&count);
  std::vector<const zorvpictures::PictureSpec*> pictures;
  for (size_t i = 0; i < count; ++i)
    if (product == table[i].product) pictures.push_back(&table[i]);
  if (pictures.empty()) {
    std::fprintf(stderr, "zorvpictures: unknown product %s\n", product.c_str());
    return 2;
  }
  for (const auto* p : pictures) {
    cairo_surface_t* s = zorvpictures::drawPicture(*p);
    const std::string path = dir + "/pict_" + std::to_string(p->id) + ".png";
    // Encoded in memory and written through the safe writer like every
    // other file a tool writes.
    std::vector<unsigned char> png;
    const cairo_status_t st = cairo_surface_write_to_png_stream(s, appendBytes, &png);
    cairo_surface_destroy(s);
    std::string error;
    if (st != CAIRO_STATUS_SUCCESS || !writeFileSafely(path, png, error)) {
      std::fprintf(stderr, "zorvpictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::vector<zorvpictures::EmbeddedFile> files;
  for (const auto* p : pictures)
    files.push_back({zorv::resourceType("PICT"), p->id, dir + "/pict_" + std::to_string(p->id) + ".png"});
  const std::string src = dir + "/pictures_" + product + ".cpp";
  if (!zorvpictures::writeEmbeddingSource(src, "pict_" + product, files)) {
    std::fprintf(stderr, "zorvpictures: cannot write %s\n", src.c_str());
    return 1;
  }
  return 0;
}
