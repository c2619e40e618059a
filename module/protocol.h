// The byte codes the PC and the module agree on: the module's QUERY and
// acknowledge, the host's commands, the transfer space codes and the
// console requests of a running program.
#pragma once

#include <cstdint>

namespace volmar::protocol {

// Module to host.
inline constexpr std::uint8_t QUERY = 0x70;     // stopped, waiting for a host byte
inline constexpr std::uint8_t BYTE_ACK = 0x90;  // header, count or data byte accepted (equal, in a compare)

// Host to module, right after a QUERY.
inline constexpr std::uint8_t CMD_CONTINUE = 0x8A;  // nothing to do; fetches a console output byte
inline constexpr std::uint8_t CMD_DOWNLOAD = 0x9A;  // download header follows
inline constexpr std::uint8_t CMD_COMPARE = 0xAA;   // compare header follows
inline constexpr std::uint8_t GETVALUE = 0xBA;      // location follows; reply its value
inline constexpr std::uint8_t SETVALUE = 0xCA;      // location and value follow
inline constexpr std::uint8_t CMD_EXECUTE = 0xDA;   // run freely
inline constexpr std::uint8_t CMD_STEP = 0xEA;      // run one token
inline constexpr std::uint8_t CMD_RESET = 0xFA;     // first command after a hardware reset

// Space codes of the addressed transfer header.
inline constexpr std::uint8_t SPACE_TOKENS = 0x80;
inline constexpr std::uint8_t SPACE_ASM = 0xC0;
// Word address of the first assembly program word.
inline constexpr int kAsmBaseAddress = 0x4000;

// Console output requests: data bytes follow, most significant first.
inline constexpr std::uint8_t CON_OCHR = 0x59;  // 1 byte: a character
inline constexpr std::uint8_t CON_O8 = 0x51;    // 1 byte, decimal
inline constexpr std::uint8_t CON_O8X = 0x31;   // 1 byte, hexadecimal
inline constexpr std::uint8_t CON_O16 = 0x52;   // 2 bytes, decimal
inline constexpr std::uint8_t CON_O16X = 0x32;  // 2 bytes, hexadecimal
inline constexpr std::uint8_t CON_O32 = 0x54;   // 4 bytes, decimal
inline constexpr std::uint8_t CON_O32X = 0x34;  // 4 bytes, hexadecimal
inline constexpr std::uint8_t CON_O64 = 0x50;   // 8 bytes, decimal of the low 32 bits
inline constexpr std::uint8_t CON_O64X = 0x30;  // 8 bytes, hexadecimal of the low 32 bits
inline constexpr std::uint8_t CON_OFLT = 0x5C;  // 4 bytes: mantissa high, middle, low, exponent
inline constexpr std::uint8_t CON_ACK = 0x7F;   // no data

// Console input requests: the host sends the value, most significant first.
inline constexpr std::uint8_t CON_I8 = 0x61;    // 1 byte, decimal entry
inline constexpr std::uint8_t CON_I16 = 0x62;   // 2 bytes, decimal entry
inline constexpr std::uint8_t CON_I32 = 0x64;   // 4 bytes, decimal entry
inline constexpr std::uint8_t CON_I64 = 0x60;   // 8 bytes (four sign bytes first), decimal entry
inline constexpr std::uint8_t CON_I8X = 0x81;   // 1 byte, hexadecimal entry
inline constexpr std::uint8_t CON_I16X = 0x82;  // 2 bytes, hexadecimal entry
inline constexpr std::uint8_t CON_I32X = 0x84;  // 4 bytes, hexadecimal entry
inline constexpr std::uint8_t CON_I64X = 0x80;  // 8 bytes, hexadecimal entry
inline constexpr std::uint8_t CON_IFLT = 0x6C;  // 4 bytes: a float, exponent byte last
inline constexpr std::uint8_t CON_ICHR = 0x69;  // 1 byte: a character the user enters
inline constexpr std::uint8_t CON_IKEY = 0xA1;  // 1 byte: the last key pressed, 0 for none

}  // namespace volmar::protocol
