// Drawing of the editors' pictures.
#pragma once

#include "tools/pictures/picturetable.h"

typedef struct _cairo_surface cairo_surface_t;

namespace zorvpictures {

// Our artwork for a picture, at its table size (ARGB32; the caller destroys it).
cairo_surface_t* drawPicture(const PictureSpec& picture);

// A "coded" picture for tests: every pixel tells what it is. Film strips and
// stills: red = frame index, green = id & 255, blue = 0xC0 | (id >> 8).
// Window-sized pictures: red = x & 255, green = y & 255, blue = 0x40 |
// (x >> 8) << 2 | (y >> 8), plus 0x80 for a splash. Alpha is 255.
cairo_surface_t* codedPicture(const PictureSpec& picture);

// Makes CBitmap(id) load the product's pictures straight from the table:
// coded (tests that probe pixels) or our artwork (no embedded set needed).
void installCodedPictures(const char* product);
void installArtwork(const char* product);
// Back to the bundle's embedded pictures.
void uninstallPictures();

}  // namespace zorvpictures
