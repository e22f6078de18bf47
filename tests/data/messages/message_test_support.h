// Message files compiled from source with the message compiler, written
// into the install folder of a temp tree, and the manager over them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/messages/message_manager.h"
#include "tests/data/resources/resource_test_support.h"
#include "tests/foundation/file_class_test_support.h"
#include "tools/msgc/msgc.h"

namespace orvex::test {

// Compiles the source; every error fails the test.
inline std::map<int, std::string> CompileMessages(const std::string& source) {
  const msgc::CompileOutput out = msgc::Compile({{"test.msg", source}});
  for (const msgc::Diagnostic& d : out.errors) ADD_FAILURE() << d.ToString();
  return out.files;
}

inline std::string PackMessageFile(const std::string& unpacked, bool stored = false) {
  std::string image, error;
  EXPECT_TRUE(msgc::WriteMessageFile(unpacked, stored, &image, &error)) << error;
  return image;
}

// An unpacked file of the given messages (local index -> byte code), as
// written by hand: offsets in index order, no shared empty message.
inline std::string RawMessageFile(const std::vector<std::string>& messages) {
  std::string s;
  const uint32_t count = static_cast<uint32_t>(messages.size());
  s.push_back(static_cast<char>(count & 0xFF));
  s.push_back(static_cast<char>(count >> 8));
  uint32_t offset = 2 + 4 * count;
  for (const std::string& m : messages) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    offset += static_cast<uint32_t>(m.size());
  }
  for (const std::string& m : messages) s += m;
  return s;
}

class MessageTest : public FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir(std::string(kInstallFolder) + "Msg");
  }
  void TearDown() override {
    DestroyMessageManager();
    FileClassTest::TearDown();
  }

  void WriteMessageFile(const std::string& name, const std::string& image) {
    tree_.WriteFile(std::string(kInstallFolder) + "Msg/" + name, image);
  }
  // Compiles and writes every file of the source.
  void WriteSource(const std::string& source, bool stored = false) {
    for (const auto& [index, unpacked] : CompileMessages(source)) {
      WriteMessageFile(msgc::MessageFileName(index), PackMessageFile(unpacked, stored));
    }
  }
  COrvexMessageManager* Create() { return CreateMessageManager(); }

  // The text of `id` with the arguments the function binds.
  std::string Text(int32_t id, const std::function<void(MessageRequest*)>& bind = {}) {
    MessageRequest request;
    PrepareMessageRequest(&request, id);
    if (bind) bind(&request);
    return GetMessageText(&request);
  }

  ScopedPool pool15_{g_memory_pool15, static_cast<size_t>(kMemoryPoolSizes[14])};
};

}  // namespace orvex::test
