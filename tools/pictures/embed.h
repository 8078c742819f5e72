// Writes a C++ source that embeds files into a bundle and registers them as
// resources (type, number) when the bundle loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvpictures {

struct EmbeddedFile {
  uint32_t type;     // four-character code, e.g. zorv::resourceType("PICT")
  int id;
  std::string path;  // absolute path of the file to embed
};

// name: a C identifier for the set (its registration function is
// zorvRegisterResources_<name>). Writes through a temporary file; false when
// it cannot write.
bool writeEmbeddingSource(const std::string& outPath, const std::string& name, const std::vector<EmbeddedFile>& files);

}  // namespace zorvpictures
