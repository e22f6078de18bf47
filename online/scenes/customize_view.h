// COnlineSceneCustomizeView: dressing the player plate (scene 4). A tab per
// part category (backgrounds, avatars, plates) lists the owned parts of the
// chosen colour or kind; the part the player checks goes into the profile
// on the next tick and the plate preview is redrawn. OK sends the three
// parts; Cancel puts the worn ones back.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"
#include "online/scenes/parts_lists.h"

class CGroupButton;
class CImageSprite;
class COrvexStrButton;
class COrvexStrNarButton;
class CParamView2;
class CPullDownButton;
class CRecordCardPartsImageListCtrl;

namespace online {

inline constexpr int32_t kCustomizeHelpTopic = 115;
inline constexpr int32_t kCustomizeResetId = 2;
inline constexpr int32_t kCustomizeTabId = 3;
inline constexpr int32_t kCustomizeColourId = 14;
inline constexpr int32_t kCustomizeKindId = 39;
inline constexpr int kCustomizeColours = 8;
inline constexpr int kCustomizeAvatarKinds = 5;

struct PartsCategory {
  CRecordCardPartsImageListCtrl* list = nullptr;
  CParamView2* sub_kind_panel = nullptr;
  CParamView2* owned_panel = nullptr;
  CGroupButton* colour_group = nullptr;
  COrvexStrButton* colour_buttons[kCustomizeColours] = {};
  CPullDownButton* kind_pull_down = nullptr;
  PartsListState state;
};

class COnlineSceneCustomizeView : public COnlineBaseView {
 public:
  COnlineSceneCustomizeView();
  ~COnlineSceneCustomizeView() override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  void OnOk() override;
  void OnCancel() override;
  void OnOpened() override;

  // The profile and the worn parts, only for the customisation record.
  bool BindProfile();
  void ShowCategory();
  void ApplySelection();
  void DrawPreview();

  CView* m_p_container = nullptr;
  COrvexStrNarButton* m_p_reset_button = nullptr;
  CGroupButton* m_p_category_group = nullptr;
  CImageSprite* m_p_category_frame = nullptr;
  COrvexStrButton* m_p_category_tabs[kPartsCategoryCount] = {};
  CParamView2* m_p_parts_label = nullptr;
  CImageSprite* m_p_preview_sprite = nullptr;
  uint8_t* m_p_profile = nullptr;
  uint16_t m_worn_parts[kPartsCategoryCount] = {};
  int32_t m_category = 0;
  PartsCategory m_categories[kPartsCategoryCount];

 private:
  void CreateCategory(int category);
  void DestroyParts();
  // Rebuilds the category's list for its sub-kind and shows it.
  void RebuildList(int category, bool search);
  void ChooseAvatarKind();
  void GiveListsBackground();
};

}  // namespace online
