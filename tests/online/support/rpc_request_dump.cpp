// Writes the request of every sender of the game, with fixed arguments, as
// DIR/<method>.xml, for the cross-check against Python's xmlrpc.client
// (tests/online/crosscheck). Blobs are the bytes (i * 7 + 1) mod 256.
//
//   rpc_request_dump DIR
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "online/document/app_requests.h"
#include "tests/online/support/capturing_document.h"

namespace {

// The bytes run 1, 8, 15 and so on; the cast wraps them, so index 36 gives 253 and index 37 gives
// 260 - 256 = 4. The pattern repeats every 256 bytes.
std::vector<uint8_t> Blob(std::size_t size) {
  std::vector<uint8_t> b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit status 2 means wrong usage, while 1 means a refused sender or a file that could not be
  // written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: rpc_request_dump DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  orvex::test::CapturingDocument doc;
  doc.SetLoginId("driver01");
  const auto b8 = Blob(8), b48 = Blob(48), b72 = Blob(72), b152 = Blob(152), b272 = Blob(272), b296 = Blob(296),
             b384 = Blob(384), b808 = Blob(808);
  // Not const like the other blobs, because four of its bytes are overwritten before use.
  auto compose = Blob(64);
  const int32_t n = 3;
  // Bytes 12 to 15 would otherwise hold the pattern 85, 92, 99, 106, a huge number when read as an
  // int32_t. The copy puts 3 there in the host's byte order, so this blob alone departs from the
  // formula.
  std::memcpy(compose.data() + 12, &n, 4);
  // Building the list sends nothing; the lambdas run in the loop below. They capture by reference,
  // so the document and blobs must outlive the list. Each size passed must match the length its
  // blob was built with.
  const std::vector<std::function<int()>> sends = {
      [&] { return doc.SendGetInitData(); },
      [&] { return doc.SendGetUserDataStatus(); },
      [&] { return doc.SendCreateUserData(b272.data(), 272); },
      [&] { return doc.SendGetUserData(); },
      [&] { return doc.SendGetUserData2(1001); },
      [&] { return doc.SendGetUserDetailData(1002); },
      [&] { return doc.SendChangeUserCustomize(b8.data(), 8); },
      [&] { return doc.SendDeleteActMatchFlag(); },
      [&] { return doc.SendGetUserCard(1003); },
      [&] { return doc.SendRemoveUserCard(b808.data(), 808); },
      [&] { return doc.SendGetUserSecretPlan(); },
      [&] { return doc.SendGetUserParts(); },
      [&] { return doc.SendGetUserCardGet(); },
      [&] { return doc.SendGetUserDeckforEdit(2); },
      [&] { return doc.SendEditUserDeck(b48.data(), 48, 7); },
      [&] { return doc.SendGetUserHistory(); },
      [&] { return doc.SendGetUserHistoryDetail(5, 1); },
      [&] { return doc.SendMakeUserMatch(b72.data(), 72); },
      [&] { return doc.SendMakeUserMatchConfirm(b72.data(), 72, 3); },
      [&] { return doc.SendReadyUserMatch(); },
      [&] { return doc.SendStartUserMatch(b8.data(), 8); },
      [&] { return doc.SendStartUserMatchConfirm(); },
      [&] { return doc.SendEndUserMatch(b296.data(), 296); },
      [&] { return doc.SendEndUserMatchConfirm(); },
      [&] { return doc.SendCancelUserMatch(); },
      [&] { return doc.SendGetIsExistUserMatch(1004); },
      [&] { return doc.SendGetMatchMenu(); },
      [&] { return doc.SendStartCpuMatch(); },
      [&] { return doc.SendEndCpuMatch(1); },
      [&] { return doc.SendGetUserRanking(b152.data(), 152); },
      [&] { return doc.SendSpendItem(9); },
      [&] { return doc.SendComposeUserCard(compose.data(), 64); },
      [&] { return doc.SendUploadConnectInfo(b384.data(), 384); },
      [&] { return doc.SendReportDisconnect(b8.data(), 8); },
  };
  // All senders run before any file is opened, so a refusal ends the program with no request
  // written.
  for (const auto& send : sends) {
    if (send() != online::kCallSent) {
      std::fprintf(stderr, "rpc_request_dump: a sender refused its fixed arguments\n");
      return 1;
    }
  }
  // The file name comes from the method alone, so two calls with the same method would share one
  // file and the later would replace the earlier.
  for (const auto& call : doc.calls()) {
    const char* name = online::GetMethodName(call.method_id);
    const std::string path = dir + "/" + (name + 6) + ".xml";  // without "orvex."
    // DIR must already exist, since fopen creates no directories. Binary mode keeps the request
    // bytes unchanged.
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed open skips the fwrite, and a short write counts as failure too; that is why f is
    // tested again before closing.
    if (f == nullptr || std::fwrite(call.xml.data(), 1, call.xml.size(), f) != call.xml.size()) {
      std::fprintf(stderr, "rpc_request_dump: cannot write %s\n", path.c_str());
      if (f != nullptr) std::fclose(f);
      return 1;
    }
    std::fclose(f);
  }
  std::printf("%zu requests\n", doc.calls().size());
  return 0;
}
