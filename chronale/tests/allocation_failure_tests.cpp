// The allocation rows of the failure tables, by real means: the process's default heap filled
// until it can satisfy nothing (or, for a value block, nothing but the four name blocks).
// Results are recorded while the heap is full and checked once it is given back.
#include "chronale_api.h"
#include "testkit/heap_exhauster.h"

namespace {

using chronale_test::Chronale;

struct Outcome {
  const void* lpResult;
  DWORD dwLastError;
};

template <typename Call>
Outcome Record(Call call) {
  SetLastError(0xdeadbeef);
  const void* lpResult = call();
  return Outcome{lpResult, GetLastError()};
}

TEST(AllocationFailure, NameAndWeekdayBlocksNotAllocated) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  const void* lpEmptyW = Chronale().pReformatW(&date, nullptr);
  const void* lpEmptyA = Chronale().pReformatA(&date, nullptr);
  DateInfoW infoW{};
  DateInfoA infoA{};
  Outcome dateInfoW, dateInfoA, weekdayW, weekdayA, reformatW, reformatA;
  {
    testkit::DefaultHeapExhausted exhausted;
    ASSERT_TRUE(exhausted.ok());
    dateInfoW = Record([&] { infoW = Chronale().pGetDateInfoW(&date); return (const void*)infoW.lpSysTime; });
    dateInfoA = Record([&] { infoA = Chronale().pGetDateInfoA(&date); return (const void*)infoA.lpSysTime; });
    weekdayW = Record([&] { return (const void*)Chronale().pSpellWeekDayW(2, CHRONALE_DAY_FULL); });
    weekdayA = Record([&] { return (const void*)Chronale().pSpellWeekDayA(2, CHRONALE_DAY_ABBREVIATED); });
    reformatW = Record([&] { return (const void*)Chronale().pReformatW(&date, L"^D"); });
    reformatA = Record([&] { return (const void*)Chronale().pReformatA(&date, "^D"); });
  }
  EXPECT_EQ(&date, dateInfoW.lpResult);
  EXPECT_EQ(CHRONALE_E_NAME_ALLOC, dateInfoW.dwLastError);
  EXPECT_TRUE(!infoW.lpszAbbrMonthName && !infoW.lpszMonthName && !infoW.lpszAbbrDayName && !infoW.lpszDayName);
  EXPECT_EQ(&date, dateInfoA.lpResult);
  EXPECT_EQ(CHRONALE_E_NAME_ALLOC, dateInfoA.dwLastError);
  EXPECT_TRUE(!infoA.lpszAbbrMonthName && !infoA.lpszMonthName && !infoA.lpszAbbrDayName && !infoA.lpszDayName);
  EXPECT_EQ(nullptr, weekdayW.lpResult);
  EXPECT_EQ(CHRONALE_E_WEEKDAY_ALLOC, weekdayW.dwLastError);
  EXPECT_EQ(nullptr, weekdayA.lpResult);
  EXPECT_EQ(CHRONALE_E_WEEKDAY_ALLOC, weekdayA.dwLastError);
  EXPECT_EQ(lpEmptyW, reformatW.lpResult);
  EXPECT_EQ(CHRONALE_E_NAME_ALLOC, reformatW.dwLastError);
  EXPECT_EQ(lpEmptyA, reformatA.lpResult);
  EXPECT_EQ(CHRONALE_E_NAME_ALLOC, reformatA.dwLastError);
}

// Room for the four name blocks of one call (128 bytes each in the wide form) but for no
// 1024-byte value block: the record is built and the first row's value cannot be formatted.
TEST(AllocationFailure, ValueBlockNotAllocated) {
  SYSTEMTIME date = chronale_test::Wednesday14October2015();
  const void* lpEmptyW = Chronale().pReformatW(&date, nullptr);
  Outcome reformatW;
  {
    testkit::DefaultHeapExhausted exhausted(128, 4);
    ASSERT_TRUE(exhausted.ok());
    exhausted.GiveBackSpares();
    reformatW = Record([&] { return (const void*)Chronale().pReformatW(&date, L"^D"); });
  }
  EXPECT_EQ(lpEmptyW, reformatW.lpResult);
  EXPECT_EQ(CHRONALE_E_VALUE_ALLOC, reformatW.dwLastError) << std::hex << reformatW.dwLastError;
}

}  // namespace
