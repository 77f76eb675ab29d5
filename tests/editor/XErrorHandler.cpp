/*
 * Installs an Xlib error handler that returns 0, ignoring every X error.
 */
#include "XErrorHandler.h"

#include <X11/Xlib.h>

namespace
{
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void ignoreXErrors() { XSetErrorHandler (ignoreError); }
