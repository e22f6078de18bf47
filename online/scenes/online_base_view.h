// COnlineBaseView: the base of every scene view of the online mode. A plain
// view inside the manager's content view: bound to the manager and its
// scene record, centred, optionally on a framed background panel, run as
// one modal loop with the manager's frame shown; the frame's OK, Cancel and
// extra buttons reach it through the manager. Constructed, bound, run and
// destroyed by the manager within one scene.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"
#include "online/scenes/scene_ring.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

class COnlineMainManager;

// The widest background panel; narrower screens cut its side borders.
inline constexpr int kOnlinePanelWidth = 1184;

class COnlineBaseView : public CView {
 public:
  COnlineBaseView();
  ~COnlineBaseView() override;

  void ReleaseGraphics() override;

  virtual void Layout(IntSize size, bool with_panel);
  virtual void Open();
  virtual void Close();
  virtual void Run();
  virtual void OnOk();
  virtual void OnCancel();
  virtual void OnExtra();
  virtual void OnOpened() {}
  virtual int ShouldSkip() { return 0; }
  virtual void SetHelpTopic(int32_t topic) { m_help_topic = topic; }
  virtual void DrawBackgroundPanel(int32_t height, int32_t y);

  void Bind(hvgl::IMemoryAllocator* allocator, COnlineMainManager* manager, const OnlineSceneRecord& record);
  void CreateBackgroundPanel();
  void AbortOnline();
  void ShowFrame(bool show);

  COnlineMainManager* m_p_manager = nullptr;
  OnlineSceneRecord m_record{};
  COrvexSurface* m_p_panel = nullptr;
  int32_t m_help_topic = -1;

 private:
  void ReleasePanel();
};

}  // namespace online
