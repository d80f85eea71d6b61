# JUCE 7.0.5's VST3 wrapper trusts the 8-byte size stored in front of the "JUCEPrivateData"
# trailer of a saved state. A damaged project with a wrong size there makes setState read out of
# bounds, and the host crashes while loading the project. We build the VST3 wrapper from a copy
# of Debian's juce_audio_plugin_client module in the build tree, with that size checked: a blob
# whose trailer doesn't fit is ignored, as every other unreadable state is.
#
# The same copy also defers the "parameter values changed" notice that the wrapper's
# setComponentState sends the host. The wrapper calls IComponentHandler::restartComponent
# synchronously from inside the host's own setComponentState call; Ardour 7.3 loads a preset with
# its plug-in lock held and takes the same lock again in restartComponent, so every preset load
# froze Ardour. The notice now goes out from the message thread once the host's call has returned.

set(_vk_module_src "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_vk_patched_root "${CMAKE_BINARY_DIR}/juce_patched")
set(_vk_wrapper "${_vk_patched_root}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp")

# The rest of the module is copied unchanged (the LV2 client is patched by PatchLv2Client.cmake);
# the wrapper is rewritten only when its text changes, so a reconfigure doesn't rebuild it.
file(COPY "${_vk_module_src}" DESTINATION "${_vk_patched_root}"
     PATTERN "juce_VST3_Wrapper.cpp" EXCLUDE PATTERN "juce_LV2_Client.cpp" EXCLUDE)
file(READ "${_vk_module_src}/VST3/juce_VST3_Wrapper.cpp" _vk_text)

set(_vk_old [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]=])
set(_vk_new [=[
                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // Vorn Ketra: a damaged size must not send us reading outside the blob.
                if ((uint64) size < jucePrivDataIdentifierSize + 2 * sizeof (uint64)
                    || privateDataSize > (uint64) size - jucePrivDataIdentifierSize - 2 * sizeof (uint64))
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);]=])

string(FIND "${_vk_text}" "${_vk_old}" _vk_pos)
if(_vk_pos EQUAL -1)
  message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5; review cmake/PatchVst3Wrapper.cmake")
endif()
string(REPLACE "${_vk_old}" "${_vk_new}" _vk_text "${_vk_text}")

# The trailer itself is read with the framework's value-tree reader, which trusts the counts
# inside it; check it with the plug-in's own reader first.
set(_vk_old2 [=[
                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));]=])
set(_vk_new2 [=[
                if (! vornKetraIsReadableValueTree (data, static_cast<size_t> (sizeInBytes)))
                    return;

                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));]=])
string(FIND "${_vk_text}" "${_vk_old2}" _vk_pos)
if(_vk_pos EQUAL -1)
  message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5; review cmake/PatchVst3Wrapper.cmake")
endif()
string(REPLACE "${_vk_old2}" "${_vk_new2}" _vk_text "${_vk_text}")
string(REGEX REPLACE "\nnamespace juce\n{" "\n// Vorn Ketra: the value-tree check, defined in the plug-in.\nbool vornKetraIsReadableValueTree (const void*, size_t) noexcept;\n\nnamespace juce\n{" _vk_text "${_vk_text}")
# Preset loading: the host hears about the new values after its setComponentState has returned.
set(_vk_old3 [=[
        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);]=])
set(_vk_new3 [=[
        // Vorn Ketra: never call back into the host from inside its own state call.
        deferredValuesChanged.triggerAsyncUpdate();

        return Vst::EditController::setComponentState (stream);]=])
set(_vk_old4 [=[
    ComponentRestarter componentRestarter { *this };
]=])
set(_vk_new4 [=[
    ComponentRestarter componentRestarter { *this };

    // Vorn Ketra: sends kParamValuesChanged from the message thread, after setComponentState.
    struct DeferredValuesChanged  : public AsyncUpdater
    {
        explicit DeferredValuesChanged (JuceVST3EditController& o) : owner (o) {}
        ~DeferredValuesChanged() override { cancelPendingUpdate(); }

        void handleAsyncUpdate() override
        {
            if (auto* handler = owner.getComponentHandler())
                handler->restartComponent (Vst::kParamValuesChanged);
        }

        JuceVST3EditController& owner;
    };

    DeferredValuesChanged deferredValuesChanged { *this };
]=])
foreach(_vk_pair 3 4)
  string(FIND "${_vk_text}" "${_vk_old${_vk_pair}}" _vk_pos)
  if(_vk_pos EQUAL -1)
    message(FATAL_ERROR "The VST3 wrapper of this JUCE differs from 7.0.5; review cmake/PatchVst3Wrapper.cmake")
  endif()
  string(REPLACE "${_vk_old${_vk_pair}}" "${_vk_new${_vk_pair}}" _vk_text "${_vk_text}")
endforeach()

file(WRITE "${_vk_wrapper}.tmp" "${_vk_text}")
file(COPY_FILE "${_vk_wrapper}.tmp" "${_vk_wrapper}" ONLY_IF_DIFFERENT)
file(REMOVE "${_vk_wrapper}.tmp")

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
  "${_vk_patched_root}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
