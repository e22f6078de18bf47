// The message window: the one framed 972 x 212 text panel that every
// spoken or narrated text, question and notice goes through. It lays a text
// out in pages and waits on each for the player (or advances by the
// message-speed setting, or stays for a fixed time), optionally dims the
// screen behind it, shows a speaker's portrait behind the panel with a name
// plate, and shows full-size event pictures with fades.
//
// g_mesWin is built empty before main; CMesWin::CreateParts gives it its
// parts at start-up and CMesWin::ReleaseSprite returns them on the orderly
// exit path (the static destructor touches no allocator). While open it is
// the display manager's modal input root.
//
// Window's thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/window.h"

class CAnimeSprite;
class CFontSprite;
class CImageSprite;
class COrvexSprite;
class COrvexSurface;
class CPerson;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr uint32_t kMessageWindowZ = 0x10001000;
inline constexpr uint32_t kMessageDimZ = 0x10000FFE;
inline constexpr uint32_t kMessagePictureZ = 0x10000FFF;
inline constexpr int32_t kMessageCursorTimer = 0x20111201;
inline constexpr int32_t kMessageAdvanceTimer = 0x20120130;
inline constexpr int kMessagePanelW = 972;
inline constexpr int kMessagePanelH = 212;
inline constexpr int kMessageAdvanceSound = 12;
inline constexpr int kEventPictureCount = 37;
inline constexpr int kEventPictureW = 532;
inline constexpr int kEventPictureH = 400;
// The screen effect the dims run on.
inline constexpr int kMessageDimEffect = 1;

// A position record: each coordinate -1 keeps the panel's default.
struct MessagePosition {
  int32_t x;
  int32_t y;
};
static_assert(sizeof(MessagePosition) == 8);

class CMesWin : public CWindow {
 public:
  // Visible, enabled and bubble (0x13), no parts, styles 19 and 18,
  // page-advance flag 1.
  CMesWin();
  // The CWindow body only.
  ~CMesWin() override;

  void ReleaseGraphics() override { ReleaseSprite(); }
  void SetVisible(bool visible) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnGestureNotify(const RoutedInput& input) override;
  int OnEvent(const ViewEvent& event) override;
  void OnTimer(int32_t id, int32_t count) override;
  int AttachSprites() override;
  int DetachSprites() override;
  int Close() override;

  // Builds the parts of g_mesWin from the allocator (start-up step).
  static void CreateParts(hvgl::IMemoryAllocator* allocator);

  // Returns every part to the CreateParts allocator, the view's own sprite
  // too; open flag 0.
  void ReleaseSprite();
  // Nothing when open; else takes the modal input root, clears and hides
  // the parts, opens in the display manager at z and pumps one frame.
  using CWindow::Open;
  void Open(uint32_t z);
  // The window and its five sprites get the key.
  void SetZ(uint32_t z);
  // Lays the text out in pages and waits (wait 1), stays for time_ms (wait
  // 0) or pumps one frame; dim 1 dims the screen meanwhile.
  void ShowText(int wait, const char* text, const MessagePosition* position, int time_ms, int dim);
  // With a person: the portrait of the preset (0..5; 6 none; others 0) and
  // face (-1: the person's own) and the name plate; always dims.
  void ShowPersonText(int wait, const char* text, int time_ms, const CPerson* person, int preset, int face);
  // Shows the text, then asks through the yes/no window: 1 yes, 0 no.
  int Ask(const char* text);
  // Draws the text into the panel page by page; every page but the last
  // waits as a page wait. Draws nothing while the window is not open.
  void DrawPages(const char* text);

  bool IsShownOpen() const { return m_open != 0; }
  // Parts, for tests and the gallery.
  CImageSprite* frame_sprite() const { return m_p_frame; }
  CFontSprite* text_sprite() const { return m_p_text; }
  CImageSprite* portrait_sprite() const { return m_p_portrait; }
  CFontSprite* name_sprite() const { return m_p_name; }
  CAnimeSprite* cursor_sprite() const { return m_p_cursor; }

  CImageSprite* m_p_frame = nullptr;
  CFontSprite* m_p_text = nullptr;
  CImageSprite* m_p_portrait = nullptr;
  CFontSprite* m_p_name = nullptr;
  CAnimeSprite* m_p_cursor = nullptr;
  COrvexSurface* m_p_cursor_sheet = nullptr;
  IntPoint m_gesture_point{0, 0};
  int32_t m_swallow_click = 0;
  uint32_t m_advance_start = 0;
  uint32_t m_advance_delay = 0;
  CView* m_p_prev_root = nullptr;
  int32_t m_open = 0;
  IntRect m_text_rect{244, 64, 508, 92};
  int32_t m_text_style = 19;
  int32_t m_name_style = 18;
  int32_t m_page_advance = 1;
  hvgl::IMemoryAllocator* m_p_parts_allocator = nullptr;

 private:
  IntRect LayoutText(const MessagePosition* position) const;
  void ShowFrame(const IntRect& panel, int dim);
  void ShowFrameAt(const IntRect& panel);
  void EndDim(int dim);
  // Steps 4.1 to 4.3 of a page with the given wait flag and time.
  void FinishPage(int wait, int time_ms);
  void StartPageWait();
  void WaitPage();
  void StopPageWait();
  void ShowPortrait(int index, const CPerson* person, int preset, int face);
  void DrawSpeakerName(const char* name);
};

extern CMesWin g_mesWin;

// Panel and portrait geometry for a screen (the display manager's when not
// given).
IntRect GetMessageWindowRect(IntSize screen);
IntRect GetMessageWindowRect();
IntRect GetCentredMessageRect(IntSize screen);
IntRect GetCentredMessageRect();
// Presets 0..5; 6 (no portrait) gives an empty rectangle; others count as 0.
IntRect GetMessageWindowPresetRect(int preset, IntSize screen);
IntRect GetMessageWindowPresetRect(int preset);
// The auto-advance delay of a message speed (clamped to 0..5); -1 for none.
int MessageAdvanceDelay(int speed);

// Open, ShowPersonText at preset 0, Close.
void ShowPersonMessageAndWait(const CPerson* person, const char* text, int wait, int face, int time_ms);
// Open, Ask, Close: 1 yes, 0 no.
int AskYesNo(const char* text);

// Event pictures: index 0..36 (others show nothing) read into scratch
// surface 2 and faded in over 500 ms on the sprite; HideEventPicture fades
// out and takes the sprite off its screen.
void ShowEventPicture(COrvexSprite* sprite, int index);
void HideEventPicture(COrvexSprite* sprite);
// The resource of a picture index; -1 outside 0..36.
int EventPictureResource(int index);
// The tint's alpha byte t ms into a fade (0..500).
int EventPictureFadeInAlpha(int t);
int EventPictureFadeOutAlpha(int t);

// Tests' observation point: every text ShowText lays out ("text"), every
// person text ("person", then its face number as "face"), question ("ask")
// and notice ("notice"). Null removes it; the program never sets it.
void SetMessageWindowTapForTesting(std::function<void(const char* kind, const char* text)> tap);
void NotifyMessageWindowTap(const char* kind, const char* text);
