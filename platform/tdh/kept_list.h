// The provider list kept from one call to the next: a caller asks for the size, then for the
// list, and the second call need not read the registry again when nothing changed there.
#pragma once

#include <memory>
#include <vector>

#include "provider_list.h"

namespace tdhstandin {

typedef std::shared_ptr<const std::vector<Provider>> ProviderList;

// The registered providers of keys: the kept list while the registry below both keys is as it
// was when it was read, else read afresh and kept in its place.
ProviderList KeptOrFreshProviders(const ProviderKeys &keys);

}  // namespace tdhstandin
