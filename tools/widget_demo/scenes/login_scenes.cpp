// The login's two dialogs as scenes. "certify" opens the id-and-password
// dialog over the presets (SetCertifyScenePresets) and the settings record,
// with the focus where the login puts it; when it ends it prints
// "result R id=<UTF-8> password-length=L" (never the password). "notice"
// opens the notice dialog over the texts (SetNoticeSceneTexts, or two
// sample pages: 30 lines of Japanese, then 3) and prints "page N" as each
// page shows.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/messages/message_manager.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "platform/cp932.h"
#include "platform/sj.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/login/announce_dialog.h"
#include "ui/login/certify_dialog.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {

namespace {

// Runs two login dialogs as scenes and reports their progress on stdout. The setters store presets
// and page texts in globals, which a scene reads while it is being constructed, so they must be
// called before the scene opens. Both dialog subclasses pass an event to the sink, let the base
// class handle it, and then look at what changed: the modal result for the certify dialog, the
// page index for the notice.
std::string g_certify_id;
std::string g_certify_password;
std::vector<std::string> g_notice_texts;

// Thirty lines that each fit the page, then three.
std::vector<std::string> SampleNoticeTexts() {
  std::string first;
  for (int i = 1; i <= 30; ++i) {
    first += std::to_string(i) + ". " +
             (i % 2 == 1 ? "定期メンテナンスのため、「対戦」を休止します。"_sj
                         : "再開の時刻は、このお知らせでお伝えします……"_sj);
    if (i < 30) first += "\n";
  }
  const std::string second =
      std::string("ご不便をおかけしますが、"_sj) + "\n" + "ご理解のほどお願いいたします。"_sj + "\n" + "運営チーム"_sj;
  return {first, second};
}

class CertifyDialog final : public CNetCertifyDialog {
 public:
  CertifyDialog(hvgl::IMemoryAllocator* allocator, EventSink sink, std::string* line)
      : CNetCertifyDialog(allocator), sink_(std::move(sink)), line_(line) {}
  int OnEvent(const ViewEvent& e) override {
    if (sink_) sink_(e);
    const int r = CNetCertifyDialog::OnEvent(e);
    // The text in line_ doubles as the "already reported" flag: it starts empty and is filled
    // here, so later events print nothing more. A result of -1 with no cancel means the dialog is
    // still running.
    if (line_->empty() && (g_modalResult != -1 || g_modalCancel != 0)) {
      // An answer wins over the cancel flag: cancel 1 with result -1 prints -1, but cancel 1 with
      // result 2 prints 2.
      const int result = g_modalCancel != 0 && g_modalResult == -1 ? -1 : g_modalResult;
      // strnlen stops at the field size, so a field filled to its last byte needs no terminator.
      // The password length below counts bytes, not characters.
      const std::string id = platform::Cp932ToUtf8(std::string(m_id, strnlen(m_id, kCertifyIdBytes)));
      *line_ = "result " + std::to_string(result) + " id=" + id +
               " password-length=" + std::to_string(strnlen(m_password, kCertifyPasswordBytes));
      std::printf("%s\n", line_->c_str());
      std::fflush(stdout);
    }
    return r;
  }

 private:
  EventSink sink_;
  std::string* line_;
};

class CertifyScene final : public Scene {
 public:
  explicit CertifyScene(EventSink sink) : dialog_(g_p_display_manager->m_p_allocator, std::move(sink), &line_) {
    // The two explanations are message texts.
    owns_messages_ = StartSceneMessages(g_p_display_manager->m_p_allocator);
    // Presets arrive as UTF-8 and the dialog works in CP932. An empty preset is not passed on, so
    // it does not overwrite what the dialog already holds.
    if (!g_certify_id.empty()) dialog_.PresetId(platform::Utf8ToCp932(g_certify_id).c_str());
    if (!g_certify_password.empty()) dialog_.PresetPassword(platform::Utf8ToCp932(g_certify_password).c_str());
    dialog_.Open();
    dialog_.SetInitialFocus();
  }
  ~CertifyScene() override {
    dialog_.Close();
    if (owns_messages_) DestroyMessageManager();
  }
  CWindow* window() override { return &dialog_; }
  std::string result_line() const override { return line_; }

 private:
  // Declared before dialog_, which keeps a pointer to it; members are destroyed in reverse order,
  // so the string outlives the dialog.
  std::string line_;
  bool owns_messages_ = false;
  CertifyDialog dialog_;
};

class NoticeDialog final : public CNetAnnounceDialog {
 public:
  NoticeDialog(hvgl::IMemoryAllocator* allocator, EventSink sink)
      : CNetAnnounceDialog(allocator, nullptr), sink_(std::move(sink)) {}
  int OnEvent(const ViewEvent& e) override {
    if (sink_) sink_(e);
    const int32_t before = m_index;
    const int r = CNetAnnounceDialog::OnEvent(e);
    // Prints only when the event moved to an existing page. With two texts, index 0 to 1 prints
    // "page 1", while an index of 2 prints nothing; a negative index turns into a huge size_t and
    // is rejected too.
    if (m_index != before && static_cast<size_t>(m_index) < m_texts.size()) PrintPage();
    return r;
  }
  void PrintPage() const {
    std::printf("page %d\n", m_index);
    std::fflush(stdout);
  }

 private:
  EventSink sink_;
};

class NoticeScene final : public Scene {
 public:
  explicit NoticeScene(EventSink sink) : dialog_(g_p_display_manager->m_p_allocator, std::move(sink)) {
    dialog_.Open();
    dialog_.SetTexts(g_notice_texts.empty() ? SampleNoticeTexts() : g_notice_texts);
    // OnEvent reports only changes of page, so the page shown at the start is printed here, once
    // the texts are set.
    dialog_.PrintPage();
  }
  ~NoticeScene() override { dialog_.Close(); }
  CWindow* window() override { return &dialog_; }

 private:
  NoticeDialog dialog_;
};

}  // namespace

void SetCertifyScenePresets(const std::string& id_utf8, const std::string& password_utf8) {
  g_certify_id = id_utf8;
  g_certify_password = password_utf8;
}

// An empty vector brings the sample pages back.
void SetNoticeSceneTexts(std::vector<std::string> texts) { g_notice_texts = std::move(texts); }

// Cuts CP932 text into pages at lines that hold just "^p"; the marker inside a longer line stays
// ordinary text. "a\n^p\nb" gives "a" and "b". Empty input still gives one empty page, and a
// marker on the last line adds an empty final page.
std::vector<std::string> SplitNoticePages(const std::string& cp932) {
  std::vector<std::string> pages(1);
  size_t at = 0;
  while (at <= cp932.size()) {
    // A byte search is enough, because a newline byte is never the second byte of a CP932
    // character.
    size_t end = cp932.find('\n', at);
    const std::string line = cp932.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The second form accepts text with CRLF line ends, where the carriage return stays on the
    // line.
    if (line == "^p" || line == "^p\r") {
      // Drops the newline that led up to the marker, so the page does not end in an empty line.
      if (!pages.back().empty() && pages.back().back() == '\n') pages.back().pop_back();
      pages.emplace_back();
    } else {
      pages.back() += line;
      if (end != std::string::npos) pages.back() += '\n';
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return pages;
}

std::unique_ptr<Scene> OpenCertifyScene(EventSink sink) { return std::make_unique<CertifyScene>(std::move(sink)); }

std::unique_ptr<Scene> OpenNoticeScene(EventSink sink) { return std::make_unique<NoticeScene>(std::move(sink)); }

}  // namespace widget_scenes
