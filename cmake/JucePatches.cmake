# The plug-in's VST3 wrapper and LV2 client are built from a copy of Debian's
# juce_audio_plugin_client module with the unified diffs in patches/ applied, in the order listed
# below. Each patch's header says what it changes and why. Every patch is tried with --dry-run
# before it is applied; one that doesn't apply stops the configure step with its name, so a new
# JUCE can't silently lose a fix.
#
# The module's sources have CRLF line ends; the patched files are made LF first, so the diffs stay
# plain text. The copy is staged and then synced file by file, so a reconfigure with nothing
# changed rebuilds nothing.

set(VK_JUCE_PATCHES
  0001-vst3-check-saved-state.diff
  0002-vst3-host-notifications-on-ui-thread.diff
  0003-lv2-what-hosts-read.diff
  0004-lv2-unconnected-outputs-cost-nothing.diff
  0005-lv2-program-property.diff
  0006-vst3-no-allocation-on-the-audio-thread.diff
  0007-lv2-parameter-changes-without-locks.diff
  0008-vst3-reactivation-serialised-with-processing.diff)

# Headers of other modules that a patch mends for the wrappers alone: copied beside them first.
set(VK_JUCE_EXTRA_FILES
  "juce_audio_processors/format_types/juce_VST3Common.h=VST3/juce_VST3Common.h")

find_program(VK_PATCH_PROGRAM patch)
if(NOT VK_PATCH_PROGRAM)
  message(FATAL_ERROR "GNU patch is needed to apply patches/: install the package patch")
endif()

set(_vk_module_src "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_vk_patched_root "${CMAKE_BINARY_DIR}/juce_patched")
set(_vk_stage_root "${CMAKE_BINARY_DIR}/juce_patched_stage")
set(_vk_stage "${_vk_stage_root}/juce_audio_plugin_client")

file(REMOVE_RECURSE "${_vk_stage_root}")
file(COPY "${_vk_module_src}" DESTINATION "${_vk_stage_root}")
foreach(_vk_extra ${VK_JUCE_EXTRA_FILES})
  string(REPLACE "=" ";" _vk_extra "${_vk_extra}")
  list(GET _vk_extra 0 _vk_from)
  list(GET _vk_extra 1 _vk_to)
  file(COPY_FILE "${JUCE_MODULES_DIR}/${_vk_from}" "${_vk_stage}/${_vk_to}")
endforeach()

foreach(_vk_patch ${VK_JUCE_PATCHES})
  set(_vk_patch_file "${CMAKE_SOURCE_DIR}/patches/${_vk_patch}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_vk_patch_file}")

  # The files the patch changes, with LF line ends.
  file(STRINGS "${_vk_patch_file}" _vk_targets REGEX "^\\+\\+\\+ b/")
  foreach(_vk_target ${_vk_targets})
    string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*" "\\1" _vk_path "${_vk_target}")
    list(APPEND _vk_patched_files "${_vk_path}")
    file(READ "${_vk_stage}/${_vk_path}" _vk_text)
    string(REPLACE "\r\n" "\n" _vk_text "${_vk_text}")
    file(WRITE "${_vk_stage}/${_vk_path}" "${_vk_text}")
  endforeach()

  foreach(_vk_mode check apply)
    set(_vk_args --batch --forward -p1 -d "${_vk_stage}" -i "${_vk_patch_file}")
    if(_vk_mode STREQUAL check)
      list(PREPEND _vk_args --dry-run)
    endif()
    execute_process(COMMAND "${VK_PATCH_PROGRAM}" ${_vk_args}
                    RESULT_VARIABLE _vk_result OUTPUT_VARIABLE _vk_output ERROR_VARIABLE _vk_output)
    if(NOT _vk_result EQUAL 0)
      message(FATAL_ERROR "patches/${_vk_patch} does not apply to the JUCE module in ${_vk_module_src} "
                          "(JUCE ${JUCE_VERSION}); review the patch:\n${_vk_output}")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE _vk_staged_files RELATIVE "${_vk_stage}" "${_vk_stage}/*")
foreach(_vk_file ${_vk_staged_files})
  get_filename_component(_vk_dir "${_vk_patched_root}/juce_audio_plugin_client/${_vk_file}" DIRECTORY)
  file(MAKE_DIRECTORY "${_vk_dir}")
  if(_vk_file IN_LIST _vk_patched_files)
    file(COPY_FILE "${_vk_stage}/${_vk_file}" "${_vk_patched_root}/juce_audio_plugin_client/${_vk_file}" ONLY_IF_DIFFERENT)
  else()
    # Untouched headers keep the module's timestamps: the wrappers reach some of them both through
    # the copy and through the module's own include path, and GCC takes a #pragma once file seen
    # twice for the same file only when content, size and modification time all match.
    file(COPY "${_vk_stage}/${_vk_file}" DESTINATION "${_vk_dir}")
  endif()
endforeach()
file(REMOVE_RECURSE "${_vk_stage_root}")

foreach(_vk_format VST3 LV2)
  set_property(TARGET juce_audio_plugin_client_${_vk_format} PROPERTY INTERFACE_SOURCES
    "${_vk_patched_root}/juce_audio_plugin_client/juce_audio_plugin_client_${_vk_format}.cpp")
endforeach()
