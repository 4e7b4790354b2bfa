// The year tests and the current time through a template, in the zone the test is run in.
#include "chronale_api.h"

#include <oleauto.h>

#include <cstdio>
#include <string>

using chronale_test::Chronale;

namespace {

// The valid range is 1582 to 9999, tested on both sides of each end. Inside it, 1700 and 1900
// divide by 100 but not by 400 and are no leap years, while 1600 and 2000 are.
TEST(Years, GregorianRangeAndLeapYears) {
  struct Case {
    unsigned uYear;
    BOOL fValid;
    BOOL fLeap;
  } cases[] = {
      {0, FALSE, FALSE},      {1500, FALSE, FALSE}, {1581, FALSE, FALSE}, {1582, TRUE, FALSE},
      {1600, TRUE, TRUE},     {1700, TRUE, FALSE},  {1900, TRUE, FALSE},  {2000, TRUE, TRUE},
      {2015, TRUE, FALSE},    {2016, TRUE, TRUE},   {9996, TRUE, TRUE},   {9999, TRUE, FALSE},
      {10000, FALSE, FALSE},  {0xFFFFFFFFu, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "year " << c.uYear);
    // FALSE from the leap year test can mean an ordinary year or one out of range, and only the
    // last error separates them: 2015 gives 0, 1500 gives CHRONALE_E_BAD_YEAR. Success clears the
    // preset value to 0.
    DWORD dwExpectedError = c.fValid ? 0 : CHRONALE_E_BAD_YEAR;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(c.fValid, Chronale().pIsValidGregorianYear(c.uYear));
    EXPECT_EQ(dwExpectedError, GetLastError());
    SetLastError(0xdeadbeef);
    EXPECT_EQ(c.fLeap, Chronale().pIsLeapYear(c.uYear));
    EXPECT_EQ(dwExpectedError, GetLastError());
  }
}

// Must stay in step with the sscanf format in SecondsOfStamp. It has no milliseconds, so a stamp
// is cut down to the whole second.
const char kStampTemplate[] = "^YYYY-^MM-^DD ^hh:^mm:^ss";

// Reads back a text of kStampTemplate as a count of seconds.
bool SecondsOfStamp(const std::string& stamp, LONGLONG* pllSeconds) {
  // Zeroed because the stamp supplies neither milliseconds nor a weekday; the conversion to a
  // FILETIME ignores the weekday.
  SYSTEMTIME time = {};
  unsigned y, mo, d, h, mi, s;
  // All six numbers must be read; otherwise the caller's count is left unwritten.
  if (sscanf(stamp.c_str(), "%4u-%2u-%2u %2u:%2u:%2u", &y, &mo, &d, &h, &mi, &s) != 6) return false;
  time.wYear = (WORD)y; time.wMonth = (WORD)mo; time.wDay = (WORD)d;
  time.wHour = (WORD)h; time.wMinute = (WORD)mi; time.wSecond = (WORD)s;
  FILETIME ft;
  // Refuses impossible dates such as month 13. It treats every stamp as UTC, local ones included,
  // so subtracting two counts yields the zone's offset. A FILETIME counts units of 100
  // nanoseconds, hence the division by ten million below.
  if (!SystemTimeToFileTime(&time, &ft)) return false;
  *pllSeconds = (LONGLONG)(((ULONGLONG)ft.dwHighDateTime << 32 | ft.dwLowDateTime) / 10000000ull);
  return true;
}

// Minutes the active zone is ahead of UTC now, as the platform reports it in this process.
LONG ZoneOffsetMinutes() {
  TIME_ZONE_INFORMATION zone;
  DWORD dwZone = GetTimeZoneInformation(&zone);
  LONG lBias = zone.Bias;
  // Only the extra bias of the period now in force counts; a zone without daylight saving reports
  // neither period and keeps the plain bias.
  if (dwZone == TIME_ZONE_ID_DAYLIGHT) lBias += zone.DaylightBias;
  if (dwZone == TIME_ZONE_ID_STANDARD) lBias += zone.StandardBias;
  // The platform defines UTC as local time plus bias, so the sign is turned. A zone one hour
  // ahead, in summer, has -60 + -60 = -120 and returns 120.
  return -lBias;
}

TEST(TimeNow, LocalAndUtcDifferByTheZonesOffset) {
  LONG lOffset = ZoneOffsetMinutes();
  // The test is run in a zone away from UTC; with none the comparison would show nothing.
  ASSERT_NE(0, lOffset) << "run this test with TZ set to a zone away from UTC";
  std::wstring wideTemplate = chronale_test::AsciiWide(kStampTemplate);
  for (bool fWide : {false, true}) {
    SCOPED_TRACE(fWide ? "wide" : "narrow");
    std::string utc, local;
    // UTC is rendered first and local time second. The bounds on the drift below rely on this
    // order: the later reading can only be equal or ahead.
    for (BOOL bUTC : {TRUE, FALSE}) {
      SetLastError(0xdeadbeef);
      std::string text;
      if (fWide) {
        wchar_t* lpsz = Chronale().pFormatTimeNowW(wideTemplate.c_str(), bUTC);
        ASSERT_NE(nullptr, lpsz);
        text = testkit::Narrow(lpsz);
        chronale_test::Free(lpsz);
      } else {
        char* lpsz = Chronale().pFormatTimeNowA(kStampTemplate, bUTC);
        ASSERT_NE(nullptr, lpsz);
        text = lpsz;
        chronale_test::Free(lpsz);
      }
      EXPECT_EQ(0u, GetLastError());
      (bUTC ? utc : local) = text;
    }
    LONGLONG llUtc = 0, llLocal = 0;
    ASSERT_TRUE(SecondsOfStamp(utc, &llUtc)) << utc;
    ASSERT_TRUE(SecondsOfStamp(local, &llLocal)) << local;
    // The two readings of the clock lie a moment apart: a second boundary may fall between.
    LONGLONG llDrift = (llLocal - llUtc) - (LONGLONG)lOffset * 60;
    // With an offset of 120 minutes, local minus UTC is 7200 seconds, or 7201 if a second ended
    // between the calls, so the drift is 0 or 1.
    EXPECT_LE(llDrift, 1) << "utc " << utc << ", local " << local << ", offset " << lOffset;
    EXPECT_GE(llDrift, 0) << "utc " << utc << ", local " << local << ", offset " << lOffset;
  }
}

TEST(TimeNow, UtcMatchesTheSystemClock) {
  // The clock is read on both sides of the call, so a midnight falling in between still matches
  // one of the two dates.
  SYSTEMTIME before, after;
  GetSystemTime(&before);
  wchar_t* lpsz = Chronale().pFormatTimeNowW(L"^YYYY-^MM-^DD", TRUE);
  GetSystemTime(&after);
  ASSERT_NE(nullptr, lpsz);
  wchar_t szBefore[16], szAfter[16];
  swprintf(szBefore, 16, L"%04u-%02u-%02u", before.wYear, before.wMonth, before.wDay);
  swprintf(szAfter, 16, L"%04u-%02u-%02u", after.wYear, after.wMonth, after.wDay);
  EXPECT_TRUE(std::wstring(lpsz) == szBefore || std::wstring(lpsz) == szAfter) << testkit::Narrow(lpsz);
  chronale_test::Free(lpsz);
}

// The comparisons are of addresses, not of text: the current-time routines hand back the same
// constant empty string as the template engine. It is no heap block, so nothing is released here.
TEST(TimeNow, EngineFailureIsTheConstantEmptyString) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Chronale().pReformatW(&date, nullptr), Chronale().pFormatTimeNowW(nullptr, FALSE));
  EXPECT_EQ(CHRONALE_E_NULL_TEMPLATE, GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(Chronale().pReformatA(&date, ""), Chronale().pFormatTimeNowA("", TRUE));
  EXPECT_EQ(CHRONALE_E_EMPTY_TEMPLATE, GetLastError());
}

TEST(TimeNowVB, ReturnsTheTextAsABstrAndAnEmptyOneAtWorst) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  BSTR bstrYear = Chronale().pFormatTimeNowVB("year ^YYYY", TRUE);
  ASSERT_NE(nullptr, bstrYear);
  // "year " is 5 characters and the year 4 more.
  EXPECT_EQ(9u, SysStringLen(bstrYear));
  EXPECT_EQ(0, wcsncmp(L"year ", bstrYear, 5)) << testkit::Narrow(bstrYear);
  // A tolerance of one year covers a new year starting between the clock reading and the call.
  EXPECT_NEAR((double)now.wYear, (double)_wtoi(bstrYear + 5), 1.0);
  SysFreeString(bstrYear);

  // Here a failed rendering yields an empty BSTR that the caller releases with SysFreeString like
  // any other result, not the shared constant of the other two forms.
  for (const char* lpszTemplate : {(const char*)nullptr, ""}) {
    BSTR bstrEmpty = Chronale().pFormatTimeNowVB(lpszTemplate, FALSE);
    ASSERT_NE(nullptr, bstrEmpty);
    EXPECT_EQ(0u, SysStringLen(bstrEmpty));
    SysFreeString(bstrEmpty);
  }
}

}  // namespace
