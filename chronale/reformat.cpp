// ReformatSysDateA_P6C / ReformatSysDateW_P6C: a date rendered through a caret-token template.
#include <cstring>
#include <utility>

#include "date_info.h"
#include "chronale_private.h"
#include "text_traits.h"
#include "text_unit.h"
#include "value_text.h"

namespace chronale {

namespace {

// Bytes of the working block each value is formatted into.
constexpr SIZE_T kValueBlockBytes = 1024;

// One call of the engine: owns the record's names, the current text once it is no longer the
// template and, inside a row, the value's text; what it still holds is released when it goes,
// keeping the reason of the failure. Each step answers whether it succeeded, and a step that
// fails sets the reason there and then (or leaves the one the failed call set); the last error
// is read at no other point, so a value left over from earlier calls, or set by a call that
// succeeded, can neither fail a call nor pose as its reason.
template <typename CharT>
class Reformatting {
  using Traits = TextTraits<CharT>;

 public:
  Reformatting(const SYSTEMTIME* lpDate, const CharT* lpszTemplate) : m_lpDate(lpDate), m_lpszTemplate(lpszTemplate) {}

  CharT* Run() {
    if (m_lpszTemplate == nullptr) {
      SetLastError(CHRONALE_E_NULL_TEMPLATE);
      return Traits::Empty();
    }
    if (textunit::UnitAt(m_lpszTemplate) == 0) {  // a wide template may lie at an odd address
      SetLastError(CHRONALE_E_EMPTY_TEMPLATE);
      return Traits::Empty();
    }
    HoldNames(GetDateInfoT<CharT>(m_lpDate));
    if (!m_rgNames[(int)TokenValue::DayName]) return Traits::Empty();
    GatherNumbers();
    for (const TokenRow& row : kTokenRows) {
      if (!ApplyRow(row)) return Traits::Empty();
    }
    return Finish();
  }

 private:
  // The record's names, held by the kind of value they give (the numbers hold none).
  void HoldNames(const typename Traits::DateInfo& info) {
    m_rgNames[(int)TokenValue::MonthName] = HeapText<CharT>((CharT*)info.lpszMonthName);
    m_rgNames[(int)TokenValue::AbbrMonthName] = HeapText<CharT>((CharT*)info.lpszAbbrMonthName);
    m_rgNames[(int)TokenValue::DayName] = HeapText<CharT>((CharT*)info.lpszDayName);
    m_rgNames[(int)TokenValue::AbbrDayName] = HeapText<CharT>((CharT*)info.lpszAbbrDayName);
  }

  // The date's numbers by their kind, gathered once for the fifteen rows.
  void GatherNumbers() {
    const SYSTEMTIME& date = *m_lpDate;
    m_rgNumbers[(int)TokenValue::Month] = date.wMonth;
    m_rgNumbers[(int)TokenValue::Day] = date.wDay;
    m_rgNumbers[(int)TokenValue::Year] = date.wYear;
    m_rgNumbers[(int)TokenValue::YearOfCentury] = date.wYear % 100u;
    m_rgNumbers[(int)TokenValue::Hour] = date.wHour;
    m_rgNumbers[(int)TokenValue::Minute] = date.wMinute;
    m_rgNumbers[(int)TokenValue::Second] = date.wSecond;
    m_rgNumbers[(int)TokenValue::Milliseconds] = date.wMilliseconds;
  }

  const CharT* Current() const { return m_current ? m_current.get() : m_lpszTemplate; }

  size_t FormatValue(const TokenRow& row, CharT* lpOut, size_t cchOut) const {
    if (const CharT* lpszName = m_rgNames[(int)row.value].get()) return FormatName(lpOut, cchOut, lpszName, row.cchMinWidth);
    return FormatUnsigned(lpOut, cchOut, m_rgNumbers[(int)row.value], row.cchMinWidth, row.chFill);
  }

  // The row's value in a new block trimmed to the text, or null (last error set).
  CharT* NewValueText(const TokenRow& row) const {
    HeapText<CharT> block((CharT*)AllocZeroed(kValueBlockBytes));
    if (!block) {
      SetLastError(CHRONALE_E_VALUE_ALLOC);
      return nullptr;
    }
    size_t cchValue = FormatValue(row, block.get(), kValueBlockBytes / sizeof(CharT));
    CharT* lpShrunk = ShrinkText(block.get(), cchValue);
    if (lpShrunk != nullptr) block.Take();  // the resized block is lpShrunk
    return lpShrunk;
  }

  // Replaces every occurrence of the row's token in the current text. False on failure.
  bool ApplyRow(const TokenRow& row) {
    const CharT* lpszToken = Traits::Token(row);
    if (!Traits::Find(Current(), lpszToken)) return true;
    HeapText<CharT> value(NewValueText(row));
    if (!value) return false;
    // Null: Twinery1's reason stands.
    HeapText<CharT> replaced(Traits::Replace(Current(), lpszToken, value.get()));
    if (!replaced) return false;
    // An empty text would pass for the failure result.
    if (*replaced.get() == 0) {
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
    if (!value.Release()) return false;
    HeapText<CharT> previous(std::move(m_current));
    m_current = std::move(replaced);
    return previous.Release() != FALSE;
  }

  // lpBlock resized to a text of cch characters and its terminator; null, with the reason,
  // when that cannot be (lpBlock is then still the caller's).
  static CharT* ShrinkText(CharT* lpBlock, size_t cch) {
    SIZE_T cb = 0;
    CharT* lpShrunk = TextBytes<CharT>(cch, &cb) ? (CharT*)HeapReAlloc(DefaultHeap(), 0, lpBlock, cb) : nullptr;
    if (lpShrunk == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return lpShrunk;
  }

  // A new block holding the template unchanged, or null (last error set).
  CharT* CopyOfTemplate() const {
    SIZE_T cb = 0;
    CharT* lpszCopy = TextBytes<CharT>(Traits::Length(m_lpszTemplate), &cb) ? (CharT*)AllocZeroed(cb) : nullptr;
    if (lpszCopy == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    return (CharT*)memcpy(lpszCopy, m_lpszTemplate, cb);
  }

  // The names released (a failed release fails the call), the text trimmed to its length.
  CharT* Finish() {
    BOOL fReleased = TRUE;
    for (HeapText<CharT>& name : m_rgNames) fReleased &= name.Release();
    if (!fReleased) return Traits::Empty();
    CharT* lpszResult = m_current ? ShrinkText(m_current.get(), Traits::Length(m_current.get())) : CopyOfTemplate();
    if (lpszResult == nullptr) return Traits::Empty();
    m_current.Take();  // the result is that block, resized
    SetLastError(0);
    return lpszResult;
  }

  const SYSTEMTIME* m_lpDate;
  const CharT* m_lpszTemplate;
  HeapText<CharT> m_current;  // null while the current text is the template itself
  HeapText<CharT> m_rgNames[kTokenValueCount];
  unsigned m_rgNumbers[kTokenValueCount] = {};
};

}  // namespace

template <typename CharT>
CharT* ReformatSysDateT(const SYSTEMTIME* lpDate, const CharT* lpszTemplate) {
  return Reformatting<CharT>(lpDate, lpszTemplate).Run();
}

template char* ReformatSysDateT<char>(const SYSTEMTIME*, const char*);
template wchar_t* ReformatSysDateT<wchar_t>(const SYSTEMTIME*, const wchar_t*);

}  // namespace chronale

/***********************************************************************
 *      ReformatSysDateA_P6C (Chronale.6)
 *
 * Fills lpszTemplate with the date: each of the fifteen caret tokens (^MMMM ^MMM ^MM ^DD ^D
 * ^YYYY ^YY ^hh ^h ^mm ^ss ^WWWW ^WWW ^WW ^ttt, tried in that order) is replaced everywhere by
 * its value, names from the user's locale; every other character passes through. Returns a new
 * default-heap block exactly the size of the text, with the last error 0. On failure returns
 * the library's constant empty string (never to be released) with the reason:
 *   CHRONALE_E_NULL_TEMPLATE, CHRONALE_E_EMPTY_TEMPLATE   no template to fill
 *   the codes of GetDateInfoA_P6C                          the names could not be had
 *   CHRONALE_E_VALUE_ALLOC                                 a value's working block not allocated
 *   ERROR_INVALID_DATA                                     the values left an empty text
 *   the failing call's own code                            a replacement or release failed
 */
extern "C" LPSTR __cdecl ReformatSysDateA_P6C(const SYSTEMTIME* lpDate, LPCSTR lpszTemplate) {
  return chronale::ReformatSysDateT<char>(lpDate, lpszTemplate);
}

/***********************************************************************
 *      ReformatSysDateW_P6C (Chronale.7)
 *
 * Wide form of ReformatSysDateA_P6C, with the same widths and fill.
 */
extern "C" LPWSTR __cdecl ReformatSysDateW_P6C(const SYSTEMTIME* lpDate, LPCWSTR lpszTemplate) {
  return chronale::ReformatSysDateT<wchar_t>(lpDate, lpszTemplate);
}
