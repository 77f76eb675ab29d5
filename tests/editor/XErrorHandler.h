#pragma once

/** Makes X errors harmless for this process, as a JUCE application does for itself.

    A console test program gets no X error handler from JUCE, and Xlib's default one ends the
    process on the first error, which a bare X server without a window manager raises for a
    dialog window. Kept apart from JUCE and GoogleTest: the X headers' macros clash with both.
*/
void ignoreXErrors();
