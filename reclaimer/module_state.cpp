// Reclaimer32's module state (declared in reclaimer32_private.h; what a registration reads is
// defined there).
#include "reclaimer32_private.h"

namespace reclaimer {

HANDLE hReaperThread = nullptr;

// {8CB147A0-844A-42F7-9BF1-048C13AB8DA5}
const GUID ProviderGuid = {0x8cb147a0, 0x844a, 0x42f7, {0x9b, 0xf1, 0x04, 0x8c, 0x13, 0xab, 0x8d, 0xa5}};

REGHANDLE ProviderHandle = 0;

static const ULONGLONG BitKeywords[kEnableBitCount] = {
    0x8000000000000000ull,  // ErrorEventBit: the error events' keyword
    0x4000000000000000ull,  // DiagnosticEventBit: the diagnostic events' keyword
};
static const UCHAR BitLevels[kEnableBitCount] = {
    2,  // ErrorEventBit: error level
    0,  // DiagnosticEventBit: every level
};

ProviderEnableState EnableState = {0, 0, 0, 0, kEnableBitCount, &EnableBits, BitKeywords, BitLevels};

}  // namespace reclaimer
