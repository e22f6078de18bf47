// The settings editor's content: a strip of tabs over four pages of rows,
// each row editing one value of the edit buffer (g_config_edit_manager) with
// a group of choice buttons, a volume slider or, for the screen mode, a
// "変更" button beside the current mode. An explanation box under the rows
// shows the message of the row under the pointer. The view reads the edit
// buffer when it is created and writes its controls back only on OK
// (CollectValues). Switching pages slides the row labels through a
// 2048-wide surface for 0.4 s.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"

class CConfigSliderView;
class CFontSprite;
class CGroupButton;
class CImageSprite;
class COrvexStrButton;
class CParamView2;
struct IntPoint;

inline constexpr int kConfigPageCount = 4;
inline constexpr int kConfigLabelCount = 21;         // 5, 5, 5 and 6 rows
inline constexpr int kConfigGroupCount = 17;         // 5, 5, 5 and 2 choice rows
inline constexpr int kConfigChoiceButtonCount = 48;  // choice buttons of the groups
inline constexpr int kConfigSliderCount = 3;         // BGM, effects, voice
inline constexpr int32_t kConfigTabId = 4096;        // tabs 4096..4099
inline constexpr int32_t kConfigChangeId = 4864;     // "変更"
inline constexpr int32_t kConfigSliderId = 5632;     // sliders 5632, 5648, 5664
inline constexpr int32_t kConfigLabelId = 5376;      // label panels upward
inline constexpr int kConfigSystemPage = 3;
inline constexpr int kConfigBattlePage = 2;
inline constexpr float kConfigSlideSeconds = 0.4f;
// The only page mode the settings dialog uses: the battle and system tabs.
inline constexpr int32_t kConfigPageModeVersus = 3;

// The message explaining a control (id relative to the view's id base):
// >0 a message, 0 a known page whose box is cleared, -1 no id of a page.
// *page gets the page of the id.
int ConfigExplanationOfId(int32_t id, int* page);

class CStartupConfigurationView : public CView {
 public:
  CStartupConfigurationView() = default;
  ~CStartupConfigurationView() override;

  // The dialog passes its control-id base + 1, its z + 1, (0, 0, 1024, 458)
  // and its content view.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id_base, uint32_t z, const IntRect& rect, CView* parent);

  void ReleaseGraphics() override;
  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  bool WantsGestures(const IntPoint& point) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;

  void SetPageMode(int32_t mode) { m_page_mode = mode; }
  void StartOnSystemPage() { m_initial_page = kConfigSystemPage; }
  // A pan event from the dialog: one gesture switches one page at most.
  void OnSwipe(const ViewEvent& event);
  // The controls into the edit buffer.
  void CollectValues();
  // Shows the message of the control `id` (relative), or with id 0 the row
  // under `point` on the current page; nothing found clears every box.
  void Explain(int32_t id, const IntPoint& point);
  void SetPage(int page);
  // The three value panels; the BGM slider's ids set the live BGM volume.
  void UpdateVolumeTexts(int32_t id);
  void ApplyPageVisibility();

  // Whether the tab of `page` is shown and clickable.
  bool TabUsable(int page) const;
  // The group of a page's row (null for a slider or the screen-mode row).
  CGroupButton* RowGroup(int page, int row) const;

  CParamView2* m_labels[kConfigLabelCount] = {};
  CParamView2* m_slider_values[kConfigSliderCount] = {};
  CParamView2* m_p_mode_value = nullptr;
  COrvexStrButton* m_choices[kConfigChoiceButtonCount] = {};
  COrvexStrButton* m_p_change = nullptr;
  CGroupButton* m_groups[kConfigGroupCount] = {};
  CConfigSliderView* m_sliders[kConfigSliderCount] = {};
  CFontSprite* m_explain_texts[kConfigPageCount] = {};
  CImageSprite* m_explain_boxes[kConfigPageCount] = {};
  CImageSprite* m_row_backs[kConfigGroupCount] = {};
  CImageSprite* m_p_frame = nullptr;
  int32_t m_page = kConfigBattlePage;
  int32_t m_previous_page = kConfigBattlePage;
  int32_t m_explained_message = -1;
  float m_slide_time_left = 0.0f;
  int32_t m_slide_finish_pending = 0;
  int32_t m_slide_start_pending = 0;
  CImageSprite* m_p_slide = nullptr;  // owns the 2048 x 412 surface
  COrvexStrButton* m_tabs[kConfigPageCount] = {};
  CGroupButton* m_p_tab_group = nullptr;
  int32_t m_page_mode = 0;
  int32_t m_initial_page = 0;
  bool m_visible = true;

 private:
  void CreateLabels();
  void CreateExplanationBoxes();
  void CreateGroups();
  void CreateTabs();
  void CreateSliders();
  void DrawSlideLabels();
  void HideEverything();
  bool HiddenByPageMode(int page, int row) const;
};

// Whether a pan gesture has switched a page already (one per gesture).
extern int g_config_swipe_latch;
