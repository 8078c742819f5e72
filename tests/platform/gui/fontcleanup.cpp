// Releases cairo's and fontconfig's process-wide caches when the tests end,
// so that the leak checker sees only leaks of our own.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

class FontCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new FontCleanup);

}  // namespace
