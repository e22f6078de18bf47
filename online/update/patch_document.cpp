// The document's side of the update-script runner.
#include "foundation/err_log.h"
#include "online/client/online_messages.h"
#include "online/document/rpc_document.h"
#include "online/update/patch_script.h"

namespace online {

// Returns 1 once the script's thread is started, 0 while an earlier one still runs or when the
// start fails. A finished request stays allocated until the next start or DeletePatchScript frees
// it. Text B is passed on only together with a non-empty text A.
int CRPCDocumentBase::StartPatchScript(platform::WindowHandle window, uint32_t message, const char* script,
                                       const char* text_a, const char* text_b) {
  if (m_patch_request != nullptr) {
    if (m_patch_request->IsRunning()) return 0;
    DeletePatchScript();
  }
  const bool with_texts = text_a != nullptr && text_a[0] != '\0';
  auto* request = new CPatchScriptRequest(window, message, script != nullptr ? script : "");
  if (!request->Start(with_texts ? text_a : "", with_texts && text_b != nullptr ? text_b : "")) {
    delete request;
    return 0;
  }
  // Kept only after a successful Start, so a failed one leaves the pointer null.
  m_patch_request = request;
  return 1;
}

void CRPCDocumentBase::DeletePatchScript() {
  if (m_patch_request == nullptr) return;
  // Cancelling first lets a waiting download end early; the delete below blocks until the thread
  // is finished.
  if (m_patch_request->IsRunning()) CancelRunningPatchScript();
  delete m_patch_request;  // joins the thread
  m_patch_request = nullptr;
}

void CRPCDocumentBase::CancelPatchScript() {
  if (m_patch_request != nullptr) CancelRunningPatchScript();
}

bool CRPCDocumentBase::IsPatchScriptRunning() const {
  return m_patch_request != nullptr && m_patch_request->IsRunning();
}

int COrvexRPCDocument::StartUpdateScript(const char* script) {
  return StartPatchScript(m_window.load(std::memory_order_acquire), WM_RPC_PATCH_EVENT, script, nullptr, nullptr);
}

}  // namespace online
