// Large buffers, asked of the C library so that their lack is an answer, not an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace dsktwin {

// Gives a buffer back to the C library.
struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};

// A buffer of bytes; null when there was no memory for it.
using Buffer = std::unique_ptr<uint8_t[], FreeBytes>;

// A buffer of `n` bytes, or null.
inline Buffer AllocateBuffer(size_t n) { return Buffer(static_cast<uint8_t*>(std::malloc(n))); }

}  // namespace dsktwin
