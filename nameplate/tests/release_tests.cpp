// Time stamps made through the real Nameplate32 are released by Reclaimer32's reaper: about
// six seconds after they were made, each has been released once, on the default heap. The
// releases are seen where the reaper makes them, at Reclaimer32's import of the heap-buffer
// release (a heap walk does not list blocks that a low-fragmentation front end serves, and a
// checking heap shows a released block busy for a while).
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "nameplate32.h"
#include "testkit/release_seam.h"
#include "testkit/testkit.h"

namespace {

// How many of the stamps have been released, each exactly once and on the default heap; any
// other release of one of them makes the count fall short.
size_t StampsReleased(const testkit::ReleaseSeam &seam, const std::vector<LPWSTR> &stamps) {
  std::vector<testkit::Release> releases = seam.Releases();
  size_t cReleased = 0;
  for (LPWSTR lpszStamp : stamps) {
    size_t cTimes = 0;
    bool bRight = true;
    for (const testkit::Release &r : releases) {
      if (r.lpBlock != lpszStamp) continue;
      ++cTimes;
      bRight = bRight && r.how == testkit::Releaser::FreeAnyHeapBuf && r.hHeap == GetProcessHeap() && r.fReleased;
    }
    if (cTimes == 1 && bRight) ++cReleased;
  }
  return cReleased;
}

TEST(TimeStamps, AreReleasedByTheReaperAboutSixSecondsLater) {
  HMODULE hReclaimer = GetModuleHandleW(L"Reclaimer32.dll");
  ASSERT_NE(nullptr, hReclaimer);
  // Kept for the life of the process: the reaper goes on calling through it.
  testkit::ReleaseSeam *seam = new testkit::ReleaseSeam(
      hReclaimer, {testkit::Releaser::FreeAnyHeapBuf, testkit::Releaser::LocalFree, testkit::Releaser::GlobalFree});
  ASSERT_TRUE(seam->ok());

  std::vector<LPWSTR> stamps;
  SYSTEMTIME fixed = {2015, 10, 3, 14, 9, 5, 3, 7};
  DWORD dwMade = GetTickCount();
  for (int i = 0; i < 20; ++i) {
    LPWSTR lpszNow = NMPL_FormatCurrentTime(i % 2 ? 8 : 43, i % 3 == 0);
    LPWSTR lpszFixed = NMPL_FormatSystemTime(43, &fixed);
    ASSERT_NE(nullptr, lpszNow);
    ASSERT_NE(nullptr, lpszFixed);
    EXPECT_TRUE(testkit::IsLiveBlock(GetProcessHeap(), lpszNow));
    EXPECT_TRUE(testkit::IsLiveBlock(GetProcessHeap(), lpszFixed));
    stamps.push_back(lpszNow);
    stamps.push_back(lpszFixed);
  }
  // A rendering that fails hands nothing to the reaper (releasing a constant would fault).
  EXPECT_EQ(nullptr, NMPL_FormatSystemTime(9999, &fixed));
  EXPECT_EQ(0u, StampsReleased(*seam, stamps)) << "released while still fresh";

  while (StampsReleased(*seam, stamps) < stamps.size() && GetTickCount() - dwMade < 15000) Sleep(50);
  DWORD dwWaited = GetTickCount() - dwMade;
  EXPECT_EQ(stamps.size(), StampsReleased(*seam, stamps)) << "within 15 s";
  EXPECT_GE(dwWaited, 400u) << "released before they were half a second old";
  EXPECT_LE(dwWaited, 6500u);
  EXPECT_EQ(stamps.size(), seam->Releases().size()) << "the reaper released blocks nobody registered";
  printf("stamps released after %lu ms\n", dwWaited);
}

}  // namespace
