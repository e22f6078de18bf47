// Message loader, interpreter, line wrapping, collation and the message
// compiler on arbitrary bytes. The first byte picks the mode:
//   0  a message file image (Lw2), loaded beside a valid file
//   1  an unpacked message file attached directly
//   2  a text to wrap (capacity from the next byte) and to collate
//   3  message source for the compiler
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/messages/message_manager.h"
#include "data/messages/message_text.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/sjis_string.h"
#include "platform/locale_compare.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/msgc/msgc.h"

namespace {

// Message sources are UTF-8 text.
inline const char* Utf8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A valid file 0 whose messages call into the fuzzed file 1 and back.
const std::string kValidSource = std::string(
                                     "@0\nA{call 5000}B{= num0 + num1}{= str0}\n"
                                     "@1\n{if num0 > 2}x{$}y{$}{select num1}p{$}q{$}\n"
                                     "@2\n{call 5001}{call 5002}{jump 5003}\n") +
                                 Utf8(u8"@3\nｶﾞｷﾞ{kata}ﾊﾟ\n");

std::string CompileOrDie(const std::string& source) {
  const msgc::CompileOutput out = msgc::Compile({{"fixture.msg", source}});
  if (!out.ok) std::abort();
  return out.files.at(0);
}

struct Pool {
  Pool() : bytes(new unsigned char[kSize + 64]) {
    auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(bytes.get()) + 63) & ~uintptr_t{63});
    g_memory_pool15.Initialize(aligned, kSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                               kMemoryPoolBucketCount);
  }
  static constexpr int kSize = kMemoryPoolSizes[14];
  std::unique_ptr<unsigned char[]> bytes;
};

void CheckText(const char* text) {
  const size_t n = std::strlen(text);
  if (n > 2046) std::abort();
  // No lead byte without its trail byte at the end.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < n) i += IsSjisLeadByte(p[i]) ? 2 : 1;
  if (i != n) std::abort();
}

void RunFile(int mode, const uint8_t* data, size_t size) {
  static Pool pool;
  static const std::string valid = CompileOrDie(kValidSource);
  COrvexMessageManager manager;
  manager.set_allocator(&g_memory_pool15);
  manager.AttachUnpackedFile(0, valid.data(), static_cast<uint32_t>(valid.size()), "valid");
  const int loaded = mode == 0 ? manager.LoadFileFromMemory(1, data, static_cast<uint32_t>(size), "fuzz")
                               : manager.AttachUnpackedFile(1, data, static_cast<uint32_t>(size), "fuzz");
  if (!manager.FinishInit()) std::abort();
  int count = 0;
  for (CMessageFile* f = manager.first_file(); f; f = f->next()) {
    if (f->index() == 1) count = f->count();
  }
  (void)loaded;
  MessageRequest request;
  for (int local = 0; local < std::min(count, 64); ++local) {
    PrepareMessageRequest(&request, 5000 + local);
    SetMessageNumberArgAt(&request, 0, local - 3);
    SetMessageNumberArgAt(&request, 1, 0x7FFFFFFF);
    SetMessageStringArg(&request, 0, "\x82\xA0" "abc");
    CheckText(manager.GetRequestText(&request));
  }
  for (int32_t id : {0, 1, 2, 3}) {
    PrepareMessageRequest(&request, id);
    CheckText(manager.GetRequestText(&request));
  }
  manager.Evaluate(5000);
  if (mode == 1 && size < (1u << 16)) {
    (void)msgc::Dump(std::string(reinterpret_cast<const char*>(data), size), 1);
  } else if (mode == 0) {
    std::string unpacked, error;
    if (msgc::UnpackMessageFile(std::string_view(reinterpret_cast<const char*>(data), size), &unpacked, &error) &&
        unpacked.size() < (1u << 16)) {
      (void)msgc::Dump(unpacked, 1);
    }
  }
}

void RunWrap(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const size_t capacity = data[0] * 8u;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<char[]> out(capacity ? new char[capacity] : nullptr);
  const int lines = WrapMessageText(std::span<char>(out.get(), capacity), text.c_str());
  if (lines < 0 || lines > 10) std::abort();
  if (capacity) {
    if (std::memchr(out.get(), 0, capacity) == nullptr) std::abort();
    int lfs = 0;
    for (const char* p = out.get(); *p; ++p) lfs += *p == '\n';
    if (lfs > 9) std::abort();
  }
  const int a = platform::CompareLocaleSjis(text.c_str(), "\x82\xA9\x82\xAB");
  const int b = platform::CompareLocaleSjis("\x82\xA9\x82\xAB", text.c_str());
  if (a != -b) std::abort();
}

void RunCompiler(const uint8_t* data, size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const msgc::CompileOutput out = msgc::Compile({{"fuzz.msg", source}});
  if (out.ok == !out.errors.empty()) std::abort();
  if (!out.ok) return;
  for (const auto& [index, unpacked] : out.files) {
    const msgc::CompileOutput again = msgc::Compile({{"dump.msg", msgc::Dump(unpacked, index)}});
    if (!again.ok || again.files.at(index) != unpacked) std::abort();
  }
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const std::string valid = CompileOrDie(kValidSource);
  std::string image, error;
  msgc::WriteMessageFile(valid, false, &image, &error);
  return {
      std::string(1, '\0') + image,
      std::string(1, '\1') + valid,
      std::string("\1\2\0\x0A\0\0\0\x0B\0\0\0\x01\x43\x00\x00\x05\x05\x05", 18),
      std::string("\2\x20") + std::string(200, 'a') + "\x1C[\x1CI12345678\x82\xA0\x81\x75",
      std::string("\3@1\n{if num0 == 1 && pred6(person0, person1)}a{$}b{= person0.x(3)}\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0]) {
    case 0:
    case 1:
      RunFile(data[0], data + 1, size - 1);
      break;
    case 2:
      RunWrap(data + 1, size - 1);
      break;
    case 3:
      RunCompiler(data + 1, size - 1);
      break;
    default:
      break;
  }
  return 0;
}
