/*
 * Counts the cursor's pixels over a connection opened for each call; a display that does not open,
 * or no image, gives false.
 */
#include "shown_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace quillet::testing_support {

bool shown_cursor_is_red(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  int red = 0;
  int opaque = 0;
  for (int i = 0; image && i < image->width * image->height; ++i) {
    const unsigned long pixel = image->pixels[i];
    if ((pixel >> 24) < 0x80) continue;
    ++opaque;
    const unsigned r = (pixel >> 16) & 0xff;
    const unsigned g = (pixel >> 8) & 0xff;
    const unsigned b = pixel & 0xff;
    if (r > 0x90 && g < 0x70 && b < 0x70) ++red;
  }
  if (image) XFree(image);
  XCloseDisplay(d);
  // Exactly half is not enough: 50 red of 100 opaque gives false.
  return opaque > 0 && red * 2 > opaque;
}

}  // namespace quillet::testing_support
