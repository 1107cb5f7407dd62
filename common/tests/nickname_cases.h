// The nickname cases both test suites run: the game's through its nickname panel, the
// server's through its submission check, each against the shipped banned-word list, so
// the two cannot drift apart on what a name is.
#pragma once

#include <string>

#include "common/nickname_rule.h"

namespace nickname::cases {

// One row of the shared table: a raw input and what the nickname rule must make of it. The members
// are plain pointers and an enum, so the whole table can be constexpr and both suites can walk it
// without building anything first.
struct Case {
  // Names the row when a check on it fails, so it says what the input exercises rather than
  // repeating the input.
  const char* label;
  const char* typed;       // as the player typed it (UTF-8, or not)
  // The first failing check in the order of Problem, so a row with two faults names the earlier
  // one. Three U+3164 fillers are Invisible although a filler inside a name is Characters, and
  // three spaces are TooShort because trimming leaves nothing.
  Problem problem;         // what the rule finds
  // Empty in every row that is refused. Compare it only when problem is None, since Verdict::name
  // is described as keeping the normalised text of a refused name too.
  const char* normalised;  // the name submitted and stored, when accepted
};

// The array takes its size from its rows, so a row can be added without changing a count. Lengths
// are judged after normalising: eight pairs of e and U+0301 plus eight letters are 24 code points
// typed but 16 composed, which just fits, while the single U+FDFA grows to 18 and is too long. The
// BannedWord rows hold only while the shipped list contains the words they disguise.
inline constexpr Case kCases[] = {
    // normalising and trimming come before every check
    {"plain", "SkyPilot_7", Problem::None, "SkyPilot_7"},
    {"spaces_around", "  Pilot  ", Problem::None, "Pilot"},
    {"trailing_space_leaves_two", "ab ", Problem::TooShort, ""},
    {"three_spaces", "   ", Problem::TooShort, ""},
    {"ideographic_spaces_trimmed", "\u3000Pilot\u3000", Problem::None, "Pilot"},
    {"no_break_space_trimmed", "\u00a0Pilot", Problem::None, "Pilot"},
    {"fullwidth_letters", "\uff30\uff49\uff4c\uff4f\uff54", Problem::None, "Pilot"},
    {"composed_accent", "Ren\u00e9e", Problem::None, "Ren\u00e9e"},
    {"decomposed_accent_is_composed", "Rene\u0301e", Problem::None, "Ren\u00e9e"},
    {"ligature_spelt_out", "\ufb01sher", Problem::None, "fisher"},
    {"lithuanian", "\u017dvaig\u017ed\u0117", Problem::None, "\u017dvaig\u017ed\u0117"},
    // limits in code points of the normalised name
    {"two_cyrillic", "\u0416\u0436", Problem::TooShort, ""},
    {"three_cyrillic", "\u0416\u0436\u0436", Problem::None, "\u0416\u0436\u0436"},
    {"sixteen_cyrillic", "\u0416\u0451\u043b\u0442\u044b\u0439\u0448\u0430\u0440\u0432\u043d\u0435\u0431\u0435\u0441\u0430",
     Problem::None,
     "\u0416\u0451\u043b\u0442\u044b\u0439\u0448\u0430\u0440\u0432\u043d\u0435\u0431\u0435\u0441\u0430"},
    {"seventeen", "Abcdefghijklmnopq", Problem::TooLong, ""},
    {"sixteen_once_trimmed", "  Abcdefghijklmnop  ", Problem::None, "Abcdefghijklmnop"},
    {"sixteen_once_composed", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301abcdefgh", Problem::None,
     "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9abcdefgh"},
    {"one_sign_that_spells_out_eighteen", "\ufdfa", Problem::TooLong, ""},
    {"sign_spelt_out_in_letters", "\u3392x", Problem::None, "MHzx"},
    // blank-looking names
    {"hangul_fillers", "\u3164\u3164\u3164", Problem::Invisible, ""},
    {"halfwidth_hangul_fillers", "\uffa0\uffa0\uffa0\uffa0", Problem::Invisible, ""},
    {"choseong_and_jungseong_fillers", "\u115f\u1160\u115f", Problem::Invisible, ""},
    {"only_combining_marks", "\u0301\u0302\u0303", Problem::Invisible, ""},
    {"marks_around_a_space", "\u0301 \u0301", Problem::Invisible, ""},
    {"zero_width_spaces", "\u200b\u200b\u200b", Problem::Invisible, ""},
    {"filler_inside_a_name", "Ana\u3164Lee", Problem::Characters, ""},
    {"zero_width_joiner_inside", "An\u200da", Problem::Characters, ""},
    {"soft_hyphen_inside", "An\u00adna", Problem::Characters, ""},
    // characters
    {"vertical_bar", "An|a", Problem::Characters, ""},
    {"angle_brackets", "<b>b", Problem::Characters, ""},
    {"tab", "An\ta", Problem::Characters, ""},
    {"line_break", "An\na", Problem::Characters, ""},
    {"other_punctuation", "Ana!", Problem::Characters, ""},
    {"emoji", "Ana\U0001F388", Problem::Characters, ""},
    {"marks_on_letters", "a\u0301\u0301b", Problem::None, "\u00e1\u0301b"},
    {"invalid_utf8", "An\xff", Problem::Encoding, ""},
    {"overlong_utf8", "An\xc0\xaf", Problem::Encoding, ""},
    {"surrogate_utf8", "An\xed\xa0\x80", Problem::Encoding, ""},
    // banned words, in any case and however disguised
    {"banned_in_capitals", "FUCK", Problem::BannedWord, ""},
    {"banned_inside_a_word", "xxShitxx", Problem::BannedWord, ""},
    {"banned_in_fullwidth", "\uff46\uff55\uff43\uff4b", Problem::BannedWord, ""},
    {"banned_with_a_cyrillic_letter", "fu\u0441k", Problem::BannedWord, ""},
    {"banned_in_cyrillic_capitals", "\u041d\u0406TLER", Problem::BannedWord, ""},
    {"banned_with_an_inserted_mark", "fu\u0308ck", Problem::BannedWord, ""},
    {"banned_with_dots", "f.u.c.k", Problem::BannedWord, ""},
    {"banned_with_spaces", "s h i t", Problem::BannedWord, ""},
    {"banned_with_an_inserted_digit", "na1zi", Problem::BannedWord, ""},
    {"banned_with_zero_for_o", "p0rn", Problem::BannedWord, ""},
    {"banned_with_dotted_capital_i", "H\u0130TLER", Problem::BannedWord, ""},
    {"banned_with_dotted_capital_i_inside", "h\u0130tler", Problem::BannedWord, ""},
    {"banned_with_an_accent", "P\u00fatin", Problem::BannedWord, ""},
    {"clean_name_with_digits", "Nikita 1999", Problem::None, "Nikita 1999"},
};

// Returns an owning copy, so labels can be joined or compared by content instead of by pointer.
// The label must not be null, because std::string cannot be built from a null pointer.
inline std::string Label(const Case& c) { return c.label; }

}  // namespace nickname::cases
