/*
 * Walks a caller's buffer from front to back without copying or owning it, so the buffer must
 * outlive the reader. Every read goes through Take, the one place that checks the bounds, and a
 * failed read leaves the position where it was.
 */
#pragma once
// Bounds-checked reading from a byte buffer; running short raises EReadError "Stream read error".
#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/base/exceptions.h"

class TByteReader {
 public:
  TByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  size_t Remaining() const { return size_t(end_ - p_); }
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) throw EReadError("Stream read error");
    const uint8_t* r = p_;
    p_ += n;
    return r;
  }
  uint8_t ReadByte() { return *Take(1); }
  uint32_t ReadU32() {
    const uint8_t* b = Take(4);
    // Little-endian on any machine, with no alignment needed.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  std::string ReadBytes(size_t n) {
    const uint8_t* b = Take(n);
    return std::string(reinterpret_cast<const char*>(b), n);
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};
