# JUCE 7.0.5's LV2 client, as hosts see it, has these faults, mended here in the copy of
# juce_audio_plugin_client that cmake/PatchVst3Wrapper.cmake makes in the build tree:
# - It answers patch:Set but never patch:Get. Ardour's generic editor and jalv's GTK window ask
#   for the parameter values with patch:Get, got no answer and showed 0 for every parameter.
#   A patch:Get (for one property or for all) is now answered with patch:Set messages on the
#   output atom port, written into the host's buffer in the same run() call, without allocating.
# - Boolean parameters were 0..1 floats with lv2:toggled inside an enumeration, which hosts ignore
#   for patch properties (lv2:portProperty is for ports); Ardour and jalv make a toggle of a
#   property whose rdfs:range is atom:Bool. Such parameters now have that range and are sent as
#   atom:Bool; choices and integers likewise get atom:Int, which hosts step through.
# - Parameters carried no unit; the unit of the parameter's label is now written as units:unit.
# - The plug-in was filed under the generic lv2:Plugin class, its author's address had no
#   mailto:, and a program without a name became a preset with an empty label (now left out).
# - lv2_validate found statements in the wrong place (see below).
# The plug-in is a spectral processor, hence lv2:SpectralPlugin. The generator of the .ttl files
# runs inside the plug-in's own library, so all of this is in juce_LV2_Client.cpp.

set(_vk_lv2_client "${_vk_patched_root}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
file(READ "${_vk_module_src}/LV2/juce_LV2_Client.cpp" _vk_lv2_text)

function(vk_lv2_replace old new)
  string(FIND "${_vk_lv2_text}" "${old}" _pos)
  if(_pos EQUAL -1)
    message(FATAL_ERROR "The LV2 client of this JUCE differs from 7.0.5; review cmake/PatchLv2Client.cmake")
  endif()
  string(REPLACE "${old}" "${new}" _text "${_vk_lv2_text}")
  set(_vk_lv2_text "${_text}" PARENT_SCOPE)
endfunction()

# patch:Get: the parameter store marks the asked-for values as changed, so the existing
# patch:Set writer at the end of run() sends them.
vk_lv2_replace([=[
private:
    void audioProcessorParameterChanged (AudioProcessor*, int parameterIndex, float value) override]=] [=[
    // Vorn Ketra: a host asked for one value (urid) or all of them (0) with patch:Get.
    // Atomic flags only: called from run().
    void requestValues (LV2_URID urid) noexcept
    {
        for (size_t i = 0; i < indexToUridMap.size(); ++i)
            if (urid == 0 || indexToUridMap[i] == urid)
                if (auto* param = legacyParameters.getParamForIndex ((int) i))
                    stateCache.setValueAndBits (i, param->getValue(), newClientValue);
    }

private:
    void audioProcessorParameterChanged (AudioProcessor*, int parameterIndex, float value) override]=])

vk_lv2_replace([=[
            patchSetHelper.processPatchSet (event, Callback { *this });
]=] [=[
            patchSetHelper.processPatchSet (event, Callback { *this });
            vornKetraAnswerPatchGet (event);
]=])

vk_lv2_replace([=[
private:
    void audioProcessorParameterChanged (AudioProcessor*, int, float) override {}]=] [=[
private:
    // Vorn Ketra: patch:Get with no subject or this plug-in as subject, with or without a property.
    void vornKetraAnswerPatchGet (const LV2_Atom_Event* event) noexcept
    {
        if (event->body.type != mLV2_ATOM__Object && event->body.type != mLV2_ATOM__Blank)
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != mLV2_PATCH__Get)
            return;

        const LV2_Atom* subject  = nullptr;
        const LV2_Atom* property = nullptr;
        LV2_Atom_Object_Query query[] { { mLV2_PATCH__subject,  &subject },
                                        { mLV2_PATCH__property, &property },
                                        LV2_ATOM_OBJECT_QUERY_END };
        lv2_atom_object_query (object, query);

        if (! patchSetHelper.isPlugin (subject))
            return;

        if (property == nullptr)
            parameters.requestValues (0);
        else if (property->type == mLV2_ATOM__URID)
            parameters.requestValues (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
    }

    void audioProcessorParameterChanged (AudioProcessor*, int, float) override {}]=])

vk_lv2_replace([=[
    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)
   #undef X]=] [=[
    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)
    X (LV2_ATOM__Object)
    X (LV2_ATOM__Blank)
    X (LV2_ATOM__URID)
    X (LV2_PATCH__Get)
    X (LV2_PATCH__subject)
    X (LV2_PATCH__property)
   #undef X]=])

# Each value travels in the atom type of the range the .ttl gives it: atom:Bool for booleans,
# atom:Int for choices and integers (plain values 0, 1, ...), atom:Float for the rest.
vk_lv2_replace([=[
class ParameterStorage : private AudioProcessorListener
{]=] [=[
// Vorn Ketra: the kind of value a parameter has for hosts. No allocation: used in run().
enum class VornKetraValueKind { floating, boolean, integer };

static VornKetraValueKind vornKetraValueKind (const AudioProcessorParameter& param) noexcept
{
    if (param.isBoolean())
        return VornKetraValueKind::boolean;

    if (dynamic_cast<const AudioParameterChoice*> (&param) != nullptr || dynamic_cast<const AudioParameterInt*> (&param) != nullptr)
        return VornKetraValueKind::integer;

    return VornKetraValueKind::floating;
}

class ParameterStorage : private AudioProcessorListener
{]=])

vk_lv2_replace([=[
                lv2_atom_forge_key (forge, patchSetHelper.mLV2_PATCH__value);
                lv2_atom_forge_float (forge, [&]
                {
                    if (auto* rangedParam = dynamic_cast<const RangedAudioParameter*> (&param))
                        return rangedParam->convertFrom0to1 (rangedParam->getValue());

                    return param.getValue();
                }());]=] [=[
                lv2_atom_forge_key (forge, patchSetHelper.mLV2_PATCH__value);
                const auto vornKetraValue = [&]
                {
                    if (auto* rangedParam = dynamic_cast<const RangedAudioParameter*> (&param))
                        return rangedParam->convertFrom0to1 (rangedParam->getValue());

                    return param.getValue();
                }();

                switch (vornKetraValueKind (param))
                {
                    case VornKetraValueKind::boolean: lv2_atom_forge_bool (forge, vornKetraValue >= 0.5f); break;
                    case VornKetraValueKind::integer: lv2_atom_forge_int (forge, roundToInt (vornKetraValue)); break;
                    case VornKetraValueKind::floating: lv2_atom_forge_float (forge, vornKetraValue); break;
                }]=])

vk_lv2_replace([=[
            os << "\trdfs:range atom:Float ;\n";]=] [=[
            switch (vornKetraValueKind (param))
            {
                case VornKetraValueKind::boolean: os << "\trdfs:range atom:Bool ;\n"; break;
                case VornKetraValueKind::integer: os << "\trdfs:range atom:Int ;\n"; break;
                case VornKetraValueKind::floating: os << "\trdfs:range atom:Float ;\n"; break;
            }

            // Vorn Ketra: the unit of the parameter's label, a standard one where there is one.
            if (const auto label = param.getLabel().trim(); label.isNotEmpty() && ! param.isBoolean())
            {
                const std::pair<const char*, const char*> knownUnits[] { { "dB", "units:db" }, { "Hz", "units:hz" },
                                                                         { "kHz", "units:khz" }, { "%", "units:pc" },
                                                                         { "ms", "units:ms" }, { "s", "units:s" } };
                String unit;

                for (const auto& known : knownUnits)
                    if (label == known.first)
                        unit = known.second;

                if (unit.isEmpty())
                    unit = "[\n\t\ta units:Unit ;\n\t\trdfs:label \"" + label + "\" ;\n\t\tunits:symbol \"" + label
                           + "\" ;\n\t\tunits:render \"%f " + label + "\" ;\n\t]";

                os << "\tunits:unit " << unit << " ;\n";
            }
]=])

# lv2:portProperty belongs to ports; on a parameter it is invalid and ignored. The scale points
# stay, with the parameter's own values instead of 0..1.
vk_lv2_replace([=["\tlv2:portProperty lv2:enumeration " << (param.isBoolean() ? ", lv2:toggled " : "") << ";\n"]=]
               [=[""]=])
vk_lv2_replace([=[
                          "\t\trdf:value " << value << " ;\n"]=] [=[
                          "\t\trdf:value " << [&]
                          {
                              if (auto* rangedParam = dynamic_cast<const RangedAudioParameter*> (&param))
                                  return rangedParam->convertFrom0to1 (value);

                              return value;
                          }() << " ;\n"]=])

# The plug-in carries doap:maintainer and doap:release, which belong to a doap:Project.

vk_lv2_replace([=[
              "lv2:Plugin"
             #endif]=] [=[
              "lv2:SpectralPlugin , doap:Project"
             #endif]=])

# The UI's description: ui:noUserResize is a feature, not extension data, and opts:interface is
# extension data, not a feature.
vk_lv2_replace([=[
              "\t\tui:noUserResize ,\n" // resize and noUserResize are always present in the extension data array
]=] "\n")
vk_lv2_replace([=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:interface ,\n"
              "\t\topts:options ;\n\n"]=] [=[
              "\t\t" << resizeFeatureString << " ,\n"
              "\t\topts:options ;\n\n"]=])

vk_lv2_replace([=["\t\tfoaf:mbox <" JucePlugin_ManufacturerEmail "> ;\n"]=]
               [=["\t\tfoaf:mbox <mailto:" JucePlugin_ManufacturerEmail "> ;\n"]=])

vk_lv2_replace([=[
        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            os << "<" << getPresetUri (i) << ">\n"]=] [=[
        for (auto i = 0, end = proc.getNumPrograms(); i < end; ++i)
        {
            // Vorn Ketra: a program without a name is the plug-in's current settings, not a preset.
            if (proc.getProgramName (i).trim().isEmpty())
                continue;

            os << "<" << getPresetUri (i) << ">\n"]=])

file(WRITE "${_vk_lv2_client}.tmp" "${_vk_lv2_text}")
file(COPY_FILE "${_vk_lv2_client}.tmp" "${_vk_lv2_client}" ONLY_IF_DIFFERENT)
file(REMOVE "${_vk_lv2_client}.tmp")

set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES
  "${_vk_patched_root}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
