// Fresh GUIDs: version 4 (random) UUIDs from the kernel's random source.
#include "platform/base/vxGuid.h"

#include <pthread.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cstring>

#include "platform/base/vxExceptions.h"
#include "platform/base/vxRandom.h"
#include "platform/base/vxRuntime.h"

namespace {

// Random bytes are taken from the kernel a block at a time and kept per
// thread (a store makes one id per row it writes). A process made by fork
// must not hand out its parent's bytes again: every fork starts a new
// generation, and a block of an older one is thrown away.
std::atomic<uint64_t> ForkGeneration{0};

void AfterFork() { ForkGeneration.fetch_add(1, std::memory_order_relaxed); }

struct TRandomBlock {
  uint8_t Bytes[4096];
  size_t Used = sizeof(Bytes);
  uint64_t Generation = 0;
};

// The kernel's bytes; false when it gives none (a kernel without getrandom).
bool Fill(uint8_t* Out, size_t Size) {
  try {
    vxRandom::Fill(Out, Size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void RandomBytes(uint8_t (&Out)[16]) {
  static const bool watched = pthread_atfork(nullptr, nullptr, AfterFork) == 0;
  thread_local TRandomBlock block;
  const uint64_t generation = ForkGeneration.load(std::memory_order_relaxed);
  if (watched && (block.Used + sizeof(Out) > sizeof(block.Bytes) || block.Generation != generation)) {
    if (Fill(block.Bytes, sizeof(block.Bytes))) {
      block.Used = 0;
      block.Generation = generation;
    }
  }
  if (watched && block.Used + sizeof(Out) <= sizeof(block.Bytes) && block.Generation == generation) {
    std::memcpy(Out, block.Bytes + block.Used, sizeof(Out));
    std::memset(block.Bytes + block.Used, 0, sizeof(Out));
    block.Used += sizeof(Out);
    return;
  }
  uuid_t bytes;
  uuid_generate_random(bytes);
  std::memcpy(Out, bytes, sizeof(Out));
}

}  // namespace

TGUID NewGuid() {
  uint8_t bytes[16];
  RandomBytes(bytes);
  // Version 4 and the variant of RFC 4122.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  // The fields are read big-endian, so the text form shows the bytes in
  // generation order, as RFC 4122 writes a UUID.
  TGUID guid;
  guid.D1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  guid.D2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.D3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.D4[i] = bytes[8 + i];
  return guid;
}

std::string GuidToString(const TGUID& guid) {
  std::string text;
  text.reserve(38);
  auto put = [&](uint64_t value, int digits) { vxRuntime::AppendHex(text, value, digits); };
  text.push_back('{');
  put(guid.D1, 8);
  text.push_back('-');
  put(guid.D2, 4);
  text.push_back('-');
  put(guid.D3, 4);
  text.push_back('-');
  for (int i = 0; i < 8; ++i) {
    if (i == 2) text.push_back('-');
    put(guid.D4[i], 2);
  }
  text.push_back('}');
  return text;
}
