// Colour rules of the look: the sky gradient around a phase colour, the ink that outlines
// every hazard (chosen for contrast against the sky of the moment), shades and lights of
// a face, and the WCAG contrast ratio the choice is measured with.
#pragma once

#include "platform/engine/math.h"

namespace eng::look {

// Relative luminance (sRGB, 0 black .. 1 white).
float Luminance(Color c);
// (L1 + 0.05) / (L2 + 0.05) with L1 the lighter one: 1 .. 21.
float ContrastRatio(Color a, Color b);

// Towards white (k > 0) or black (k < 0) by |k|, alpha kept.
Color Tone(Color c, float k);
// Blend of b over a by t, opaque.
Color Mix(Color a, Color b, float t);

// The sky at the top and at the bottom of the screen for a phase colour; the phase
// colour itself sits at kSkyPivot of the height (from the top).
Color SkyTop(Color sky);
Color SkyBottom(Color sky);
constexpr float kSkyPivot = 0.66f;
// The sky at a height on the screen: 0 top, 1 bottom.
Color SkyAt(Color sky, float v);

// The ink of hazard outlines for this sky: the dark or the light ink, whichever keeps
// the larger contrast with the whole gradient.
Color HazardInk(Color sky);

// The HUD's text (the white score, its gold after a new best, the line below it) over a
// sky too light for it gets a dark plate: the plate colour with the least alpha that
// keeps white at 4.5:1 and gold at 3:1 (large text) against the plate over that sky;
// alpha 0 when the sky alone does.
constexpr Color kHudWhite{0xF4 / 255.0f, 0xF6 / 255.0f, 0xFB / 255.0f, 1};
constexpr Color kHudGold{1, 0xD1 / 255.0f, 0x66 / 255.0f, 1};
Color HudPlate(Color skyBehind);
constexpr Color kDarkInk{0x16 / 255.0f, 0x12 / 255.0f, 0x21 / 255.0f, 1};
constexpr Color kLightInk{1, 0xF4 / 255.0f, 0xE0 / 255.0f, 1};
// Outline width in world units (the renderer keeps at least two pixels).
constexpr float kInkWidth = 0.06f;

// Accent of rewards and new bests.
constexpr Color kGold{1, 0xD1 / 255.0f, 0x66 / 255.0f, 1};

}  // namespace eng::look
