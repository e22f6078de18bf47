// The notice dialog: the service's notice texts, one page after another,
// in an 828 x 552 window centred on the screen. A page longer than 18 lines
// scrolls with its scroll bar and the wheel. OK or Enter shows the next
// text and, on the last one, ends the caller's modal loop with result 1.
// There is no cancel: a right click and Escape change nothing.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/view/window.h"
#include "ui/lists/scroll_bar.h"
#include "ui/login/notice_layout.h"
#include "ui/widgets/caption_button.h"

class CFontSprite;
class CImageSprite;
class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int32_t kNoticeDialogId = 0x3100;
inline constexpr int32_t kNoticeDialogOkId = 4096;
inline constexpr int kNoticeDialogW = 828;
inline constexpr int kNoticeDialogH = 552;
// The page sprite's place in the window.
inline constexpr IntRect kNoticePageRect{44, 44, 740, 444};

class CNetAnnounceDialog : public CWindow {
 public:
  // A null allocator is the system allocator; a null tick is no tick.
  CNetAnnounceDialog(hvgl::IMemoryAllocator* allocator, NoticeTick tick);
  ~CNetAnnounceDialog() override;

  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  // Loads its image groups, pushes a sprite screen, builds the window and
  // its parts, takes the modal input root and opens.
  void Open() override;
  // The reverse of Open; 0 when not open.
  int Close() override;

  // Copies the texts and shows the first.
  void SetTexts(const std::vector<std::string>& texts);
  // Lays the text out, puts the first line at the top, sets the scroll bar
  // up (active above 18 lines) and draws.
  void ShowPage();
  // Draws the page from m_first_line on.
  void DrawPage();

  hvgl::IMemoryAllocator* m_p_owner_allocator = nullptr;
  NoticeTick m_tick = nullptr;
  std::vector<std::string> m_texts;
  int32_t m_index = 0;
  int32_t m_lines = 1;
  int32_t m_first_line = 0;
  std::vector<int32_t> m_line_starts;
  CView* m_p_prev_head = nullptr;
  COrvexSurface* m_p_background = nullptr;
  CVScrollBar m_scroll;
  CImageSprite* m_p_title_bar = nullptr;
  CImageSprite* m_p_text_frame = nullptr;
  CFontSprite* m_p_title = nullptr;
  CFontSprite* m_p_page = nullptr;
  COrvexStrButton m_ok;
  // Pages drawn since construction (the test counts redraws with it).
  int32_t m_page_draws = 0;

 private:
  void NextText();
  void Wheel(int32_t notches);
  void DestroyParts();
  bool m_groups_loaded = false;
  bool m_screen_pushed = false;
};
