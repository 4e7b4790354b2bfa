// ReformatSysDateA_P6C / ReformatSysDateW_P6C: a date rendered through a caret-token template.
#include "reformat.h"

#include <cstring>

#include "constant_empty.h"
#include "date_info.h"
#include "chronale_private.h"
#include "text_traits.h"
#include "text_unit.h"
#include "tokens.h"
#include "value_text.h"

namespace chronale {

namespace {

// Bytes of the working block each value is formatted into.
constexpr SIZE_T kValueBlockBytes = 1024;

// One call of the engine: owns the record's names, the current text and, inside a row, the
// value's block; releases what it still holds when it fails. Each step answers whether it
// succeeded, and a step that fails sets the reason there and then (or leaves the one the
// failed call set); the last error is read at no other point, so a value left over from
// earlier calls, or set by a call that succeeded, can neither fail a call nor pose as its
// reason.
template <typename CharT>
class Reformatting {
  using Traits = TextTraits<CharT>;

 public:
  Reformatting(const SYSTEMTIME* lpDate, const CharT* lpszTemplate)
      : m_lpDate(lpDate), m_lpszTemplate(lpszTemplate), m_lpszCurrent(const_cast<CharT*>(lpszTemplate)) {}

  CharT* Run() {
    if (m_lpszTemplate == nullptr) {
      SetLastError(CHRONALE_E_NULL_TEMPLATE);
      return ConstantEmpty<CharT>();
    }
    if (textunit::UnitAt(m_lpszTemplate) == 0) {  // a wide template may lie at an odd address
      SetLastError(CHRONALE_E_EMPTY_TEMPLATE);
      return ConstantEmpty<CharT>();
    }
    m_info = GetDateInfoT<CharT>(m_lpDate);
    m_fNamesHeld = true;
    if (m_info.lpszDayName == nullptr) return Fail();
    GatherValues();
    for (const TokenRow& row : kTokenRows) {
      if (!ApplyRow(row)) return Fail();
    }
    return Finish();
  }

 private:
  // Every value a row can ask for, by its kind: the record's names (null for the numbers) and
  // the date's numbers, gathered once for the fifteen rows.
  void GatherValues() {
    const SYSTEMTIME& date = *m_lpDate;
    m_rgpszNames[(int)TokenValue::MonthName] = (const CharT*)m_info.lpszMonthName;
    m_rgpszNames[(int)TokenValue::AbbrMonthName] = (const CharT*)m_info.lpszAbbrMonthName;
    m_rgpszNames[(int)TokenValue::DayName] = (const CharT*)m_info.lpszDayName;
    m_rgpszNames[(int)TokenValue::AbbrDayName] = (const CharT*)m_info.lpszAbbrDayName;
    m_rgNumbers[(int)TokenValue::Month] = date.wMonth;
    m_rgNumbers[(int)TokenValue::Day] = date.wDay;
    m_rgNumbers[(int)TokenValue::Year] = date.wYear;
    m_rgNumbers[(int)TokenValue::YearOfCentury] = date.wYear % 100u;
    m_rgNumbers[(int)TokenValue::Hour] = date.wHour;
    m_rgNumbers[(int)TokenValue::Minute] = date.wMinute;
    m_rgNumbers[(int)TokenValue::Second] = date.wSecond;
    m_rgNumbers[(int)TokenValue::Milliseconds] = date.wMilliseconds;
  }

  size_t FormatValue(const TokenRow& row, CharT* lpOut, size_t cchOut) const {
    if (const CharT* lpszName = m_rgpszNames[(int)row.value]) return FormatName(lpOut, cchOut, lpszName, row.cchMinWidth);
    return FormatUnsigned(lpOut, cchOut, m_rgNumbers[(int)row.value], row.cchMinWidth, row.chFill);
  }

  // The row's value in a new block trimmed to the text, or null (last error set).
  CharT* NewValueText(const TokenRow& row) const {
    CharT* lpBlock = (CharT*)AllocZeroed(kValueBlockBytes);
    if (lpBlock == nullptr) {
      SetLastError(CHRONALE_E_VALUE_ALLOC);
      return nullptr;
    }
    size_t cchValue = FormatValue(row, lpBlock, kValueBlockBytes / sizeof(CharT));
    CharT* lpShrunk = ShrinkText(lpBlock, cchValue);
    if (lpShrunk == nullptr) {
      LastErrorKeeper keepReason;
      Release(lpBlock);
    }
    return lpShrunk;
  }

  // Replaces every occurrence of the row's token in the current text. False on failure.
  bool ApplyRow(const TokenRow& row) {
    const CharT* lpszToken = TokenOf<CharT>(row);
    if (!Traits::Find(m_lpszCurrent, lpszToken)) return true;
    CharT* lpszValue = NewValueText(row);
    if (lpszValue == nullptr) return false;

    CharT* lpszNew = Traits::Replace(m_lpszCurrent, lpszToken, lpszValue);
    if (lpszNew == nullptr || *lpszNew == 0) {
      // Null: Twinery1's reason stands. An empty text would pass for the failure result.
      if (lpszNew != nullptr) SetLastError(ERROR_INVALID_DATA);
      LastErrorKeeper keepReason;
      Release(lpszNew);
      Release(lpszValue);
      return false;
    }
    if (!Release(lpszValue)) {
      LastErrorKeeper keepReason;
      Release(lpszNew);
      return false;
    }
    CharT* lpszPrevious = m_lpszCurrent;
    m_lpszCurrent = lpszNew;
    return lpszPrevious == m_lpszTemplate || Release(lpszPrevious);
  }

  // lpBlock resized to a text of cch characters and its terminator; null, with the reason,
  // when that cannot be (lpBlock is then still the caller's).
  static CharT* ShrinkText(CharT* lpBlock, size_t cch) {
    SIZE_T cb = 0;
    CharT* lpShrunk = TextBytes<CharT>(cch, &cb) ? (CharT*)HeapReAlloc(ProcessHeap(), 0, lpBlock, cb) : nullptr;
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

  CharT* Finish() {
    m_fNamesHeld = false;
    if (!ReleaseDateInfoNames(m_info)) return Fail();
    CharT* lpszResult = m_lpszCurrent == m_lpszTemplate ? CopyOfTemplate()
                                                        : ShrinkText(m_lpszCurrent, Traits::Length(m_lpszCurrent));
    if (lpszResult == nullptr) return Fail();
    m_lpszCurrent = lpszResult;
    SetLastError(0);
    return lpszResult;
  }

  CharT* Fail() {
    LastErrorKeeper keepReason;
    if (m_fNamesHeld) ReleaseDateInfoNames(m_info);
    m_fNamesHeld = false;
    if (m_lpszCurrent != m_lpszTemplate) Release(m_lpszCurrent);
    m_lpszCurrent = const_cast<CharT*>(m_lpszTemplate);
    return ConstantEmpty<CharT>();
  }

  const SYSTEMTIME* m_lpDate;
  const CharT* m_lpszTemplate;
  CharT* m_lpszCurrent;
  typename Traits::DateInfo m_info = {};
  bool m_fNamesHeld = false;
  const CharT* m_rgpszNames[kTokenValueCount] = {};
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
