# Test sources that stay out of their binary's unity batches
# (orvex_add_test): each defines, at namespace scope, a helper, constant or
# type of the same name as another source of the same binary, which one
# batch cannot hold twice. Each line names the source and the names it
# shares. Renaming the shared names (or moving a helper that several
# sources copy into the test support) lets a source back into the batches.
set(ORVEX_UNITY_APART
  tests/app/startup/quit_paths_test.cpp                      # Lines, kSampleInstall
  tests/battle/ai/attacks_test.cpp                           # Field
  tests/battle/ai/map_info_load_test.cpp                     # kMarkedMap
  tests/battle/field/path_search_test.cpp                    # Centre
  tests/battle/presentation/direction_steps_test.cpp         # SamplePlan
  tests/battle/presentation/fog_test.cpp                     # Map
  tests/battle/presentation/hud/gauge_panel_test.cpp         # ShowsPart
  tests/battle/presentation/hud/minimap_window_test.cpp      # FakeSurroundings
  tests/battle/presentation/marker_images_test.cpp           # Bytes
  tests/battle/presentation/projectiles_test.cpp             # Map
  tests/battle/units/awareness_scan_test.cpp                 # FullSweep
  tests/data/gamedata/tactic_rules_test.cpp                  # Pattern (others take it by a using-declaration)
  tests/data/messages/message_interpreter_test.cpp           # Utf8
  tests/data/resources/lz_pixel_run_test.cpp                 # kGuard, kGuardByte
  tests/data/save_block_test.cpp                             # kSaveFolder
  tests/data/settings_file_test.cpp                          # kSaveFolder
  tests/foundation/file_system_threads_test.cpp              # OpenDescriptors
  tests/foundation/memory_allocator_test.cpp                 # ReservedBlock (others take the test support's by a using-declaration)
  tests/frontend/config/settings_dialog_test.cpp             # Centre
  tests/frontend/menu/start_menus_test.cpp                   # Centre
  tests/graphics/images/online_frame_buffer_test.cpp         # Flat
  tests/graphics/images/scratch_surfaces_test.cpp            # Pack, Picture
  tests/graphics/kernels/sse2_scaled_test.cpp                # Byte, FamilyIndices, Words
  tests/graphics/kernels/sse2_unscaled_blend_test.cpp        # Byte, FamilyIndices, Words, g_steps
  tests/graphics/text/glyph_render_test.cpp                  # PatternFont
  tests/net/alloc_sweep_threads_test.cpp                     # kMessages
  tests/net/transport_hardening_test.cpp                     # kC000
  tests/online/document_resolve_threads_test.cpp             # NullProc
  tests/online/result_records_test.cpp                       # Pattern
  tests/online/scenes/after_battle_view_test.cpp             # RecordText
  tests/online/scenes/collection_view_test.cpp               # Clickable, PixelAt, Shown, Visible
  tests/online/scenes/compose_view_test.cpp                  # Clickable, Visible, kSerialBase
  tests/online/scenes/customize_view_test.cpp                # Clickable, Shown, Visible
  tests/online/scenes/deck_edit_person_view_test.cpp         # PixelAt, kH, kW
  tests/online/scenes/detail_record_view_test.cpp            # RecordText, g_texts
  tests/online/scenes/get_card_anime_test.cpp                # kStart
  tests/online/scenes/get_card_view_test.cpp                 # Clickable, Visible
  tests/online/scenes/match_menu_test.cpp                    # Clickable
  tests/online/scenes/matching_anime_test.cpp                # kStart
  tests/online/scenes/ranking_view_test.cpp                  # Clickable
  tests/tools/msgc_run_test.cpp                              # ReadAll
  tests/ui/columns/card_columns_test.cpp                     # Blob
  tests/ui/lists/image_list_test.cpp                         # Same
  tests/ui/lists/list_base_test.cpp                          # Same
  tests/ui/lists/list_painter_test.cpp                       # Table (others take it by a using-declaration)
  tests/ui/login/login_dialogs_test.cpp                      # CountTick, Lines, RecordDrawn, g_drawn, g_ticks
  tests/ui/widgets/slider_view_test.cpp                      # Same
  # Library sources: cmake/unity_batches.py keeps sources that share names
  # apart by itself; these stay out for what a batch does to a link. A
  # program takes a library's objects only where it needs one of their
  # symbols, and a batch's object brings every source of the batch.
  data/resources/game_config_life.cpp  # calls LoadScenario, whose source calls the message service
                                       # (data/gamedata/message_service.h) that only the program, the
                                       # test doubles and the tools that show messages define: in a
                                       # batch it takes that call into the tools that read messages
  # The sources that a test double or a tool replaces at link time by
  # defining the same functions (a batch holding one would define them
  # twice in a program that links the double):
  sound/game/sound_calls.cpp           # tests/support/doubles/sound_double.cpp
  sound/game/officer_voice_calls.cpp   # tests/support/doubles/sound_double.cpp
  sound/game/sound_manager.cpp         # tests/support/doubles/sound_double.cpp
  ui/widgets/message_service.cpp       # tests/support/doubles/message_service_double.cpp, the tools' message windows
)
