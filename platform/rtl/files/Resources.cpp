/*
 * Collects registered resource entries, skipping nameless ones, into one function-local table and
 * searches it in registration order, comparing the name and any given type without regard to case.
 */
#include "platform/rtl/files/Resources.h"

#include <strings.h>

#include <vector>

namespace {
std::vector<TResourceEntry>& ResourceTable() {
  static std::vector<TResourceEntry> table;
  return table;
}
}  // namespace

void RegisterResources(const TResourceEntry* entries, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (entries[i].Name) ResourceTable().push_back(entries[i]);
}

TResourceData FindResourceData(const std::string& type, const std::string& name) {
  for (const TResourceEntry& e : ResourceTable()) {
    if (strcasecmp(e.Name, name.c_str()) != 0) continue;
    if (!type.empty() && strcasecmp(e.Type, type.c_str()) != 0) continue;
    // The first match wins, so a duplicate registered later is never returned.
    return TResourceData{e.Begin, static_cast<std::size_t>(e.End - e.Begin)};
  }
  return {};
}
