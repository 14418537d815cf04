// One libFuzzer binary per target; VINDARA_FUZZ_ENTRY names the target's entry function.
#include "tests/fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VINDARA_FUZZ_ENTRY(data, size);
  return 0;
}
