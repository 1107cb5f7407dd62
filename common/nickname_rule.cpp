// The nickname rule on ICU: NFKC and NFD normalisers, case folding, character classes and
// the spoof checker's confusable skeletons. Names are at most a few dozen code points, so
// every step works on a whole UTF-16 copy. ICU is called through its table
// (common/icu_calls.h); reading the banned-word list needs none of it.
#include "common/nickname_rule.h"

#include <unicode/utf16.h>

#include "common/icu_calls.h"

#include <fstream>
#include <stdexcept>

namespace nickname {

namespace {

using U16 = std::u16string;

// Strict: ICU refuses overlong forms, surrogates and cut sequences.
std::optional<U16> FromUtf8(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  Icu().strFromUTF8(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
  U16 out(static_cast<std::size_t>(len), u'\0');
  err = U_ZERO_ERROR;
  Icu().strFromUTF8(out.data(), len, nullptr, s.data(), static_cast<int32_t>(s.size()), &err);
  if (U_FAILURE(err)) return std::nullopt;
  return out;
}

// For keys of text that may not be UTF-8 (a name typed into the admin command): bad bytes
// become U+FFFD.
U16 FromUtf8Lenient(std::string_view s) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  Icu().strFromUTF8WithSub(nullptr, 0, &len, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  U16 out(static_cast<std::size_t>(len), u'\0');
  err = U_ZERO_ERROR;
  Icu().strFromUTF8WithSub(out.data(), len, nullptr, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return U16();
  return out;
}

std::string ToUtf8(const U16& s) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = 0;
  Icu().strToUTF8(nullptr, 0, &len, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), &err);
  std::string out(static_cast<std::size_t>(len), '\0');
  err = U_ZERO_ERROR;
  Icu().strToUTF8(out.data(), len, nullptr, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
              &err);
  return U_FAILURE(err) ? std::string() : out;
}

// Runs an ICU function of the (dest, capacity, &error) kind twice: once for the size.
template <class F>
U16 Produce(F&& f) {
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = f(nullptr, 0, &err);
  if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) throw std::runtime_error(Icu().errorName(err));
  U16 out(static_cast<std::size_t>(len), u'\0');
  err = U_ZERO_ERROR;
  f(reinterpret_cast<UChar*>(out.data()), len, &err);
  if (U_FAILURE(err)) throw std::runtime_error(Icu().errorName(err));
  return out;
}

const UNormalizer2* Nfkc() {
  UErrorCode err = U_ZERO_ERROR;
  static const UNormalizer2* n = Icu().getNFKCInstance(&err);
  if (!n) throw std::runtime_error("ICU has no NFKC data");
  return n;
}

const UNormalizer2* Nfd() {
  UErrorCode err = U_ZERO_ERROR;
  static const UNormalizer2* n = Icu().getNFDInstance(&err);
  if (!n) throw std::runtime_error("ICU has no NFD data");
  return n;
}

// ICU refuses an empty source in some of these calls; nothing in, nothing out.
U16 Normalize(const UNormalizer2* n, const U16& s) {
  if (s.empty()) return s;
  return Produce([&](UChar* d, int32_t cap, UErrorCode* e) {
    return Icu().normalize(n, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), d, cap, e);
  });
}

// Upper case in the root locale: İ keeps its dot as a mark, ß becomes SS. Upper case
// rather than folding, because capitals are where Latin and Cyrillic letters look alike
// (М and M, Н and H), and the skeleton keeps I and L apart while it maps i to I's l.
U16 Upper(const U16& s) {
  if (s.empty()) return s;
  return Produce([&](UChar* d, int32_t cap, UErrorCode* e) {
    return Icu().strToUpper(d, cap, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()), "", e);
  });
}

// One checker for the process: getting a skeleton only reads it, from any thread.
const USpoofChecker* Spoof() {
  static const USpoofChecker* checker = [] {
    UErrorCode err = U_ZERO_ERROR;
    USpoofChecker* c = Icu().spoofOpen(&err);
    if (U_FAILURE(err)) throw std::runtime_error(std::string("ICU spoof checker: ") + Icu().errorName(err));
    return c;
  }();
  return checker;
}

U16 Skeleton(const U16& s) {
  if (s.empty()) return s;
  return Produce([&](UChar* d, int32_t cap, UErrorCode* e) {
    return Icu().spoofGetSkeleton(Spoof(), 0, reinterpret_cast<const UChar*>(s.data()), static_cast<int32_t>(s.size()),
                              d, cap, e);
  });
}

template <class Keep>
U16 Filter(const U16& s, Keep keep) {
  U16 out;
  UChar32 prev = 0;
  for (int32_t i = 0, n = static_cast<int32_t>(s.size()); i < n;) {
    UChar32 c;
    U16_NEXT(s.data(), i, n, c);
    if (keep(c, prev)) {
      UChar buf[2];
      int32_t k = 0;
      U16_APPEND_UNSAFE(buf, k, c);
      out.append(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(k));
    }
    prev = c;
  }
  return out;
}

// The general category of c as a mask (U_GET_GC_MASK through the table).
std::uint32_t GcMask(UChar32 c) { return U_MASK(Icu().charType(c)); }

bool IsMark(UChar32 c) { return (GcMask(c) & U_GC_M_MASK) != 0; }

// Hangul fillers draw nothing and are letters to Unicode; they are default-ignorable too,
// but named here so the rule does not hang on that.
bool IsFiller(UChar32 c) { return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0; }

bool ShowsNothing(UChar32 c) {
  return IsMark(c) || IsFiller(c) || Icu().isUWhiteSpace(c) ||
         Icu().hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         (GcMask(c) & (U_GC_CF_MASK | U_GC_CC_MASK)) != 0;
}

bool AllowedInName(UChar32 c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-' || c == '.';
  if (IsFiller(c) || Icu().hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
  // Vowel signs and other combining marks belong to the letters of many scripts.
  const int8_t type = Icu().charType(c);
  return Icu().isUAlphabetic(c) || type == U_DECIMAL_DIGIT_NUMBER || type == U_NON_SPACING_MARK ||
         type == U_COMBINING_SPACING_MARK;
}

// I's skeleton is l; the dot İ (U+0130) brings along is dropped, so İ compares as I does.
U16 DropDotOfI(const U16& nfd) {
  return Filter(nfd, [](UChar32 c, UChar32 prev) { return !(c == 0x0307 && prev == 'l'); });
}

bool IsLetter(UChar32 c, UChar32) { return (GcMask(c) & U_GC_L_MASK) != 0 && !IsFiller(c); }

U16 NormaliseU16(const U16& raw) {
  U16 s = Normalize(Nfkc(), raw);
  std::size_t b = 0, e = s.size();
  // White space is all in the Basic Multilingual Plane, so one unit is one code point here.
  while (b < e && Icu().isUWhiteSpace(s[b])) ++b;
  while (e > b && Icu().isUWhiteSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

U16 SameNameKeyU16(const U16& name) { return DropDotOfI(Skeleton(Upper(NormaliseU16(name)))); }

// Letters are kept before the skeleton is taken, since it turns digits into letters
// (0 into O); and after, since it puts marks back (its result is decomposed).
U16 BanKeyU16(const U16& name) {
  const U16 letters = Filter(Normalize(Nfd(), Upper(NormaliseU16(name))), IsLetter);
  return Filter(Skeleton(letters), IsLetter);
}

}  // namespace

std::optional<std::string> Normalise(std::string_view raw) {
  auto s = FromUtf8(raw);
  if (!s) return std::nullopt;
  return ToUtf8(NormaliseU16(*s));
}

bool IsUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    // The well-formed sequences: the second byte's range depends on the first (no
    // overlong forms, no surrogates, nothing above U+10FFFF); the rest are 80..BF.
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) len = 3, lo = 0xA0;
    else if (b == 0xED) len = 3, hi = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF) len = 3;
    else if (b == 0xF0) len = 4, lo = 0x90;
    else if (b == 0xF4) len = 4, hi = 0x8F;
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else return false;
    if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::size_t CountCodePoints(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string SameNameKey(std::string_view name) { return ToUtf8(SameNameKeyU16(FromUtf8Lenient(name))); }

std::string BanKey(std::string_view name) { return ToUtf8(BanKeyU16(FromUtf8Lenient(name))); }

BannedWords::BannedWords(std::vector<std::string> words) : words_(std::move(words)) {
  for (const std::string& w : words_) keys_.push_back(BanKey(w));
}

BannedWords BannedWords::Load(const std::string& path) { return BannedWords(ReadList(path)); }

std::vector<std::string> BannedWords::ReadList(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(path + ": cannot read the banned-word list");
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    const std::size_t b = line.find_last_not_of(" \t\r");
    std::string w = line.substr(a, b - a + 1);
    if (!IsUtf8(w)) throw std::runtime_error(path + ": a line is not valid UTF-8");
    words.push_back(std::move(w));
  }
  if (words.empty()) throw std::runtime_error(path + ": the banned-word list holds no word");
  return words;
}

std::string BannedWords::FindIn(std::string_view name) const {
  // The letters alone catch what was put between them; the full skeleton catches digits
  // standing for the letters they look like (0 for o).
  const std::string letters = BanKey(name);
  const std::string skeleton = SameNameKey(name);
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i].empty()) continue;
    if (letters.find(keys_[i]) != std::string::npos || skeleton.find(keys_[i]) != std::string::npos) return words_[i];
  }
  return "";
}

Verdict Check(std::string_view raw, const BannedWords& banned) {
  auto decoded = FromUtf8(raw);
  if (!decoded) return {Problem::Encoding, ""};
  const U16 name = NormaliseU16(*decoded);
  Verdict v{Problem::None, ToUtf8(name)};
  std::size_t length = 0;
  bool visible = false, allowed = true;
  for (int32_t i = 0, n = static_cast<int32_t>(name.size()); i < n; ++length) {
    UChar32 c;
    U16_NEXT(name.data(), i, n, c);
    visible = visible || !ShowsNothing(c);
    allowed = allowed && AllowedInName(c);
  }
  if (length > 0 && !visible) v.problem = Problem::Invisible;
  else if (length < kMinLength) v.problem = Problem::TooShort;
  else if (length > kMaxLength) v.problem = Problem::TooLong;
  else if (!allowed) v.problem = Problem::Characters;
  else if (!banned.FindIn(v.name).empty()) v.problem = Problem::BannedWord;
  return v;
}

}  // namespace nickname
