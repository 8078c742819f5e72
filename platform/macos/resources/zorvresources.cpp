#include "macos/resources/macresources.h"
#include "macos/resources/zorvresources.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Stored {
  const unsigned char* data = nullptr;
  size_t size = 0;
  char* master = nullptr;  // the handle's master pointer
  bool present = false;
};

struct Registry {
  std::mutex lock;
  std::map<std::pair<uint32_t, int32_t>, Stored> entries;
  std::map<Handle, size_t> sizes;
};

// Built on first use, so tables registered from static initialisers of any
// translation unit find it ready. Never destroyed: handles stay valid until
// the process ends.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Static TLS: a bundle is dlopened and later unloaded, and dynamic TLS of an
// unloaded module leaves a stale entry that the leak checker trips over.
thread_local short lastError __attribute__((tls_model("initial-exec"))) = 0;

}  // namespace

namespace zorv {

void registerResource(uint32_t type, int32_t id, const unsigned char* data, size_t size) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  Stored& s = r.entries[{type, id}];
  s.data = data;
  s.size = size;
  s.present = true;
  if (s.master) s.master = const_cast<char*>(reinterpret_cast<const char*>(data));
}

void registerResources(const ResourceEntry* entries, size_t count) {
  for (size_t i = 0; i < count; ++i) registerResource(entries[i].type, entries[i].id, entries[i].data, entries[i].size);
}

void unregisterResource(uint32_t type, int32_t id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.entries.find({type, id});
  if (it == r.entries.end()) return;
  // The entry stays (a handle handed out earlier keeps pointing at the old
  // bytes, which the registrant keeps alive); only new look-ups miss.
  it->second.present = false;
}

bool findResource(uint32_t type, int32_t id, const unsigned char** data, size_t* size) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.entries.find({type, id});
  if (it == r.entries.end() || !it->second.present) return false;
  if (data) *data = it->second.data;
  if (size) *size = it->second.size;
  return true;
}

}  // namespace zorv

Handle GetResource(ResType type, short id) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.entries.find({type, id});
  if (it == r.entries.end() || !it->second.present) {
    lastError = -192;
    return nullptr;
  }
  lastError = 0;
  Stored& s = it->second;
  if (!s.master) {
    // The master pointer lives as long as the process (resources are static).
    s.master = const_cast<char*>(reinterpret_cast<const char*>(s.data));
  }
  Handle h = &s.master;
  r.sizes[h] = s.size;
  return h;
}

void ReleaseResource(Handle) {}
void HLock(Handle) {}
void HUnlock(Handle) {}

long GetHandleSize(Handle h) {
  if (!h) return 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.sizes.find(h);
  return it == r.sizes.end() ? 0 : (long)it->second;
}

short ResError() { return lastError; }
