// The login's id and password dialog: a 512 x 568 window centred on the
// screen with the id field, the password field (one '*' a byte), a check
// box that remembers the id in the settings record, OK and cancel. Tab and
// Shift+Tab move between the fields, Enter confirms, a right click cancels.
// The caller runs it with RunModalLoop(1): -1 is cancelled, 1 confirmed
// with m_id and m_password.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/window.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/ime_input.h"

class CFontSprite;
class CImageSprite;
class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int32_t kCertifyDialogId = 0x3200;
inline constexpr int32_t kCertifySaveIdButton = 4096;
inline constexpr int32_t kCertifyOkButton = 4097;
inline constexpr int32_t kCertifyCancelButton = 4098;
inline constexpr int32_t kCertifyIdField = 0x3000;
inline constexpr int32_t kCertifyPasswordField = 0x3001;
inline constexpr int kCertifyDialogW = 512;
inline constexpr int kCertifyDialogH = 568;
// Bytes of the two fields, without their terminators.
inline constexpr int kCertifyIdBytes = 16;
inline constexpr int kCertifyPasswordBytes = 20;
inline constexpr IntRect kCertifySaveIdRect{192, 260, 36, 36};
inline constexpr IntRect kCertifySaveIdTitleRect{220, 260, 200, 36};
inline constexpr IntRect kCertifyOkRect{183, 339, 76, 56};
inline constexpr IntRect kCertifyCancelRect{253, 339, 76, 56};
inline constexpr IntRect kCertifyIdRect{190, 184, 230, 36};
inline constexpr IntRect kCertifyPasswordRect{190, 224, 230, 36};

class CNetCertifyDialog : public CWindow {
 public:
  // A null allocator is the system allocator.
  explicit CNetCertifyDialog(hvgl::IMemoryAllocator* allocator);
  ~CNetCertifyDialog() override;

  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  // Reads the settings record (the remembered id fills an empty id), builds
  // the window and its parts, takes the modal input root and opens.
  void Open() override;
  // The reverse of Open; 0 when not open.
  int Close() override;

  // The caller's texts, cut to 16 and 20 bytes on a character boundary.
  void PresetId(const char* id);
  void PresetPassword(const char* password);
  // The id field when the id is empty, else the password field when the
  // password is empty.
  void SetInitialFocus();

  hvgl::IMemoryAllocator* m_p_owner_allocator = nullptr;
  char m_id[kCertifyIdBytes + 1] = {};
  char m_password[kCertifyPasswordBytes + 1] = {};
  int32_t m_save_id = 0;
  CView* m_p_prev_head = nullptr;
  COrvexSurface* m_p_background = nullptr;
  CImageSprite* m_p_frames[2] = {};
  CFontSprite* m_p_labels[2] = {};
  CFontSprite* m_p_titles[3] = {};
  COrvexNarButton m_save_id_button;
  COrvexNarButton m_ok;
  COrvexNarButton m_cancel;
  CIMEInput m_id_input;
  CIMEInput m_password_input;

 private:
  void Confirm();
  void Cancel();
  void ToggleSaveId();
  void ShowSaveIdChecked();
  void RedrawInputs();
  // The button (or the save-id title, as the check box) at the point, by
  // its id; 0 for none.
  int32_t ButtonAt(IntPoint point) const;
  void DestroyParts();
  bool m_groups_loaded = false;
};
