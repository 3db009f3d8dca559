#pragma once

#include <cstdint>
#include <string_view>

namespace io {

/// CRC-32 as in zlib, PNG and Ethernet (reflected polynomial 0xEDB88320, initial value and
/// final XOR 0xFFFFFFFF). crc32("123456789") is 0xCBF43926.
std::uint32_t crc32(std::string_view bytes);

}  // namespace io
