// The JSON text of an interchange file parsed into a document, in the dialect those files
// use: bare NaN and infinities, integers of any size in metadata.
#pragma once
#include <rapidjson/document.h>
#include <string>

namespace moxhost::otio {

/// Parses text into *doc. False with "line L, column C: what" in *error.
bool ParseJson(const std::string& text, rapidjson::Document* doc, std::string* error);

/// The member of an object, null when the value is no object or lacks it.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name);
/// A member's text; fallback when it is missing or no string.
std::string TextOf(const rapidjson::Value& object, const char* name, const std::string& fallback = "");

}  // namespace moxhost::otio
