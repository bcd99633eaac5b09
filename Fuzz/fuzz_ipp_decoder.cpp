// libFuzzer target for IPPDecoder::decode. Whatever decodes is encoded again;
// the encoding must decode and encode back to the same bytes.
#include "DudiVed/CupsAccess/IPPCoding.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace DudiVed;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    IPPMessage message;
    try {
        message = IPPDecoder::decode(std::span(data, size));
    } catch (const IPPDecoder::DecodeError&) {
        return 0;
    }

    Bytes encoded;
    try {
        encoded = IPPEncoder::encode(message);
    } catch (const std::length_error&) {
        // Bad UTF-8 in a name, replaced by U+FFFD, can make it longer than
        // the wire allows, and a zone offset can move a date out of 0..65535.
        return 0;
    }

    try {
        const Bytes again = IPPEncoder::encode(IPPDecoder::decode(encoded));
        if (again != encoded) {
            std::fprintf(stderr, "re-encoding differs: %zu bytes, then %zu bytes\n", encoded.size(), again.size());
            std::abort();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the encoding of a decoded message failed: %s\n", error.what());
        std::abort();
    }
    return 0;
}
