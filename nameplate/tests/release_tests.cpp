// Time stamps made through the real Nameplate32 are released by Reclaimer32's reaper: about
// six seconds after they were made, none of them is left in the default heap.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nameplate32.h"
#include "testkit/testkit.h"

namespace {

struct Stamp {
  LPWSTR lpszBlock;
  std::wstring text;
};

// How many of the stamps are still busy blocks of the default heap holding their text.
// The walk records addresses only (into room reserved beforehand); the texts are compared
// after the heap is unlocked.
size_t StampsLeft(const std::vector<Stamp> &stamps) {
  std::vector<PROCESS_HEAP_ENTRY> busy;
  busy.reserve(1 << 16);
  HANDLE hHeap = GetProcessHeap();
  HeapLock(hHeap);
  PROCESS_HEAP_ENTRY entry{};
  while (HeapWalk(hHeap, &entry) && busy.size() < busy.capacity())
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy.push_back(entry);
  HeapUnlock(hHeap);

  size_t left = 0;
  for (const Stamp &stamp : stamps) {
    for (const PROCESS_HEAP_ENTRY &block : busy) {
      if (block.lpData != stamp.lpszBlock) continue;
      size_t cbText = (stamp.text.size() + 1) * sizeof(wchar_t);
      if (block.cbData >= cbText && memcmp(block.lpData, stamp.text.c_str(), cbText) == 0) ++left;
    }
  }
  return left;
}

TEST(TimeStamps, AreReleasedByTheReaperAboutSixSecondsLater) {
  std::vector<Stamp> stamps;
  stamps.reserve(40);
  SYSTEMTIME fixed = {2015, 10, 3, 14, 9, 5, 3, 7};
  for (int i = 0; i < 20; ++i) {
    LPWSTR lpszNow = NMPL_FormatCurrentTime(i % 2 ? 8 : 43, i % 3 == 0);
    LPWSTR lpszFixed = NMPL_FormatSystemTime(43, &fixed);
    ASSERT_NE(nullptr, lpszNow);
    ASSERT_NE(nullptr, lpszFixed);
    stamps.push_back(Stamp{lpszNow, lpszNow});
    stamps.push_back(Stamp{lpszFixed, lpszFixed});
  }
  // A rendering that fails hands nothing to the reaper (releasing a constant would fault).
  EXPECT_EQ(nullptr, NMPL_FormatSystemTime(9999, &fixed));

  ASSERT_EQ(stamps.size(), StampsLeft(stamps)) << "the heap walk must see the fresh stamps";
  Sleep(6500);
  EXPECT_EQ(0u, StampsLeft(stamps));
}

}  // namespace
