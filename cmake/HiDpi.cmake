# HiDPI screens. On X11 the windows' shapes are cut at device pixels on
# screens of more than one device pixel per pixel (src/platform/Windows.cpp),
# through the X shape extension's client library; without it, Qt's mask (in
# pixels) stands alone.
pkg_check_modules(XCB_SHAPE IMPORTED_TARGET xcb xcb-shape)
if(XCB_SHAPE_FOUND)
  target_link_libraries(vvinterface PUBLIC PkgConfig::XCB_SHAPE)
  target_compile_definitions(vvinterface PRIVATE VV_XCB_SHAPE)
else()
  message(STATUS "xcb-shape not found: window shapes follow Qt's mask in pixels on HiDPI X11 screens")
endif()

# The skin's pictures and the shapes at 2x and 1.5x: the skin test on the
# offscreen platform, the shape test on a virtual X display.
if(VV_TESTS AND TARGET test_skin)
  foreach(scale 2 1.5)
    add_test(NAME skin_at_${scale}x COMMAND test_skin --gtest_filter=Skin.PictureButtons*)
    set_tests_properties(skin_at_${scale}x PROPERTIES LABELS interface TIMEOUT 120
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale}")
    if(XVFB_RUN AND TARGET test_shape_xvfb)
      add_test(NAME shape_under_xvfb_at_${scale}x
               COMMAND ${XVFB_RUN} -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${scale}
                       $<TARGET_FILE:test_shape_xvfb> --gtest_filter=*DenseScreen*)
      set_tests_properties(shape_under_xvfb_at_${scale}x PROPERTIES TIMEOUT 120 LABELS interface)
    endif()
  endforeach()
endif()
