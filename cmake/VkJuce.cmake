# JUCE setup shared by every target.
#
# vk_juce_config: the defines that a build from Debian's JUCE needs (see README).
# vk_juce_base:   the GUI-free JUCE modules (core, audio basics and formats, dsp), compiled once
#                 as a static library for the DSP core, the engine and the tools, which must not
#                 pull in GL, X11 or FreeType.
# vk_juce:        every module's headers and defines (vk_juce_headers), for the editor, the
#                 display and the tests that host or show the plug-in. Never compiled itself:
#                 the one build of every module is the plug-in's own, in its shared code
#                 library (plugin/), with its plug-in defines; vk_use_full_juce() links that.
# So JUCE is compiled twice, once GUI-free and once whole. A target links one of the two.
# Our libraries (vk_core, vk_engine, vk_ui) see JUCE's headers and defines but carry no JUCE
# object code, so they link into either.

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

function(vk_add_juce_library name)
  add_library(${name} STATIC)
  target_link_libraries(${name} PRIVATE ${ARGN} PUBLIC vk_juce_config)
  target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

  # Headers and defines only, for our libraries.
  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE $<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}_headers INTERFACE $<TARGET_PROPERTY:${name},INTERFACE_COMPILE_DEFINITIONS>)
  target_link_libraries(${name}_headers INTERFACE vk_juce_config)
endfunction()

vk_add_juce_library(vk_juce_base juce::juce_core juce::juce_audio_basics juce::juce_audio_formats juce::juce_dsp)

if(NOT VK_CORE_ONLY)
  vk_add_juce_library(vk_juce
    juce::juce_core juce::juce_audio_basics juce::juce_dsp
    juce::juce_events juce::juce_data_structures juce::juce_graphics juce::juce_gui_basics
    juce::juce_gui_extra juce::juce_opengl juce::juce_audio_formats juce::juce_audio_processors
    juce::juce_audio_devices juce::juce_audio_utils)
  set_target_properties(vk_juce PROPERTIES EXCLUDE_FROM_ALL TRUE)
  # The host tests load the built VST3 and LV2 bundles the way a DAW does, with the same
  # (whole) JUCE build.
  target_compile_definitions(vk_juce PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
  # Debian's JUCE decodes images with the system libpng and libjpeg, which its module list
  # doesn't name.
  pkg_check_modules(VK_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
  target_link_libraries(vk_juce PUBLIC PkgConfig::VK_IMAGE_LIBS)
endif()

# Link-time dependency of our libraries on the JUCE objects: vk_juce_base, or the library named
# by the linking target's VK_OWN_JUCE (vk_juce, or the plug-in's own JUCE build). Declaring it
# lets CMake put the JUCE objects after our libraries on every link line.
add_library(vk_juce_link INTERFACE)
target_link_libraries(vk_juce_link INTERFACE
  "$<IF:$<BOOL:$<TARGET_PROPERTY:VK_OWN_JUCE>>,$<TARGET_PROPERTY:VK_OWN_JUCE>,vk_juce_base>")

# For executables that show or host the plug-in: every JUCE module instead of the base ones, from
# the plug-in's shared code library (whose processor and editor they may link too). They see
# the modules' headers and defines as our libraries do, not the plug-in's format SDKs.
function(vk_use_full_juce target)
  set_property(TARGET ${target} PROPERTY VK_OWN_JUCE VornKetra)
  target_link_libraries(${target} PRIVATE vk_juce_headers VornKetra)
endfunction()

# Our code keeps its symbols to itself: a host may load other plug-ins with a Utils or a Scale
# of their own.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Warnings for our own code only.
add_library(vk_warnings INTERFACE)
target_compile_options(vk_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
