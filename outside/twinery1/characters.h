// How the narrow texts of one call divide into characters: single bytes, or the lead and trail
// bytes of the calling thread's double-byte ANSI code page.
//
// Compiled once for each instruction set of lanes.h, in that build's namespace.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "lanes.h"
#include "last_error_keeper.h"

namespace twinery {
namespace TWINERY_ISA {

// How the narrow texts of one call divide into characters. Every ANSI code page is single-byte
// below 0x80 (lead bytes lie above it), so while a walk sees only such bytes the question does
// not arise; the thread's code page is asked at the first byte above 0x7F, or at once when the
// token has one, and the answer holds for the rest of the call.
class NarrowCharacters {
 public:
  bool IsDecided() const { return m_state != State::Undecided; }
  bool IsDoubleByte() const { return m_state == State::DoubleByte; }

  // Learns the calling thread's ANSI code page. A code page the platform cannot describe is
  // taken as single-byte; the caller's last-error value is kept either way.
  __attribute__((noinline)) void Decide() {
    CPINFO info;
    BOOL fKnown;
    {
      LastErrorKeeper keepCallersError;
      fKnown = GetCPInfo(CP_THREAD_ACP, &info);
    }
    m_state = State::SingleByte;
    if (!fKnown || info.MaxCharSize != 2) return;  // UTF-8 (4) is self-synchronising
    for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
      for (unsigned ch = info.LeadByte[i]; ch <= info.LeadByte[i + 1]; ++ch) {
        if (ch >= 0x80) m_rgLeadBits[(ch - 0x80) >> 5] |= 1u << (ch & 31);
      }
    }
    m_state = State::DoubleByte;
  }

  bool IsLead(char ch) const {
    unsigned u = (unsigned char)ch;
    return u >= 0x80 && (m_rgLeadBits[(u - 0x80) >> 5] >> (u & 31) & 1) != 0;
  }

  // Bytes of the character at p: a lead byte and its trail, or one byte (a lead byte just
  // before the terminator is a character of its own).
  size_t CharBytesAt(const char* p) const { return IsLead(p[0]) && p[1] != 0 ? 2 : 1; }

 private:
  enum class State { Undecided, SingleByte, DoubleByte };
  State m_state = State::Undecided;
  uint32_t m_rgLeadBits[4] = {};  // bytes 0x80 to 0xFF
};

// Wide texts need no such knowledge: every character is one unit.
struct WideCharacters {};

template <typename CharT>
struct CharactersOf;
template <>
struct CharactersOf<char> {
  using Type = NarrowCharacters;
};
template <>
struct CharactersOf<wchar_t> {
  using Type = WideCharacters;
};
template <typename CharT>
using Characters = typename CharactersOf<CharT>::Type;

namespace narrow {

TWINERY_ALWAYS_INLINE inline bool IsHigh(char ch) { return (signed char)ch < 0; }

inline bool HasHighByte(const char* lpsz) {
  for (; *lpsz != 0; ++lpsz) {
    if (IsHigh(*lpsz)) return true;
  }
  return false;
}

// True when lpszToken, cut into characters, ends in a lead byte without its trail: such a
// token stands only where the text ends with that lead byte too.
inline bool EndsInLoneLead(const char* lpszToken, const NarrowCharacters& chars) {
  const char* p = lpszToken;
  while (p[0] != 0 && p[chars.CharBytesAt(p)] != 0) p += chars.CharBytesAt(p);
  return chars.IsLead(p[0]) && p[1] == 0;
}

}  // namespace narrow

}  // namespace TWINERY_ISA
}  // namespace twinery
