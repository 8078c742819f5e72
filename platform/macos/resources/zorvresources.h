// The bundle's resource registry: resources by type and number, as the Mac
// Resource Manager served them. Each deliverable links its own tables (its
// pictures and data), which register themselves when the bundle loads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorv {

// A four-character type code, first character in the high byte ('PICT').
constexpr uint32_t resourceType(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

struct ResourceEntry {
  uint32_t type;
  int32_t id;
  const unsigned char* data;  // not owned; lives as long as the bundle
  size_t size;
};

// Adds entries; a later entry of the same type and number replaces an earlier
// one (tests swap in their own). Thread-safe.
void registerResources(const ResourceEntry* entries, size_t count);
void registerResource(uint32_t type, int32_t id, const unsigned char* data, size_t size);
void unregisterResource(uint32_t type, int32_t id);

// Finds a resource; false when there is none.
bool findResource(uint32_t type, int32_t id, const unsigned char** data, size_t* size);

}  // namespace zorv
