# JUCE setup shared by every target.
#
# vk_juce_config: the defines that a build from Debian's JUCE needs (see README).
# vk_juce: the JUCE modules compiled once, as a static library, for everything that is not
#          the plug-in itself (tests, renderer, benchmarks). The plug-in compiles its own copy
#          with its plug-in defines.
# Our own libraries (vk_core, vk_ui) see JUCE's headers and defines through vk_juce_headers
# but carry no JUCE object code, so they link into either of the two.

add_library(vk_juce_config INTERFACE)
target_compile_definitions(vk_juce_config INTERFACE
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_DSP_USE_STATIC_FFTW=1
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(vk_juce_config INTERFACE
  juce::juce_recommended_config_flags
  PkgConfig::FFTW3F)

add_library(vk_juce STATIC)
set(VK_JUCE_MODULES juce::juce_core juce::juce_audio_basics juce::juce_dsp)
if(NOT VK_CORE_ONLY)
  list(APPEND VK_JUCE_MODULES
    juce::juce_events juce::juce_data_structures juce::juce_graphics juce::juce_gui_basics
    juce::juce_gui_extra juce::juce_opengl juce::juce_audio_formats juce::juce_audio_processors
    juce::juce_audio_devices juce::juce_audio_utils)
endif()
# The tests host the built VST3 and LV2 bundles the way a DAW does.
if(NOT VK_CORE_ONLY)
  target_compile_definitions(vk_juce PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
endif()
# Debian's JUCE decodes images with the system libpng and libjpeg, which its module list
# doesn't name.
pkg_check_modules(VK_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
target_link_libraries(vk_juce
  PRIVATE ${VK_JUCE_MODULES}
  PUBLIC vk_juce_config PkgConfig::VK_IMAGE_LIBS)
target_compile_definitions(vk_juce INTERFACE $<TARGET_PROPERTY:vk_juce,COMPILE_DEFINITIONS>)
target_include_directories(vk_juce INTERFACE $<TARGET_PROPERTY:vk_juce,INCLUDE_DIRECTORIES>)
set_target_properties(vk_juce PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

# Headers and defines only, for our libraries.
add_library(vk_juce_headers INTERFACE)
target_include_directories(vk_juce_headers INTERFACE $<TARGET_PROPERTY:vk_juce,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(vk_juce_headers INTERFACE $<TARGET_PROPERTY:vk_juce,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(vk_juce_headers INTERFACE vk_juce_config)

# Link-time dependency of our libraries on the JUCE objects: vk_juce, or in the plug-in's own
# targets (whose VK_OWN_JUCE names the library holding their JUCE build) that library. Declaring
# it lets CMake put the JUCE objects after our libraries on every link line.
add_library(vk_juce_link INTERFACE)
target_link_libraries(vk_juce_link INTERFACE
  "$<IF:$<BOOL:$<TARGET_PROPERTY:VK_OWN_JUCE>>,$<TARGET_PROPERTY:VK_OWN_JUCE>,vk_juce>")

# Warnings for our own code only.
add_library(vk_warnings INTERFACE)
target_compile_options(vk_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
