// The timeline document format: element and attribute names, its version, the nesting
// bound, and the bad-document result.
#pragma once
#include <string>
#include "compat/windows.h"

namespace moxrt::xml {

// <moxdocument version="1">
//   <timeline clsid="{...}" iid="{...}">
//     <property key="Base.kLevel" type="int" text="0"/>
//     <properties key="kMouseFilter_Prop_0"> <property .../> ... </properties>
//     <clips> <timeline ...> ... </timeline> ... </clips>
//   </timeline>
// </moxdocument>
// A document of a bare property set holds one <properties> (without key) instead.
inline constexpr const char* kRootElement = "moxdocument";
inline constexpr const char* kVersionAttribute = "version";
inline constexpr const char* kVersion = "1";
inline constexpr const char* kTimelineElement = "timeline";
inline constexpr const char* kClsidAttribute = "clsid";
inline constexpr const char* kIidAttribute = "iid";
inline constexpr const char* kPropertyElement = "property";
inline constexpr const char* kPropertySetElement = "properties";
inline constexpr const char* kClipsElement = "clips";
inline constexpr const char* kKeyAttribute = "key";
inline constexpr const char* kTypeAttribute = "type";
inline constexpr const char* kTextAttribute = "text";

/// Timelines and property sets nest at most this deep (each <timeline> and each
/// <properties> is one level): bounds the recursion of writing and of reading.
inline constexpr int kMaxDepth = 64;

/// A document that is not a well-formed timeline or property-set document
/// (ERROR_INVALID_DATA as a result code).
inline constexpr HRESULT kBadDocument = MakeHResult(0x8007000Du);

/// A name of the document (UTF-8) as a wide text for log lines.
inline std::wstring Wide(const char* name) { return compat::FromUtf8(name); }

}  // namespace moxrt::xml
