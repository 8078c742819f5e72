/*
 * Builds the text of a C++ source in memory and then writes it in one step. Its inline assembly
 * pulls each file in with .incbin between a start symbol and an end symbol, and then declares
 * those symbols. A registration function lists them as resource entries, and a static object's
 * constructor calls that function when the bundle loads.
 */
#include "tools/pictures/embed.h"

#include "tools/common/safefilewriter.h"

#include <sstream>

namespace zorvpictures {

bool writeEmbeddingSource(const std::string& outPath, const std::string& name, const std::vector<EmbeddedFile>& files) {
  std::ostringstream out;
  {
    out << "// Generated: embeds the " << name << " resources and registers them when the bundle loads.\n";
    out << "#include <cstddef>\n#include \"macos/resources/zorvresources.h\"\n\n";
    // The bytes go in with the assembler's .incbin, so no large array has to
    // be compiled; the symbols are hidden inside the bundle.
    out << "__asm__(\n  \".section .rodata.zorvres_" << name << ",\\\"a\\\"\\n\"\n";
    for (size_t i = 0; i < files.size(); ++i) {
      // Symbols are numbered by position, so all three loops must walk files in the same order.
      // For example, name "pict_qj717" at index 0 gives zorvres_pict_qj717_0 and
      // zorvres_pict_qj717_0_end.
      const std::string sym = "zorvres_" + name + "_" + std::to_string(i);
      out << "  \".balign 16\\n\"\n";
      out << "  \".globl " << sym << "\\n.hidden " << sym << "\\n" << sym << ":\\n\"\n";
      out << "  \".incbin \\\"" << files[i].path << "\\\"\\n\"\n";
      out << "  \".globl " << sym << "_end\\n.hidden " << sym << "_end\\n" << sym << "_end:\\n\"\n";
    }
    out << "  \".previous\\n\");\n\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string sym = "zorvres_" + name + "_" + std::to_string(i);
      out << "extern \"C\" const unsigned char " << sym << "[], " << sym << "_end[];\n";
    }
    out << "\nvoid zorvRegisterResources_" << name << "() {\n";
    out << "  static const zorv::ResourceEntry entries[] = {\n";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string sym = "zorvres_" + name + "_" + std::to_string(i);
      // Each entry's size is the end symbol's address minus the start's, so the byte count is
      // settled at link time and never computed here.
      out << "      {" << files[i].type << "u, " << files[i].id << ", " << sym << ", (size_t)(" << sym << "_end - "
          << sym << ")},\n";
    }
    out << "  };\n  zorv::registerResources(entries, sizeof entries / sizeof entries[0]);\n}\n\n";
    out << "namespace {\nstruct Registrar {\n  Registrar() { zorvRegisterResources_" << name
        << "(); }\n} registrar;\n}  // namespace\n";
  }
  const std::string text = out.str();
  std::string error;
  return writeFileSafely(outPath, text.data(), text.size(), error);
}

}  // namespace zorvpictures
