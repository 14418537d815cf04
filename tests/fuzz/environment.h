#pragma once
// What the targets share: one application on a headless screen (forms read their screen's pixel
// density when they are loaded) and the picture kind at a chosen colour depth.

namespace fuzz {

// Creates the application once, with the standard component classes registered and a trace sink
// that swallows every line (so the code that formats trace lines runs too).
void EnsureApplication();
// Registers the JPEG picture kind for images created from now on to decode at `depth` bits.
void UseJpegDepth(int depth);

}  // namespace fuzz
