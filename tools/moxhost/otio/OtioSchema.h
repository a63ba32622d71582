// The schemas the reader knows, by name and newest version: what a JSON object's
// OTIO_SCHEMA says it is.
#pragma once
#include <string>

namespace moxhost::otio {

enum class Schema {
    Timeline,
    Stack,
    Track,
    Clip,
    Gap,
    Transition,
    ExternalReference,
    MissingReference,
    GeneratorReference,
    ImageSequenceReference,
    LinearTimeWarp,
    FreezeFrame,
    Effect,
    Marker,
    RationalTime,
    TimeRange,
    Collection,
    Unknown,  // a name the reader does not know
    TooNew,   // a known name of a newer version than the reader knows
};

struct SchemaInfo {
    Schema schema = Schema::Unknown;
    std::string text;  // "Clip.2" as written ("" when the object has none)
    std::string name;  // "Clip"
    int version = 0;
    int newest = 0;  // the newest version the reader knows of that name
};

/// What schema text such as "Clip.2" names.
SchemaInfo LookUpSchema(const std::string& text);

}  // namespace moxhost::otio
