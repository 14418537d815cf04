// Text window descriptions: the compiler's parser, and its binary form read back.
#include <string>
#include <vector>

#include "gui/base/exceptions.h"
#include "gui/classes/description.h"
#include "tests/fuzz/targets.h"

namespace fuzz {

void DescriptionText(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  DfmObject tree;
  try {
    // Picture values name files beside the real picture, as the build's own descriptions do.
    tree = ParseDfmText(text, VINDARA_FUZZ_INCLUDE_DIR);
  } catch (const EParserError&) {
    return;
  }
  // Whatever the parser accepts is within the binary form's limits, so writing cannot fail, and
  // reading gives the same tree.
  std::vector<uint8_t> binary = WriteDfmBinary(tree);
  if (!(ReadDfmBinary(binary.data(), binary.size()) == tree))
    throw FuzzFailure("the binary form does not read back to the parsed tree");
}

}  // namespace fuzz
