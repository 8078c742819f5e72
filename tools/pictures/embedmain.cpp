// zorvembed OUT.cpp NAME TYPE ID FILE [TYPE ID FILE ...]
// Writes OUT.cpp, which embeds each FILE into the target that compiles it and
// registers it as resource TYPE (four characters, e.g. ZORV) number ID.
// Compile OUT.cpp into the bundle (an OBJECT library the bundle links).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "macos/resources/zorvresources.h"
#include "tools/pictures/embed.h"

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) {
    std::fprintf(stderr, "usage: zorvembed OUT.cpp NAME TYPE ID FILE [TYPE ID FILE ...]\n");
    return 2;
  }
  std::vector<zorvpictures::EmbeddedFile> files;
  for (int i = 3; i + 2 < argc; i += 3) {
    const std::string type = argv[i];
    char* end = nullptr;
    const long id = std::strtol(argv[i + 1], &end, 10);
    if (type.size() != 4 || !end || *end || id < -32768 || id > 32767) {
      std::fprintf(stderr, "zorvembed: bad resource %s %s\n", argv[i], argv[i + 1]);
      return 2;
    }
    FILE* f = std::fopen(argv[i + 2], "rb");
    if (!f) {
      std::fprintf(stderr, "zorvembed: cannot read %s\n", argv[i + 2]);
      return 1;
    }
    std::fclose(f);
    const char code[5] = {type[0], type[1], type[2], type[3], 0};
    files.push_back({zorv::resourceType(code), (int)id, argv[i + 2]});
  }
  if (!zorvpictures::writeEmbeddingSource(argv[1], argv[2], files)) {
    std::fprintf(stderr, "zorvembed: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
