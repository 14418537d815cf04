#pragma once
// The fuzz targets' entry functions. Each libFuzzer binary calls one of them; the corpus driver
// (corpus_test.cpp) feeds them the stored corpus where no libFuzzer is at hand. An input the code
// under test rejects the normal way (its own exception) is fine; anything else fails the run: an
// escaping exception of another kind, a FuzzFailure from a broken invariant, or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace fuzz {

struct FuzzFailure : std::logic_error {
  using std::logic_error::logic_error;
};

// A binary window description: it must write back to the very same bytes, and a form is built
// from it by the description reader.
void DescriptionBinary(const uint8_t* data, size_t size);
// A text window description: what parses must compile to a binary form that reads back to the
// same tree.
void DescriptionText(const uint8_t* data, size_t size);
// A stored picture record (the `Picture.Data` value): read, then drawn, which decodes the JPEG.
void PictureRecord(const uint8_t* data, size_t size);
// The font face cache file: what reads must write back to the very same bytes.
void FaceCacheFile(const uint8_t* data, size_t size);

}  // namespace fuzz
