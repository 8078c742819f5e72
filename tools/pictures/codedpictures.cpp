/*
 * Points CBitmap's factory at the picture table: an id the product lacks gives null, and any other
 * id becomes coded test pixels or artwork; uninstalling clears the factory.
 */
#include <string>

#include "gui/vstgui.h"
#include "tools/pictures/artwork.h"

namespace zorvpictures {

void installCodedPictures(const char* product) {
  // Copied into the lambda, so the factory does not depend on the caller's string staying alive.
  const std::string name = product;
  CBitmap::setFactory([name](long id) -> cairo_surface_t* {
    const PictureSpec* p = find(name.c_str(), (int)id);
    return p ? codedPicture(*p) : nullptr;
  });
}

void installArtwork(const char* product) {
  const std::string name = product;
  CBitmap::setFactory([name](long id) -> cairo_surface_t* {
    const PictureSpec* p = find(name.c_str(), (int)id);
    return p ? drawPicture(*p) : nullptr;
  });
}

void uninstallPictures() { CBitmap::setFactory(nullptr); }

}  // namespace zorvpictures
