// libFuzzer entry for the value reader (not part of the library or the tests):
//   clang++ -std=c++20 -fsanitize=fuzzer,address,undefined -I<repo> value_fuzz.cpp value.cpp \
//     value_text.cpp -o value_fuzz && ./value_fuzz value_fuzz_corpus
// Any accepted text must serialize to a form that reads back to the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = engine::deserialize(text);
  if (!v) return 0;
  std::string once = engine::serialize(*v);
  auto back = engine::deserialize(once);
  if (!back || engine::serialize(*back) != once || !back->equals(*v)) std::abort();
  return 0;
}
