// One update file fetched over HTTP into a folder and checked against its
// expected size and CRC-32. The download's callbacks turn into a state word
// the update runner polls and into progress messages for a window:
// (message, 9, total) when the transfer starts and (message, 10, bytes) as
// it goes, each only with a window set and not cancelled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/http/file_download.h"
#include "platform/window_types.h"

namespace online {

// States of a CHttpFile.
inline constexpr int kHttpFileStarted = 1;
inline constexpr int kHttpFileError = 2;
inline constexpr int kHttpFileVerified = 4;
inline constexpr int kHttpFileVerifyFailed = 8;

// Verification failures (the error kind of state 8).
inline constexpr int kVerifyUnreadable = 1;
inline constexpr int kVerifySize = 2;
inline constexpr int kVerifyCrc = 3;

class CHTTPSessionInfo : public http::FileDownload::session_info {
 public:
  CHTTPSessionInfo(std::string host, uint16_t port, std::string path, int use_proxy, std::string proxy_server,
                   std::string proxy_user, std::string proxy_password);
  std::string host() const override { return m_host; }
  uint16_t port() const override { return m_port; }
  std::string path() const override { return m_path; }
  int use_proxy() const override { return m_use_proxy; }
  std::string proxy_server() const override { return m_proxy_server; }
  std::string proxy_user() const override { return m_proxy_user; }
  std::string proxy_password() const override { return m_proxy_password; }
  int option_count() const override { return static_cast<int>(m_option_ids.size()); }
  void copy_options(std::vector<int32_t>* ids, std::vector<int32_t>* values) const override;

 private:
  std::string m_host;
  uint16_t m_port;
  std::string m_path;
  int m_use_proxy;
  std::string m_proxy_server;
  std::string m_proxy_user;
  std::string m_proxy_password;
  std::vector<int32_t> m_option_ids;  // downloads carry no options
  std::vector<int32_t> m_option_values;
};

// The parts of a download URL "http://host[:port]/path".
struct DownloadUrl {
  std::string host;
  uint16_t port = 80;
  std::string path;  // after the first "/"
  std::string name;  // the path after its last "/"
};

// False for anything but "http://" with a non-empty host, a port in
// 1..65535 and a plain file name at the end of the path.
bool SplitDownloadUrl(const std::string& url, DownloadUrl* out);
// A name a file of the update folder may have: non-empty, no "/", "\" or
// control bytes, not starting with "." (so neither "." nor "..").
bool IsPlainFileName(const std::string& name);

class CHttpFile : public http::FileDownload {
 public:
  CHttpFile();
  ~CHttpFile() override;

  void SetTarget(platform::WindowHandle window, uint32_t message);
  void SetExpected(int32_t size, uint32_t crc) {
    m_expected_size = size;
    m_expected_crc = crc;
  }
  // Starts the download of `url` into `folder` + "/" + its file name (the
  // name alone without a folder); 1 when accepted. A refused URL, or no
  // expected size, leaves state 2 with kind 3, a refused start state 2 with
  // kind 100 (12030). The transfer stops at the expected size; a download
  // that fails (its checks or its transfer) is removed from the folder.
  int Start(const char* url, const char* folder, const char* text, int32_t value);
  void Cancel();

  int state() const { return m_state.load(std::memory_order_acquire); }
  int error_kind() const { return m_error_kind.load(std::memory_order_acquire); }
  int error_value() const { return m_error_value.load(std::memory_order_acquire); }
  const std::string& local_path() const { return m_local_path; }

  virtual int OnResponse(int status, int32_t total);
  virtual int OnProgress(uint32_t bytes);
  virtual int OnFinished();
  virtual int OnError(int kind, int value);

 protected:
  int ResponseCallback(int status, int32_t total) override { return OnResponse(status, total); }
  int ProgressCallback(uint32_t bytes) override { return OnProgress(bytes); }
  int FinishedCallback() override { return OnFinished(); }
  int ErrorCallback(int kind, int value) override { return OnError(kind, value); }

 private:
  void Post(int code, intptr_t value);
  void Fail(int kind, int value);
  // A download that failed leaves nothing of it in the folder.
  void RemoveFailed();

  platform::WindowHandle m_window = platform::WindowHandle::kNone;
  uint32_t m_message = 0;
  std::atomic<int> m_state{0};
  std::atomic<int> m_error_kind{0};
  std::atomic<int> m_error_value{0};
  std::atomic<int> m_cancelled{0};
  std::string m_local_path;
  std::atomic<int32_t> m_total{0};
  uint32_t m_last_reported = 0;
  uint32_t m_expected_crc = 0;
  int32_t m_expected_size = -1;  // -1: not set
  int32_t m_progress_step = 4096;
  // The body outgrew the expected size and was stopped.
  std::atomic<bool> m_oversized{false};
};

// Tests: called with the local path just before a finished file is
// verified (empty restores nothing).
void SetHttpFileVerifyHookForTesting(std::function<void(const std::string&)> hook);

}  // namespace online
