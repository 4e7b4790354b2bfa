// The provider list as one state of the registry: never part of the providers before a change
// and part of those after it.
#pragma once

#include "provider_list.h"

namespace tdhstandin {

// The registered providers of keys, as they stood at one moment: the kept list while nothing
// changed below either key since it was read, else a reading afresh that nothing changed
// under, kept in its place when bKeep. NULL when no reading within five seconds was left alone
// (the registry is being edited without a pause).
ProviderList SnapshotOfProviders(const ProviderKeys &keys, bool bKeep);

}  // namespace tdhstandin
