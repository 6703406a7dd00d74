/*
 * Decompresses a complete in-memory Brotli stream with the streaming decoder, collecting output as
 * the decoder releases it. The result is empty when the decoder cannot be created, when decoding
 * fails, when the input ends before the stream does, or when bytes follow the end of the stream.
 */
#include "bundle/brotli_stream.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace vocanta::bundle {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<unsigned char>> decompress(std::span<const unsigned char> stream) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<unsigned char> out;
  // The decoder keeps its own window; taking its output chunk by chunk avoids
  // zero-filling a guessed buffer size.
  out.reserve(stream.size() * 2);
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  for (;;) {
    // With no output space and null buffers, the decoder keeps its output internally, and
    // BrotliDecoderTakeOutput hands it over below.
    std::size_t avail_out = 0;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t size = 0;
      const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
      out.insert(out.end(), chunk, chunk + size);
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after a complete stream count as a failure rather than being ignored.
      if (avail_in != 0) return std::nullopt;
      return out;
    }
    // NEEDS_MORE_INPUT also ends here: all input was passed at once, so the stream is truncated.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace vocanta::bundle
